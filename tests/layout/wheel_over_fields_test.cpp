// A wheel turned over a form scrolls it: a combo box or spin box under the pointer keeps its value, the
// one a person has just picked in included (it has the focus then).
#include "dialog_sweep.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace kelm;
using namespace kelm::test;

namespace {

// What the field shows: a combo box's choice, a spin box's text.
QString valueOf(const QWidget *field) {
    if (auto *combo = qobject_cast<const QComboBox *>(field))
        return QString::number(combo->currentIndex()) + QStringLiteral(" ") + combo->currentText();
    return static_cast<const QAbstractSpinBox *>(field)->text();
}

TEST(WheelOverFieldsTest, NoComboOrSpinBoxOfAnyDialogChangesItsValueUnderTheWheel) {
    DialogReturnWorld world;
    qsizetype turned = 0;
    QStringList faults;
    forEveryDialogWindow(
        world,
        [&](QWidget *top, const QString &place) {
            QList<QWidget *> fields;
            for (QComboBox *combo : top->findChildren<QComboBox *>())
                if (combo->count() > 1)
                    fields.append(combo);
            for (QAbstractSpinBox *spin : top->findChildren<QAbstractSpinBox *>())
                fields.append(spin);
            for (QWidget *field : fields) {
                if (!field->isVisible() || !field->isEnabled())
                    continue;
                for (const bool focused : {false, true}) {
                    // Just used: a click gave it the focus.
                    if (focused)
                        field->setFocus(Qt::MouseFocusReason);
                    const QString before = valueOf(field);
                    for (const int turn : {-120, 120, -120}) {
                        const QPointF centre = QRectF(field->rect()).center();
                        QWheelEvent wheel(centre, field->mapToGlobal(centre), QPoint(), QPoint(0, turn),
                                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                        QApplication::sendEvent(field, &wheel);
                    }
                    ++turned;
                    if (valueOf(field) != before)
                        faults.append(place + QStringLiteral(" › ") +
                                      (field->accessibleName().isEmpty() ? field->objectName()
                                                                         : field->accessibleName()) +
                                      (focused ? QStringLiteral(", just used,") : QString()) +
                                      QStringLiteral(" went from \"") + before + QStringLiteral("\" to \"") +
                                      valueOf(field) + QLatin1Char('"'));
                }
            }
        },
        DialogFill::AlsoFilledIn);
    EXPECT_GT(turned, 10) << "too few fields took the wheel to be going through the dialogs' fields";
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
