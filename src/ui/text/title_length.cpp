/*
 * Holds a line edit to maxTitleCharacters code points through a validator that rewrites its input
 * instead of rejecting it. Each validate call passes the text and cursor to cutToTitleLength,
 * which changes both in place, and then reports Acceptable. The cut takes code points before the
 * cursor first, and the tail only if that was not enough.
 */
#include "ui/text/title_length.h"

#include <QLineEdit>
#include <QString>
#include <QValidator>

#include <algorithm>

namespace kelm::ui {

namespace {

qsizetype codePoints(const QString &text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A pair counts once, at its low half; a lone surrogate counts as one.
        if (!(text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()))
            ++count;
    }
    return count;
}

// Cuts rather than refuses: a refused paste would insert nothing at all.
class TitleLengthValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString &input, int &position) const override {
        cutToTitleLength(input, position);
        return Acceptable;
    }
};

} // namespace

void cutToTitleLength(QString &text, int &position) {
    if (text.size() <= maxTitleCharacters)
        return;
    qsizetype excess = codePoints(text) - maxTitleCharacters;
    if (excess <= 0)
        return;
    const qsizetype end = std::clamp<qsizetype>(position, 0, text.size());
    // With 2004 characters and the cursor at 15, excess is 4: start falls to 11, units 11 to 14 go
    // and the cursor ends at 11.
    qsizetype start = end;
    // What was just inserted ends at the cursor; anything still too long goes from the end.
    while (excess > 0 && start > 0) {
        --start;
        if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
            --start;
        --excess;
    }
    text.remove(start, end - start);
    position = int(start);
    while (excess > 0 && !text.isEmpty()) {
        const qsizetype last = text.size() - 1;
        const bool pair = last > 0 && text.at(last).isLowSurrogate() && text.at(last - 1).isHighSurrogate();
        text.chop(pair ? 2 : 1);
        --excess;
    }
    position = std::min(position, int(text.size()));
}

void limitTitleLength(QLineEdit &field) {
    // The field is the validator's parent and so deletes it.
    field.setValidator(new TitleLengthValidator(&field));
}

} // namespace kelm::ui
