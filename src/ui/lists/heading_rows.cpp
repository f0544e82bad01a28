/*
 * Takes Home and End from an item view through an event filter, which walks the root's rows from
 * the chosen end and makes the first enabled one current. The view is the filter's parent, so they
 * are destroyed together.
 */
#include "ui/lists/heading_rows.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace kelm::ui {

namespace {

class HeadingRowKeys : public QObject {
public:
    explicit HeadingRowKeys(QAbstractItemView &view)
        : QObject(&view)
        , m_view(view) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != &m_view || event->type() != QEvent::KeyPress || !m_view.model())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift or Alt leaves the key to the view; Control and the keypad flag do not.
        if ((key->key() != Qt::Key_Home && key->key() != Qt::Key_End) ||
            (key->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier)))
            return false;
        const QAbstractItemModel &model = *m_view.model();
        const int rows = model.rowCount(m_view.rootIndex());
        const bool home = key->key() == Qt::Key_Home;
        for (int step = 0; step < rows; ++step) {
            // With five rows, End tries 4, 3, 2 and so on.
            const QModelIndex index = model.index(home ? step : rows - 1 - step, 0, m_view.rootIndex());
            if (model.flags(index) & Qt::ItemIsEnabled) {
                m_view.setCurrentIndex(index);
                m_view.scrollTo(index);
                return true;
            }
        }
        // With no enabled row the key is still taken and the current row stays.
        return true;
    }

private:
    QAbstractItemView &m_view;
};

} // namespace

void homeAndEndStepOverHeadings(QAbstractItemView &view) {
    view.installEventFilter(new HeadingRowKeys(view));
}

} // namespace kelm::ui
