// A titled section whose content opens and closes with a click on its title.
#pragma once

#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace kelm {

class DisclosureSection : public QWidget {
    Q_OBJECT
public:
    DisclosureSection(const QString &title, bool expanded, QWidget *parent = nullptr);

    bool expanded() const;
    void setExpanded(bool expanded);
    // The content's layout; what is added shows while the section is open.
    QVBoxLayout *contentLayout() const { return m_contentLayout; }
    QToolButton *toggle() const { return m_toggle; }

signals:
    void expandedChanged(bool expanded);

private:
    QToolButton *m_toggle;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
};

} // namespace kelm
