// One selectable row of the sidebar list: a symbol in a 20-point frame, 8 points of space, the title and
// an optional trailing view. The list decides which row is selected; the row only draws it.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;

namespace kelm {

class SidebarRow : public QWidget {
    Q_OBJECT
public:
    // `tag` is the navigation value the row stands for (may be empty for rows that are not chosen).
    SidebarRow(const QString &symbol, const QString &title, const QString &tag, QWidget *parent = nullptr);

    QString tag() const { return m_tag; }
    QString title() const;
    void setTitle(const QString &title);
    // Shown after a flexible space at the trailing edge; owned by the row.
    void setTrailing(QWidget *widget);
    QWidget *trailing() const { return m_trailing; }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // Fills the row's context menu each time it opens; no builder, no menu.
    std::function<void(QMenu &menu)> menuBuilder;

    static constexpr int kMinimumHeight = 26;

signals:
    // The owner chose the row (a click released on it).
    void chosen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    // For rows that draw more (drop markers): the rectangle the selection is painted in.
    QRect selectionRect() const;
    void setPressed(bool pressed);

private:
    void updateColours();

    QString m_symbol;
    QString m_tag;
    QLabel *m_icon;
    QLabel *m_title;
    QWidget *m_trailing = nullptr;
    bool m_selected = false;
    bool m_pressed = false;
};

} // namespace kelm
