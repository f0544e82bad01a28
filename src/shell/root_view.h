// The content of the main window: the sidebar and detail columns side by side, the dictation strip
// along the bottom.
#pragma once

#include <QWidget>

class QSplitter;

namespace kelm {

class AppModel;
class DetailView;
class SidebarView;

class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(AppModel &model, QWidget *parent = nullptr);

    SidebarView *sidebar() const { return m_sidebar; }
    DetailView *detail() const { return m_detail; }
    QSplitter *splitter() const { return m_splitter; }

private:
    QSplitter *m_splitter;
    SidebarView *m_sidebar;
    DetailView *m_detail;
};

} // namespace kelm
