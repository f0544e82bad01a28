// Outline panes over the in-memory fake core, shown offscreen, with helpers that read what they show.
#pragma once

#include "outline/views/entry_outline_delegate.h"
#include "outline/views/entry_title_field.h"
#include "outline/views/keyboard_outline.h"
#include "outline/views/native_outline.h"
#include "outline/views/outline_tree_model.h"
#include "outline_model_fixture.h"

#include <QApplication>
#include <QTest>

#include <memory>
#include <vector>

namespace kelm::test {

// Panes opened in one test share one model, so a change made through one pane can be read back in
// another.
class NativeOutlineTest : public OutlineModelTest {
protected:
    // The panes are built on the model, so they are destroyed before the base fixture tears its
    // own state down.
    void TearDown() override {
        panes.clear();
        OutlineModelTest::TearDown();
    }

    NativeOutline &open(const QString &placement = QStringLiteral("backlog"),
                        const QString &collection = QStringLiteral("c1")) {
        // The vector owns each pane through a pointer, so the returned reference stays good when a
        // later open() grows it. It ends with panes.clear().
        panes.push_back(std::make_unique<NativeOutline>(*model, collection, placement));
        NativeOutline &pane = *panes.back();
        pane.resize(760, 420);
        pane.show();
        pane.activateWindow();
        // A window that never becomes active is recorded as a failure, but the pane is still
        // returned; an ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&pane));
        flush();
        return pane;
    }

    // Runs the queued pane updates.
    void flush() {
        // The second pass gives a turn to work that the first one scheduled, such as an update
        // that queues another.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Look the index up again after each update; a plain QModelIndex is not meant to be kept
    // across model changes.
    static QModelIndex indexOf(NativeOutline &pane, const QString &id) {
        return pane.treeModel()->indexOf(pane.treeModel()->node(id));
    }

    // The rows the view shows, two spaces a level, context rows marked "~": "A\n  A1\nB".
    static QString rows(NativeOutline &pane) {
        QStringList lines;
        const QAbstractItemModel *items = pane.view()->model();
        // indexBelow() steps over the children of collapsed rows, so the text holds only what is
        // expanded. An empty pane gives an empty string.
        for (QModelIndex index = items->index(0, 0); index.isValid();
             index = pane.view()->indexBelow(index)) {
            int depth = 0;
            for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
                ++depth;
            QString line =
                QString(depth * 2, QLatin1Char(' ')) + index.data(OutlineTreeModel::EntryIDRole).toString();
            if (index.data(OutlineTreeModel::ContextRole).toBool())
                line += QLatin1Char('~');
            lines.append(line);
        }
        return lines.join(QLatin1Char('\n'));
    }

    static QStringList selectedIDs(NativeOutline &pane) {
        QStringList ids;
        for (const Entry &entry : pane.selectedEntries())
            ids.append(entry.id);
        return ids;
    }

    static OutlineRowLayout rowLayout(NativeOutline &pane, const QString &id) {
        // The cast is unchecked and relies on the pane's view using this delegate.
        auto *delegate = static_cast<EntryOutlineDelegate *>(pane.view()->itemDelegate());
        return delegate->layout(pane.view()->visualRect(indexOf(pane, id)), *pane.treeModel()->node(id),
                                true);
    }

    static QPoint titlePoint(NativeOutline &pane, const QString &id) {
        return rowLayout(pane, id).title.center();
    }

    // An empty rectangle means the row has no such button.
    static QRect buttonRect(NativeOutline &pane, const QString &id, const QString &command) {
        for (const OutlineRowLayout::Button &button : rowLayout(pane, id).buttons) {
            if (button.button.command == command)
                return button.rect;
        }
        return {};
    }

    // The changes queued now, as their payloads of one kind.
    template <class T> QList<T> queued() const {
        QList<T> result;
        for (const OutlineChange &change : model->outlineChanges()) {
            if (const auto *action = std::get_if<T>(&change.action))
                result.append(*action);
        }
        return result;
    }

    static void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &point, Qt::MouseButton button,
                          Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // sendEvent() delivers before it returns, so the effect can be checked without a flush().
        QMouseEvent event(type, QPointF(point), QPointF(widget->mapToGlobal(point)), button, buttons,
                          modifiers);
        QApplication::sendEvent(widget, &event);
    }

    std::vector<std::unique_ptr<NativeOutline>> panes;
};

} // namespace kelm::test
