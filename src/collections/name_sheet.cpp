/*
 * Asks for one name and creates either a project or a collection with it, as the kind given at
 * construction decides. The constructor lays out the form with the helpers of CreationSheet, and
 * submit() hands that class the request together with a handler for the new id. The handler first
 * moves the model to what was created and then, if the sheet still exists, emits the matching
 * signal.
 */
#include "collections/name_sheet.h"

#include "platform/time_zone.h"
#include "state/app_model.h"
#include "state/navigation.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/text/ui_style.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kelm {

NameSheet::NameSheet(AppModel &model, Kind kind, QWidget *parent)
    : CreationSheet(model, parent)
    , m_kind(kind)
    , m_name(new QLineEdit(this)) {
    const bool project = kind == Kind::Project;
    setWindowTitle(project ? QStringLiteral("New project") : QStringLiteral("New collection"));
    // A new collection is typed for the project open now.
    SheetDrafts::declare(*this, project
                                    ? DraftTarget::fresh(QStringLiteral("new project"), QString())
                                    : DraftTarget::fresh(QStringLiteral("new collection"),
                                                         model.project() ? model.project()->id : QString()));
    setFixedWidth(460);

    QVBoxLayout *layout = beginForm(20);

    auto *subtitle =
        new QLabel(project ? QStringLiteral("A home for your collections, roadmap, and ongoing work.")
                           : QStringLiteral("Give this collection its own outline and workflow."),
                   this);
    subtitle->setWordWrap(true);
    ui::makeSecondary(subtitle);
    layout->addWidget(subtitle);

    // The placeholder serves as the accessible name as well, so both follow the kind.
    m_name->setPlaceholderText(project ? QStringLiteral("Project name") : QStringLiteral("Collection name"));
    m_name->setAccessibleName(m_name->placeholderText());
    layout->addWidget(m_name);

    // Only a project is created with a time zone, so only its form shows one; submit() asks
    // currentTimeZone() again for the value it sends.
    if (project) {
        QLabel *caption = addCaption(
            layout,
            QStringLiteral("Starts with Features, Bugs, and Improvements. Calendar: Monday\u2013Friday, ") +
                currentTimeZone() + QLatin1Char('.'));
        caption->setObjectName(QStringLiteral("calendarCaption"));
    }

    addActions(layout, m_name, QStringLiteral("Create"));
}

QString NameSheet::currentTimeZone() {
    return systemIanaTimeZoneName(); // the core refuses anything but an IANA name, and TZ may hold a rule
}

void NameSheet::submit() {
    const QString name = m_name->text(); // goes out as typed; trimming only decides whether Create is enabled
    if (m_kind == Kind::Project) {
        // The handler can outlive the sheet, so it holds a guarded pointer and not a bare this.
        const QPointer<NameSheet> self(this);
        send(QStringLiteral("project.create"),
             {{QStringLiteral("name"), name}, {QStringLiteral("timezone"), currentTimeZone()}},
             [self, name](AppModel &model, const QJsonValue &id) {
                 if (!id.isString())
                     return;
                 // Comes before the check on the sheet: if the sheet is gone by now, the project
                 // is still opened and only the signal is dropped.
                 model.switchProject(id.toString());
                 if (!self)
                     return; // cancelled: closed and gone
                 // The typed name is the fallback. If " Atlas" was typed and the snapshot lists
                 // the new id as "Atlas", the signal carries "Atlas"; if the id is not listed, it
                 // carries " Atlas".
                 QString listed = name;
                 for (const Project &project : model.snapshot().projects) {
                     if (project.id == id.toString())
                         listed = project.name;
                 }
                 emit self->projectOpened(id.toString(), listed);
             });
        return;
    }
    const std::optional<Project> project = model()->project();
    if (!project) {
        // Closing without a word would leave the owner wondering where the collection went.
        setError(QStringLiteral("Choose a project before creating a collection."));
        // No request goes out on this path, so the saving state is ended here.
        setSaving(false);
        return;
    }
    const QPointer<NameSheet> self(this);
    // The project's id is captured when the request is made, so the signal names the project the
    // collection went into even if another one is open by then. The name is passed on as typed.
    send(QStringLiteral("collection.create"),
         {{QStringLiteral("projectId"), project->id}, {QStringLiteral("name"), name}},
         [self, name, projectID = project->id](AppModel &model, const QJsonValue &id) {
             if (!id.isString())
                 return;
             model.setNavigation(navigation::collections(id.toString()));
             if (self)
                 emit self->collectionOpened(projectID, name);
         });
}

} // namespace kelm
