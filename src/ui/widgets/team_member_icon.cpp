/*
 * Decides whether a text can serve as a member's icon and draws either that emoji or the tinted
 * person symbol. The widget and the static paint both ask MemberEmoji::isValid, so they fall back
 * for the same texts. The widget renders again when its emoji or its palette changes, while paint
 * works from its arguments and keeps nothing between calls.
 */
#include "ui/widgets/team_member_icon.h"

#include "platform/icons.h"
#include "ui/theme/kelm_theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <memory>

namespace kelm {

namespace {

// A text is one grapheme when the first boundary is 0 and the next is its end. A lone emoji of two
// UTF-16 units gives 0 and 2 with length 2 and passes; "ab" gives 0 and 1 with length 2 and fails.
// If ICU cannot supply an iterator the answer is false, so the person symbol is shown.
bool oneGrapheme(const QString &text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks)
        return false;
    // The iterator reads from this string, so it must outlive the calls below.
    const icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    breaks->setText(unicode);
    const int32_t first = breaks->first();
    const int32_t second = breaks->next();
    return first == 0 && second == unicode.length();
}

bool carriesEmoji(const QString &text) {
    for (const char32_t scalar : text.toUcs4()) {
        const UChar32 c = UChar32(scalar);
        // ASCII digits, "#" and "*" have Unicode's emoji property too, hence the lower bound: "1"
        // alone is refused, but the keycap sequence for 1 passes through its U+20E3.
        if (c == 0x20E3 || u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION) ||
            (c > 0x7F && u_hasBinaryProperty(c, UCHAR_EMOJI)))
            return true;
    }
    return false;
}

// Names no emoji family; the application's default font is used and Qt's font fallback finds the
// glyph.
QFont emojiFont(int size) {
    QFont font;
    font.setPointSizeF(size);
    return font;
}

} // namespace

bool MemberEmoji::isValid(const QString &text) {
    // The length counts UTF-16 units, not characters: a person joined to a laptop is 2 + 1 + 2 =
    // 5. Checking it first spares ICU an empty or very long text.
    if (text.isEmpty() || text.size() > 64)
        return false;
    return oneGrapheme(text) && carriesEmoji(text);
}

QStringList MemberEmoji::choices() {
    return {QString::fromUtf8("🙂"),       QString::fromUtf8("🧑\u200d💻"),
            QString::fromUtf8("👩\u200d🔬"),   QString::fromUtf8("🧑\u200d🎨"),
            QString::fromUtf8("🦊"),       QString::fromUtf8("🐼"),
            QString::fromUtf8("🦉"),       QString::fromUtf8("🐙"),
            QString::fromUtf8("🌱"),          QString::fromUtf8("🌻"),
            QString::fromUtf8("✨"),          QString::fromUtf8("🚀"),
            QString::fromUtf8("🛠\ufe0f"), QString::fromUtf8("💡"),
            QString::fromUtf8("🔬"),          QString::fromUtf8("🎯")};
}

const QStringList &MemberEmoji::presentationCharacters() {
    // Filled on the first call and kept for the rest of the run, including the empty list that a
    // failed ICU lookup gives.
    static const QStringList characters = [] {
        QStringList found;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet set;
        set.applyIntPropertyValue(UCHAR_EMOJI_PRESENTATION, 1, status);
        if (U_FAILURE(status))
            return found;
        for (int32_t range = 0; range < set.getRangeCount(); ++range) {
            for (UChar32 c = set.getRangeStart(range); c <= set.getRangeEnd(range); ++c) {
                // Regional indicators only make flags in pairs; alone they are letters in a box.
                if (c >= 0x1F1E6 && c <= 0x1F1FF)
                    continue;
                const char32_t scalar = char32_t(c);
                found.append(QString::fromUcs4(&scalar, 1));
            }
        }
        return found;
    }();
    return characters;
}

TeamMemberIcon::TeamMemberIcon(std::optional<QString> emoji, int size, QWidget *parent)
    : QLabel(parent)
    , m_emoji(std::move(emoji))
    , m_size(size) {
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    // The box is 3 pixels larger than the size, and paint uses the same margin, so both forms take
    // equal room.
    setFixedSize(size + 3, size + 3);
    // Decoration: the name beside it says who the member is.
    setAccessibleName(QString());
    render();
}

void TeamMemberIcon::setEmoji(std::optional<QString> emoji) {
    if (emoji == m_emoji)
        return;
    m_emoji = std::move(emoji);
    render();
}

// An unusable emoji is still stored and returned by emoji(); it is just not drawn.
bool TeamMemberIcon::showsPerson() const {
    return !m_emoji || !MemberEmoji::isValid(*m_emoji);
}

void TeamMemberIcon::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    // The person symbol is a pixmap with the accent colour already in it, so a new palette shows
    // only after another render.
    if (event->type() == QEvent::PaletteChange)
        render();
}

void TeamMemberIcon::render() {
    if (showsPerson()) {
        setText(QString());
        setPixmap(Icons::tinted(QStringLiteral("person.crop.circle"), KelmTheme::accent(palette()))
                      .pixmap(m_size, m_size));
        return;
    }
    setPixmap(QPixmap());
    setFont(emojiFont(m_size));
    // Reached only when showsPerson is false, which proves that m_emoji holds a value.
    setText(*m_emoji);
}

void TeamMemberIcon::paint(QPainter *painter, const QRect &rect, const std::optional<QString> &emoji,
                           int size) {
    // For a 40 by 40 rect at the origin and size 16, center() is 19 and (16 + 3) / 2 is 9, so the
    // frame starts at 10 and is 19 wide.
    const QRect frame(rect.center().x() - (size + 3) / 2, rect.center().y() - (size + 3) / 2, size + 3,
                      size + 3);
    if (!emoji || !MemberEmoji::isValid(*emoji)) {
        Icons::tinted(QStringLiteral("person.crop.circle"), KelmTheme::accent())
            .paint(painter, frame.adjusted(1, 1, -1, -1), Qt::AlignCenter);
        return;
    }
    painter->save();
    painter->setFont(emojiFont(size));
    // Text is drawn with the pen: a caller that last filled a shape may have left none.
    painter->setPen(QGuiApplication::palette().color(QPalette::WindowText));
    painter->drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, *emoji);
    painter->restore();
}

} // namespace kelm
