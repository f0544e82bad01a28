// A plain-text label whose lines break between words where they can and anywhere where they cannot, so a
// long path, link or word written without spaces stays inside the label's box. QLabel wraps only at word
// boundaries: such a text would widen its label, and everything around it, past the window's edge.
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
    bool hasHeightForWidth() const override { return true; }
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
    qreal layOut(QTextLayout &layout, int width) const;
    QTextLayout &laidOut() const;
    QRect textBox() const;
    // Where the first line's top left is drawn, the label's vertical alignment applied; painting and
    // hit-testing both start from it.
    QPointF textOrigin() const;
    int positionAt(const QPoint &point) const;
    bool selectable() const;
    void copy() const;

    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable QString m_laidText;
    mutable int m_laidWidth = -1;
    int m_maximumLines = 0;
    QString m_help; // the help this label gave itself while its text is cut short
    int m_anchor = -1;
    int m_position = -1;
};

} // namespace kelm::ui
