#include "ui/sheets/sheet_drafts.h"

#include "platform/defaults.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kelm {

namespace {

constexpr const char *kTargetProperty = "kelmSheetTarget";

QString fieldText(const QWidget *field) {
    if (const auto *line = qobject_cast<const QLineEdit *>(field))
        return line->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(field))
        return plain->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(field))
        return rich->toPlainText();
    return QString();
}

// Fills a field as typing would, so that a sheet that listens for edits only hears it too.
void setFieldText(QWidget *field, const QString &text) {
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->selectAll();
        line->insert(text);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        plain->setPlainText(text);
    } else if (auto *rich = qobject_cast<QTextEdit *>(field)) {
        rich->setPlainText(text);
    }
}

bool keptField(const QWidget *widget, const QDialog &dialog) {
    if (widget->window() != &dialog)
        return false; // a dialog opened over this one is kept as its own
    if (const auto *line = qobject_cast<const QLineEdit *>(widget)) {
        const QObject *owner = line->parent();
        return line->echoMode() == QLineEdit::Normal && !line->isReadOnly() &&
               !qobject_cast<const QAbstractSpinBox *>(owner) && !qobject_cast<const QComboBox *>(owner);
    }
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(widget))
        return !rich->isReadOnly();
    return false;
}

QString fieldName(qsizetype index, const QWidget *field) {
    return QString::number(index) + QLatin1Char(':') + field->objectName();
}

QJsonObject fieldTexts(const QDialog &dialog) {
    QJsonObject texts;
    const QList<QWidget *> fields = SheetDrafts::fields(dialog);
    for (qsizetype i = 0; i < fields.size(); ++i)
        texts.insert(fieldName(i, fields[i]), fieldText(fields[i]));
    return texts;
}

// Whether `saved`, kept under this dialog's id, is this dialog's own. A dialog that names its target is
// known by it; another only where its fields open as they did when the draft was kept: otherwise it shows
// something else now, and the draft waits for the dialog it was typed in.
bool ownDraft(const QDialog &dialog, const QJsonObject &saved, const QJsonObject &opened) {
    if (!dialog.property(kTargetProperty).toString().isEmpty())
        return true;
    return saved.value(QStringLiteral("opened")).toObject() == opened;
}

// `widget` is `window` or opened over it, at any depth.
bool within(const QWidget *widget, const QWidget *window) {
    for (; widget; widget = widget->parentWidget()) {
        if (widget == window)
            return true;
    }
    return false;
}

QString dialogID(const QDialog &dialog) {
    const QChar separator(0x1f);
    return QString::fromLatin1(dialog.metaObject()->className()) + separator + dialog.objectName() +
           separator + dialog.windowTitle() + separator + dialog.property(kTargetProperty).toString();
}

} // namespace

SheetDrafts::SheetDrafts(Defaults &defaults, const QString &workspace, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_key(QStringLiteral("sheet.drafts.") + workspace)
    , m_saved(defaults.object(m_key).value_or(QJsonObject())) {
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

SheetDrafts::~SheetDrafts() {
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

void SheetDrafts::setTarget(QDialog &dialog, const QString &target) {
    dialog.setProperty(kTargetProperty, target);
}

QList<QWidget *> SheetDrafts::fields(const QDialog &dialog) {
    QList<QWidget *> fields;
    for (QWidget *widget : dialog.findChildren<QWidget *>()) {
        if (keptField(widget, dialog))
            fields.append(widget);
    }
    return fields;
}

bool SheetDrafts::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow() && !m_holding && !m_open.contains(dialog))
            opened(dialog);
    } else if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        if (window->isWindow() && !qobject_cast<QDialog *>(window))
            keepDialogsOf(window);
    }
    return QObject::eventFilter(watched, event);
}

void SheetDrafts::opened(QDialog *dialog) {
    Open open{dialog, dialogID(*dialog), fieldTexts(*dialog)};
    const QJsonObject saved = m_saved.value(open.id).toObject();
    if (!saved.isEmpty() && ownDraft(*dialog, saved, open.opened)) {
        const QJsonObject typed = saved.value(QStringLiteral("typed")).toObject();
        const QList<QWidget *> fields = SheetDrafts::fields(*dialog);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QJsonValue text = typed.value(fieldName(i, fields[i]));
            if (text.isString())
                setFieldText(fields[i], text.toString());
        }
    }
    m_open.insert(dialog, open);
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        const auto found = m_open.find(dialog);
        if (found == m_open.end() || m_holding)
            return;
        const Open ended = *found;
        m_open.erase(found);
        // A draft that was never this dialog's stays for its own.
        if (ownDraft(*dialog, m_saved.value(ended.id).toObject(), ended.opened))
            drop(ended.id);
    });
    connect(dialog, &QObject::destroyed, this, [this, dialog] { m_open.remove(dialog); });
}

void SheetDrafts::holdAll() {
    m_holding = true;
    keepDialogsOf(nullptr);
}

void SheetDrafts::keepDialogsOf(const QWidget *window) {
    for (const Open &open : std::as_const(m_open)) {
        if (!open.dialog || !open.dialog->isVisible())
            continue;
        if (window && !within(open.dialog, window))
            continue;
        keep(open);
    }
}

void SheetDrafts::keep(const Open &open) {
    const QJsonObject now = fieldTexts(*open.dialog);
    QJsonObject typed;
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (open.opened.value(it.key()) != it.value())
            typed.insert(it.key(), it.value());
    }
    if (typed.isEmpty()) {
        drop(open.id);
        return;
    }
    m_saved.insert(open.id,
                   QJsonObject{{QStringLiteral("opened"), open.opened}, {QStringLiteral("typed"), typed}});
    save();
}

void SheetDrafts::drop(const QString &id) {
    if (!m_saved.contains(id))
        return;
    m_saved.remove(id);
    save();
}

void SheetDrafts::save() {
    if (m_saved.isEmpty())
        m_defaults.remove(m_key);
    else
        m_defaults.setValue(m_key, m_saved);
}

} // namespace kelm
