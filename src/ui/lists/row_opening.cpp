/*
 * Runs one callback from two sources: the view's clicked signal, and an event filter that takes
 * unmodified Return and Enter before the view does.
 */
#include "ui/lists/row_opening.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace kelm::ui {

namespace {

class RowOpeningKeys : public QObject {
public:
    RowOpeningKeys(QAbstractItemView &view, std::function<void(const QModelIndex &)> open)
        : QObject(&view)
        , m_view(view)
        , m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != &m_view || event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter carries KeypadModifier, so that bit is ignored; Ctrl+Return goes on to the
        // view.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const QModelIndex current = m_view.currentIndex();
        if (!current.isValid())
            return false;
        m_open(current);
        // Consumed, so the view's own key handling does not act on this press too.
        return true;
    }

private:
    QAbstractItemView &m_view;
    std::function<void(const QModelIndex &)> m_open;
};

} // namespace

void onRowOpened(QAbstractItemView &view, std::function<void(const QModelIndex &)> open) {
    QObject::connect(&view, &QAbstractItemView::clicked, &view, open);
    // Moved only after connect has taken its copy; the view owns the filter as its child.
    view.installEventFilter(new RowOpeningKeys(view, std::move(open)));
}

} // namespace kelm::ui
