// A member's icon: its emoji when it holds exactly one, else the person symbol. The sidebar, the conversation
// header, the dock, the member sheet and the organization's team list all draw it.
#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;
class QRect;

namespace kelm {

namespace MemberEmoji {
// One user-perceived character of at most 64 UTF-16 units that carries an emoji: an emoji-presentation
// scalar, an emoji scalar beyond ASCII, or the combining keycap.
bool isValid(const QString &text);
// The sixteen suggested member icons, in their order.
QStringList choices();
// Every character Unicode shows as an emoji by default, in code point order; looked up once.
const QStringList &presentationCharacters();
} // namespace MemberEmoji

class TeamMemberIcon : public QLabel {
    Q_OBJECT
public:
    TeamMemberIcon(std::optional<QString> emoji, int size, QWidget *parent = nullptr);

    void setEmoji(std::optional<QString> emoji);
    std::optional<QString> emoji() const { return m_emoji; }
    // True while the person symbol stands in for a missing or unusable emoji.
    bool showsPerson() const;

    // Draws the same icon centred in `rect` at `size` points: for painted rows.
    static void paint(QPainter *painter, const QRect &rect, const std::optional<QString> &emoji, int size);

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();

    std::optional<QString> m_emoji;
    int m_size;
};

} // namespace kelm
