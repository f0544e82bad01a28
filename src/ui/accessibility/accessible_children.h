// The painted children an interface hands out (a list's rows, a row's buttons), one for each key it follows
// them by. Each is registered once, so that assistive technologies meet the same object, with the same id,
// every time they ask; all go with their owner.
#pragma once

#include <QAccessible>
#include <QHash>

namespace kelm::ui {

template <typename Key> class AccessibleChildren {
public:
    AccessibleChildren() = default;
    AccessibleChildren(const AccessibleChildren &) = delete;
    AccessibleChildren &operator=(const AccessibleChildren &) = delete;
    ~AccessibleChildren() {
        for (QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The child made for `key` before while it still stands, else the one `make()` makes now.
    template <typename Interface, typename Make> Interface *get(const Key &key, Make &&make) {
        if (const auto it = m_ids.constFind(key); it != m_ids.constEnd()) {
            if (QAccessibleInterface *known = QAccessible::accessibleInterface(*it))
                return static_cast<Interface *>(known);
        }
        Interface *made = make();
        m_ids.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    // The child made for `key` before while it still stands, else none.
    template <typename Interface> Interface *known(const Key &key) const {
        const auto it = m_ids.constFind(key);
        QAccessibleInterface *made = it != m_ids.constEnd() ? QAccessible::accessibleInterface(*it) : nullptr;
        return static_cast<Interface *>(made);
    }

private:
    QHash<Key, QAccessible::Id> m_ids;
};

} // namespace kelm::ui
