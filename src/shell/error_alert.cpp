#include "shell/error_alert.h"

#include "core/core_messages.h"
#include "state/app_model.h"
#include "ui/sheets/busy_area.h"
#include "ui/text/announced_label.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace kelm {

namespace {

// Whether a window in view already says `message` in a line beside what failed (every such line is an
// announced one): a sheet whose request the core's end cut short says so before the end reaches the model.
bool saidInPlace(const QString &message) {
    if (message.isEmpty())
        return false;
    for (const QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (const ui::AnnouncedLabel *line : top->findChildren<ui::AnnouncedLabel *>()) {
            if (line->isVisible() && line->text().contains(message))
                return true;
        }
    }
    return false;
}

// The field the keyboard types into, when it has the focus: what a person may be typing at this moment.
QWidget *fieldTypedInto() {
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !focus->isVisible())
        return nullptr;
    if (const auto *line = qobject_cast<QLineEdit *>(focus))
        return line->isReadOnly() ? nullptr : focus;
    if (const auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        return plain->isReadOnly() ? nullptr : focus;
    if (const auto *rich = qobject_cast<QTextEdit *>(focus))
        return rich->isReadOnly() ? nullptr : focus;
    if (const auto *spin = qobject_cast<QAbstractSpinBox *>(focus))
        return spin->isReadOnly() ? nullptr : focus;
    return nullptr;
}

} // namespace

ErrorAlert::ErrorAlert(AppModel &model, QWidget *window)
    : QObject(window)
    , m_model(&model)
    , m_window(window) {
    connect(&model, &AppModel::errorMessageChanged, this, &ErrorAlert::sync);
    // The outline's banner may come to say the alert's sentence after the alert: it is said there, once.
    // Queued, so that the banner has its text by then.
    connect(
        &model, &AppModel::outlineWriteErrorChanged, this,
        [this] {
            if (!m_box || !m_model || !m_model->errorMessage() || !saidInPlace(*m_model->errorMessage()))
                return;
            QMessageBox *box = m_box;
            m_box = nullptr;
            box->disconnect(this);
            box->close();
            m_model->setErrorMessage(std::nullopt);
        },
        Qt::QueuedConnection);
    sync();
}

QString ErrorAlert::title() {
    return QStringLiteral("Kelm couldn\u2019t complete that");
}

void ErrorAlert::sync() {
    if (!m_model || !m_window)
        return;
    const std::optional<QString> message = m_model->errorMessage();
    if (!message) {
        if (m_box) {
            QMessageBox *box = m_box;
            m_box = nullptr;
            box->disconnect(this);
            box->close();
        }
        return;
    }
    // One failure is said once, in one place: beside what failed, where it is said there already. The
    // core's end fails every request at once, in no set order: a sheet that waits for one says it there,
    // whether or not its request has heard yet.
    const bool sheetSaysIt = message->contains(core_messages::stoppedUnexpectedly()) && ui::aSheetWaits();
    if (sheetSaysIt || saidInPlace(*message)) {
        if (!m_box)
            m_model->setErrorMessage(std::nullopt);
        return;
    }
    if (!m_box) {
        auto *box = new QMessageBox(QMessageBox::Warning, title(), title(), QMessageBox::NoButton, m_window);
        box->setObjectName(QStringLiteral("errorAlert"));
        QPushButton *ok = box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The headline stands out.
        if (auto *headline = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            QFont font = headline->font();
            font.setBold(true);
            headline->setFont(font);
        }
        connect(box, &QMessageBox::finished, this, [this, box] {
            if (m_box != box)
                return;
            m_box = nullptr;
            if (m_model)
                m_model->setErrorMessage(std::nullopt);
        });
        m_box = box;
        setMessage(*message);
        // A failure that comes while a person types never takes their keys: the alert shows in front, the
        // keyboard stays with the field, and what is typed next goes on into it.
        if (const QPointer<QWidget> field = fieldTypedInto()) {
            box->setWindowModality(Qt::NonModal);
            box->setAttribute(Qt::WA_ShowWithoutActivating);
            box->show();
            field->window()->activateWindow();
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
        box->open();
        return;
    }
    setMessage(*message);
}

void ErrorAlert::setMessage(const QString &message) {
    m_box->setInformativeText(message);
    // A refused switch is never a dead end: the changes that hold it can go from here.
    const bool offerDiscard = message == Navigator::switchRefusal() && m_model &&
                              m_model->refusedProjectSwitch() && !m_model->outlineWriterRunning();
    if (offerDiscard && !m_discard) {
        m_discard = m_box->addButton(QStringLiteral("Discard unsaved changes"), QMessageBox::DestructiveRole);
        m_discard->setObjectName(QStringLiteral("discardAndSwitch"));
        connect(m_discard, &QPushButton::clicked, this, [this] {
            if (m_model)
                m_model->discardAndSwitchProject();
        });
    }
    if (m_discard)
        m_discard->setVisible(offerDiscard);
    // Shown as sent: a message from the core is never read as markup.
    if (auto *detail = m_box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        detail->setTextFormat(Qt::PlainText);
}

} // namespace kelm
