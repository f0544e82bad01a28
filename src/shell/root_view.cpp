/*
 * Lays out the window's content: a splitter with the sidebar and the detail view, and below it the
 * dictation dock, which is handed a new media view whenever the recorder's page changes.
 */
#include "shell/root_view.h"

#include "dictation/team_dictation.h"
#include "dictation/views/dictation_media_view.h"
#include "shell/detail_view.h"
#include "shell/sidebar_view.h"
#include "state/app_model.h"
#include "team/composer/team_dictation_dock.h"
#include "team/model/team_model.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace kelm {

RootView::RootView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_splitter(new QSplitter(Qt::Horizontal, this))
    , m_sidebar(new SidebarView(model, m_splitter))
    , m_detail(new DetailView(model, m_splitter)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The order added fixes the indexes used below: 0 is the sidebar, which keeps its width as the
    // window grows, and 1 the detail view, which takes the extra.
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // The splitter fits these sizes to its real width, so the large second number just leaves the
    // detail view the rest.
    m_splitter->setSizes({SidebarView::kIdealWidth, 10000});
    m_splitter->setHandleWidth(1);
    m_splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background-color: palette(mid); }"));
    layout->addWidget(m_splitter, 1);
    TeamDictation *dictation = &model.team().dictation();
    auto *dock = new TeamDictationDock(model, model.team(), *dictation, this);
    layout->addWidget(dock);
    // The dock hosts each new page of the recorder, the one pre-loaded while idle included.
    const auto hostPage = [dock, dictation] {
        if (dictation->page())
            dock->hostMediaPage(new DictationMediaView(dictation->page()));
    };
    connect(dictation, &TeamDictation::pageChanged, dock, hostPage);
    // A page that existed before the connection sends no signal for it, so it is hosted here.
    hostPage();
}

} // namespace kelm
