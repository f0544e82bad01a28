#include "dictation/views/dictation_media_view.h"

#include "dictation/views/dictation_web_page.h"

#include <QWebEngineView>

namespace kelm {

DictationMediaView::DictationMediaView(DictationPage *page, QWidget *parent)
    : QWidget(parent)
    , m_page(page) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    if (auto *web = qobject_cast<DictationWebPage *>(page); web && web->view()) {
        m_view = web->view();
        m_view->setParent(this);
        m_view->setGeometry(rect());
        m_view->show();
    }
}

void DictationMediaView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
}

} // namespace kelm
