// A collapsible group: a clickable label line with an arrow, and content built only on first opening.
// Its expansion belongs to the widget and starts collapsed.
#pragma once

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

namespace kelm {

class TeamDisclosure : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(QWidget *parent)>;

    explicit TeamDisclosure(QWidget *parent = nullptr);

    // The label line, to fill with the group's title and indicators.
    QHBoxLayout *labelLine() const { return m_line; }
    // Content is built when first expanded, and built again after setContent while expanded.
    void setContent(Builder build, int spacingAbove = 8);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QWidget *content() const { return m_content; }

signals:
    // The owner opened or closed the group (not setExpanded).
    void toggled(bool expanded);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void toggle();

    QToolButton *m_arrow;
    QHBoxLayout *m_line;
    QVBoxLayout *m_column;
    Builder m_build;
    int m_spacing = 8;
    QWidget *m_content = nullptr;
    bool m_expanded = false;
};

} // namespace kelm
