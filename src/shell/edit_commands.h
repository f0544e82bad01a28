// The Edit menu's Undo, Redo, Cut, Copy, Paste, Delete and Select All. They act on the focused text field
// or outline and are enabled only when that control can do them. The keys stay with the focused control,
// which takes its standard keys before any shortcut, so each key has one owner.
#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace kelm {

enum class EditCommand { Undo, Redo, Cut, Copy, Paste, Delete, SelectAll };

class EditCommands : public QObject {
    Q_OBJECT
public:
    // Adds the commands to `menu`, followed by a separator.
    explicit EditCommands(QMenu &menu);

    QAction *action(EditCommand command) const { return m_actions.value(command); }
    // The control the commands act on: the focused text field or outline, else none.
    QWidget *target() const { return m_target; }
    // Re-evaluates the target and the enabled states.
    void update();

    // Whether the clipboard holds what the target takes, asked once and kept until forgotten.
    class PasteAnswer {
    public:
        bool fits(const std::function<bool()> &ask) const {
            if (!m_answer)
                m_answer = ask();
            return *m_answer;
        }
        void forget() { m_answer.reset(); }

    private:
        mutable std::optional<bool> m_answer;
    };

private:
    void follow(QWidget *target);
    void perform(EditCommand command);
    bool canPerform(EditCommand command) const;

    QHash<EditCommand, QAction *> m_actions;
    QPointer<QWidget> m_target;
    QList<QMetaObject::Connection> m_targetConnections;
    PasteAnswer m_paste;
};

} // namespace kelm
