// A plain-text label whose lines break between words where they can and anywhere where they cannot, so a
// long path, link or word written without spaces stays inside the label's box. QLabel wraps only at word
// boundaries: such a text would widen its label, and everything around it, past the window's edge. Told
// not to wrap (setWordWrap(false)), it keeps to one line and ends it in "…" where the text goes on.
#pragma once

#include <QLabel>
#include <QTextLayout>

#include <memory>

namespace kelm::ui {

class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString &text = QString(), QWidget *parent = nullptr);
    ~WrappingLabel() override;

    // The label's own selection, in characters of text(); QLabel's selectedText() does not see it.
    QString selection() const;
    void selectAll();

    // At most `lines` lines, the last ending in "…" where the text goes on, the whole text then offered
    // as the label's help; 0 shows every line. A label held to its lines is not for selecting.
    void setMaximumLines(int lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wordWrap(); }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The text laid out at `width`; its height in pixels.
    // The text as drawn: with a buddy, QLabel takes "&" for the mark of a shortcut key and "&&" for one "&".
    QString shownText() const;
    qreal layOut(QTextLayout &layout, int width) const;
    QTextLayout &laidOut() const;
    QRect textBox() const;
    // Where the first line's top left is drawn, the label's vertical alignment applied; painting and
    // hit-testing both start from it.
    QPointF textOrigin() const;
    int positionAt(const QPoint &point) const;
    bool selectable() const;
    void copy() const;
    // The lines shown at most: one for a label that does not wrap.
    int lineCap() const { return wordWrap() ? m_maximumLines : 1; }

    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable QString m_laidText;
    mutable int m_laidWidth = -1;
    mutable int m_laidCap = -1;
    // The last height measured for a width, and what it was measured over.
    struct Measured {
        int width = -1;
        int cap = -1;
        QFont font;
        QString text;
        int height = 0;
    };
    mutable Measured m_measured;
    int m_maximumLines = 0;
    QString m_help; // the help this label gave itself while its text is cut short
    int m_anchor = -1;
    int m_position = -1;
};

// Lays `text` out in `layout` at `width` pixels as a WrappingLabel shows it: lines broken between words
// where they can be and anywhere where they cannot, a line feed ending a line, and at most `maximumLines`
// lines (0 for every line), the last ending in "…" where the text goes on. Returns the height. Painted
// lists lay their names out through it too.
qreal layOutLines(QTextLayout &layout, const QString &text, const QFont &font, int width, int maximumLines,
                  Qt::Alignment alignment = Qt::AlignLeft);

// `text` for a rich-text label (a link) that must wrap like a WrappingLabel: a break opportunity (a
// zero-width space) after every character of a run of more than a few characters without one. Rich text
// wraps only where the text allows it.
QString breakAnywhere(const QString &text);

} // namespace kelm::ui
