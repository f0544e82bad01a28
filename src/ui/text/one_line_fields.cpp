#include "ui/text/one_line_fields.h"

#include "ui/application/application_filter.h"

#include <QEvent>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

namespace kelm::ui {

namespace {

bool holdsLineBreak(const QString &text) {
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

void foldField(QLineEdit &field) {
    const QString text = field.text();
    if (!holdsLineBreak(text))
        return;
    // The cursor stays after what it was after: what follows it keeps a break before it a space.
    const QString folded = foldedOntoOneLine(text);
    const int cursor =
        std::min(int(foldedOntoOneLine(text.left(field.cursorPosition()) + QLatin1Char('x')).size()) - 1,
                 int(folded.size()));
    const bool modified = field.isModified();
    field.setText(folded);
    field.setCursorPosition(cursor);
    field.setModified(modified);
}

class OneLineFields : public QObject {
public:
    using QObject::QObject;

protected:
    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override {
        // Every widget is polished once, before it first shows and before anyone types into it.
        if (event->type() != QEvent::Polish || !watched->isWidgetType())
            return false;
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (!field || field->property(kWatched).toBool())
            return false;
        field->setProperty(kWatched, true);
        connect(field, &QLineEdit::textChanged, field, [field] { foldField(*field); });
        foldField(*field);
        return false;
    }

private:
    static constexpr const char *kWatched = "kelmOneLine";
};

} // namespace

QString foldedOntoOneLine(const QString &text) {
    // A break that ends or starts what was pasted (a copied token's last line break) goes; one between
    // words is a space.
    static const QRegularExpression outer(
        QStringLiteral("^[ \\t]*[\\r\\n\\x{2028}\\x{2029}][\\s]*|[\\s]*[\\r\\n\\x{2028}\\x{2029}][ \\t]*$"));
    static const QRegularExpression inner(QStringLiteral("[ \\t]*[\\r\\n\\x{2028}\\x{2029}]+[ \\t]*"));
    QString folded = text;
    folded.remove(outer);
    folded.replace(inner, QStringLiteral(" "));
    return folded;
}

void keepFieldsOnOneLine() {
    installApplicationFilter<OneLineFields>();
}

} // namespace kelm::ui
