#include "dictation/views/dictation_media_view.h"

#include "dictation/views/dictation_web_page.h"
#include "ui/accessibility/accessible_factory.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QChildEvent>
#include <QWebEngineView>

namespace kelm {

namespace {

// The host is there for the page to run, not to be read or reached: assistive technologies see an empty,
// invisible object, and nothing of the page beneath it.
class DictationMediaAccessible : public QAccessibleWidget {
public:
    explicit DictationMediaAccessible(QWidget *host)
        : QAccessibleWidget(host, QAccessible::NoRole) {}

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
    QStringList actionNames() const override { return {}; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = true;
        state.offscreen = true;
        return state;
    }
};

} // namespace

void installDictationMediaAccessibility() {
    ui::installAccessibleFactory<DictationMediaView, DictationMediaAccessible>();
}

DictationPage *DictationMediaView::page() const {
    return m_page;
}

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
        keepOutOfFocusChain(m_view);
        m_view->show();
    }
}

void DictationMediaView::keepOutOfFocusChain(QWidget *widget) {
    widget->setFocusPolicy(Qt::NoFocus);
    widget->installEventFilter(this);
    for (QWidget *inner : widget->findChildren<QWidget *>()) {
        inner->setFocusPolicy(Qt::NoFocus);
        inner->installEventFilter(this);
    }
}

bool DictationMediaView::eventFilter(QObject *watched, QEvent *event) {
    // The page's engine adds the widgets it draws into as it renders, and sets their focus as it makes
    // them: each is taken out of the chain once it is complete, before it is first shown.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child && child->isWidgetType())
            keepOutOfFocusChain(static_cast<QWidget *>(child));
    }
    return QWidget::eventFilter(watched, event);
}

void DictationMediaView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
}

} // namespace kelm
