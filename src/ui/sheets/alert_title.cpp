#include "ui/sheets/alert_title.h"

#include "ui/application/application_filter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

namespace kelm::ui {

namespace {

// Room beside the title for the bar's icon and its three buttons, with the bar's own padding.
constexpr int kTitleBarControls = 200;

// The box rebuilds its layout whenever its texts or icon change, so the room is held by its button row,
// a child that every layout it builds spans in full, rather than by an item of one layout.
void makeRoomForTitle(QMessageBox &box) {
    auto *buttons = box.findChild<QDialogButtonBox *>(QStringLiteral("qt_msgbox_buttonbox"));
    if (!buttons)
        return;
    int width = box.windowTitle().isEmpty() ? 0 : alertWidthForTitle(box);
    if (const QScreen *screen = box.screen())
        width = qMin(width, screen->availableGeometry().width() - 40);
    const QMargins margins = box.layout() ? box.layout()->contentsMargins() : QMargins();
    buttons->setMinimumWidth(qMax(0, width - margins.left() - margins.right()));
}

class AlertTitleRoom : public QObject {
public:
    using QObject::QObject;

protected:
    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override {
        // Before the box's own show, which sizes it from its layout; a title set while it shows resizes it.
        if (event->type() == QEvent::Show || event->type() == QEvent::WindowTitleChange) {
            if (auto *box = qobject_cast<QMessageBox *>(watched))
                makeRoomForTitle(*box);
        }
        return false;
    }
};

} // namespace

int alertWidthForTitle(const QMessageBox &box) {
    // Window managers draw titles bold, at about the size of the text.
    QFont font = box.font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleBarControls;
}

void keepAlertTitlesWhole() {
    installApplicationFilter<AlertTitleRoom>();
}

} // namespace kelm::ui
