/*
 * Loads the builds that include one task and shows them as link buttons, each opening a details
 * sheet. The constructor and setTask start a load, which takes a new generation number; when the
 * reply arrives and its number is still current, runLoad replaces m_builds and showBuilds rebuilds
 * the row and emits buildsChanged. A failed call or an undecodable reply leaves the row as it was.
 */
#include "ui/widgets/task_release_links.h"

#include "core/core_calling.h"
#include "core/core_error.h"
#include "platform/detached_task.h"
#include "platform/web_content.h"
#include "ui/keys/return_key.h"
#include "ui/text/as_written.h"
#include "ui/text/ui_style.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelm {

namespace {

QJsonObject listParams(const QString &projectID, const QString &entryID) {
    return QJsonObject{{QStringLiteral("projectId"), projectID}, {QStringLiteral("entryId"), entryID}};
}

} // namespace

TaskReleaseLinks::TaskReleaseLinks(ReleaseServices services, QString projectID, QString entryID,
                                   QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_projectID(std::move(projectID))
    , m_entryID(std::move(entryID))
    , m_row(new QWidget(this))
    , m_rowLayout(new QHBoxLayout(m_row)) {
    setObjectName(QStringLiteral("taskReleaseLinks"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_row->setVisible(false);
    // The row never grows taller than its hint, so spare height goes to its neighbours.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    load();
}

void TaskReleaseLinks::setTask(const QString &projectID, const QString &entryID) {
    // Setting the same task again does not reload its builds.
    if (projectID == m_projectID && entryID == m_entryID)
        return;
    m_projectID = projectID;
    m_entryID = entryID;
    // Another task's builds never stand beside this one's name, not even while its own load runs.
    if (!m_builds.isEmpty()) {
        m_builds.clear();
        // With no builds left this also hides the row and closes a sheet still open for the
        // previous task.
        showBuilds();
    }
    load();
}

void TaskReleaseLinks::load() {
    ++m_generation;
    // Without a client nothing is sent and the row stays empty and hidden.
    if (!m_services.client)
        return;
    detach(runLoad(m_generation), "Loading a task's builds");
}

// The widget may be destroyed while the reply is awaited. Everything needed from it is read before
// the co_await, and afterwards it is reached through self alone, once self has been checked.
QCoro::Task<void> TaskReleaseLinks::runLoad(quint64 generation) {
    QPointer<TaskReleaseLinks> self(this);
    CoreCalling *client = m_services.client;
    // Kept in a local so that it lives in the coroutine's frame for as long as the call is
    // awaited.
    const QJsonObject params = listParams(m_projectID, m_entryID);
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<QByteArray> call = client->call(QStringLiteral("release.list"), params);
        bytes = co_await std::move(call);
    } catch (const std::exception &) {
        // A view embedded in another screen stays quiet: the row keeps what it had.
    }
    // Every change of task starts another load, so an older generation's reply is another task's.
    if (!self || !bytes || self->m_generation != generation)
        co_return;
    // Decoding finishes before the assignment, so a reply that fails to decode cannot leave
    // m_builds half filled.
    try {
        self->m_builds = decodeRecord<ReleaseResponse>(*bytes).builds;
    } catch (const CoreError &) {
        co_return;
    }
    self->showBuilds();
}

void TaskReleaseLinks::showBuilds() {
    while (QLayoutItem *item = m_rowLayout->takeAt(0)) {
        // deleteLater keeps a button alive until control is back in the event loop, in case its
        // click is still being handled. Until then it remains a child of m_row, so a search by
        // object name can find old links beside new ones.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (!m_builds.isEmpty()) {
        auto *caption = new QLabel(QStringLiteral("Builds:"), m_row);
        caption->setFont(ui::font(ui::TextStyle::Caption, caption->font()));
        ui::makeSecondary(caption);
        m_rowLayout->addWidget(caption);
        for (const ReleaseBuild &build : std::as_const(m_builds)) {
            auto *button = new QPushButton(ui::asWritten(ReleaseDetails::versionLabel(build)), m_row);
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setObjectName(QStringLiteral("taskReleaseLink"));
            button->setStyleSheet(
                QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0 2px; }"));
            // The handler holds its own build, because m_builds may be replaced while the button
            // exists.
            const ReleaseBuild copy = build;
            connect(button, &QPushButton::clicked, this, [this, copy] { select(copy); });
            m_rowLayout->addWidget(button);
        }
        m_rowLayout->addStretch(1);
    }
    m_row->setVisible(!m_builds.isEmpty());
    // The details sheet belongs to the row.
    if (m_builds.isEmpty() && m_sheet)
        m_sheet->close();
    // Showing or hiding the row changes the size hint, and the parent's layout has to ask for it
    // again.
    updateGeometry();
    emit buildsChanged();
}

void TaskReleaseLinks::select(const ReleaseBuild &build) {
    // One sheet at a time. Closing the old one emits finished, which resets m_selected, so the new
    // selection must be stored after the close or it would be lost.
    if (m_sheet)
        m_sheet->close();
    m_selected = build;
    auto *sheet = new QDialog(window());
    // The build's notes may hold diagrams.
    prepareWindowForWebContent(sheet);
    ui::focusReturn(*sheet);
    sheet->setObjectName(QStringLiteral("releaseDetailsSheet"));
    // The sheet deletes itself once closed, and m_sheet, a QPointer, then becomes null by itself.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(build.title);
    sheet->setFixedSize(700, 600);
    auto *layout = new QVBoxLayout(sheet);
    layout->addWidget(new ReleaseDetails(m_services, build, sheet), 1);
    auto *close = new QPushButton(QStringLiteral("Close"), sheet);
    close->setObjectName(QStringLiteral("releaseDetailsClose"));
    layout->addWidget(close, 0, Qt::AlignHCenter);
    connect(close, &QPushButton::clicked, sheet, &QDialog::accept);
    QPointer<TaskReleaseLinks> self(this);
    // The window owns the sheet, so it can outlive this row; naming the row as context ends the
    // connection with it.
    connect(sheet, &QDialog::finished, this, [self] {
        if (self)
            self->m_selected.reset();
    });
    m_sheet = sheet;
    // open returns at once, so the selection lasts until finished and not just until this method
    // ends.
    sheet->open();
}

} // namespace kelm
