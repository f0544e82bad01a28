#include "team/dock/team_dock_chip_accessible.h"

#include "team/dock/team_dock_chip.h"
#include "ui/accessibility/accessible_factory.h"
#include "ui/accessibility/painted_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>
#include <QPointer>

#include <array>

namespace kelm {

namespace {

enum class ChipPart { Mark, Close };

// One of the chip's painted buttons.
class ChipAccessiblePart : public ui::PaintedAccessibleLeaf {
public:
    ChipAccessiblePart(TeamDockChip *chip, ChipPart part)
        : ui::PaintedAccessibleLeaf(chip)
        , m_chip(chip)
        , m_part(part) {}

    ChipPart part() const { return m_part; }

    bool isValid() const override {
        return m_chip && !m_chip->isHidden() && (m_part == ChipPart::Close || m_chip->markPressable());
    }
    QAccessibleInterface *parent() const override {
        return m_chip ? QAccessible::queryAccessibleInterface(m_chip) : nullptr;
    }

    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        const TeamDockChipState &state = m_chip->state();
        if (m_part == ChipPart::Close) {
            if (kind == QAccessible::Name)
                return QStringLiteral("Close tab ") + state.title;
            if (kind == QAccessible::Description)
                return QStringLiteral("Close tab; session keeps running");
            return {};
        }
        if (kind == QAccessible::Name)
            return QStringLiteral("Review activity for ") + state.title;
        if (kind == QAccessible::Description)
            return state.markTooltip;
        return {};
    }

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect local = m_part == ChipPart::Close ? m_chip->closeRect() : m_chip->markRect();
        return onScreen(m_chip, local);
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid())
            state.invalid = true;
        else if (!m_chip->isVisible())
            state.invisible = true;
        return state;
    }

    QStringList actionNames() const override {
        return isValid() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString &name) override {
        if (name != pressAction() || !isValid())
            return;
        if (m_part == ChipPart::Close)
            emit m_chip->closeRequested();
        else
            emit m_chip->chooseRequested();
    }

private:
    QPointer<TeamDockChip> m_chip;
    ChipPart m_part;
};

class ChipAccessible : public QAccessibleWidget {
public:
    explicit ChipAccessible(TeamDockChip *chip)
        : QAccessibleWidget(chip, QAccessible::Button) {
        m_parts[0] = QAccessible::registerAccessibleInterface(new ChipAccessiblePart(chip, ChipPart::Mark));
        m_parts[1] = QAccessible::registerAccessibleInterface(new ChipAccessiblePart(chip, ChipPart::Close));
    }
    ~ChipAccessible() override {
        for (QAccessible::Id id : m_parts)
            QAccessible::deleteAccessibleInterface(id);
    }

    TeamDockChip *chip() const { return static_cast<TeamDockChip *>(object()); }

    // The parts shown now, in the chip's order.
    QList<QAccessibleInterface *> parts() const {
        QList<QAccessibleInterface *> shown;
        for (QAccessible::Id id : m_parts) {
            QAccessibleInterface *part = QAccessible::accessibleInterface(id);
            if (part && part->isValid())
                shown.append(part);
        }
        return shown;
    }

    int childCount() const override { return int(parts().size()); }
    QAccessibleInterface *child(int index) const override { return parts().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return int(parts().indexOf(const_cast<QAccessibleInterface *>(child)));
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        for (QAccessibleInterface *part : parts()) {
            if (part->rect().contains(x, y))
                return part;
        }
        return nullptr;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Description)
            return chip()->state().tooltip;
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction(), showMenuAction()}; }
    void doAction(const QString &name) override {
        TeamDockChip *target = chip();
        if (name == pressAction()) {
            emit target->openRequested();
        } else if (name == setFocusAction()) {
            target->setFocus(Qt::OtherFocusReason);
        } else if (name == showMenuAction()) {
            QMenu *menu = target->contextMenu(target);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(target->mapToGlobal(target->rect().bottomLeft()));
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    std::array<QAccessible::Id, 2> m_parts{};
};

} // namespace

void installDockChipAccessibility() {
    ui::installAccessibleFactory<TeamDockChip, ChipAccessible>();
}

} // namespace kelm
