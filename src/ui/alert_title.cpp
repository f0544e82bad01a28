#include "ui/alert_title.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>

namespace kelm::ui {

namespace {

// Room beside the title for the bar's icon and its three buttons, with the bar's own padding.
constexpr int kTitleBarControls = 200;
const char *const kTitleRoom = "kelmTitleRoom";

class AlertTitleRoom : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Before the box's own show, which sizes it from its layout.
        if (event->type() != QEvent::Show)
            return false;
        auto *box = qobject_cast<QMessageBox *>(watched);
        auto *grid = box ? qobject_cast<QGridLayout *>(box->layout()) : nullptr;
        if (!grid || box->windowTitle().isEmpty())
            return false;
        int width = alertWidthForTitle(*box);
        if (const QScreen *screen = box->screen())
            width = qMin(width, screen->availableGeometry().width() - 40);
        auto *room = static_cast<QSpacerItem *>(box->property(kTitleRoom).value<void *>());
        if (!room) {
            room = new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
            grid->addItem(room, grid->rowCount(), 0, 1, grid->columnCount());
            box->setProperty(kTitleRoom, QVariant::fromValue(static_cast<void *>(room)));
        } else {
            room->changeSize(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
            grid->invalidate();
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
    static QPointer<AlertTitleRoom> installed;
    if (installed || !qApp)
        return;
    installed = new AlertTitleRoom(qApp);
    qApp->installEventFilter(installed);
}

} // namespace kelm::ui
