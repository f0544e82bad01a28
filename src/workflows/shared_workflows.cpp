/*
 * Pure functions over a library value: nothing is stored, so the results must be asked for again
 * after each load or change of choice. The id kept by keptTemplateSelection can be passed to
 * selectedIsLinked, whose answer picks the wording in cardCaption. replaceMessage and
 * replaceActionTitle need the same flag, or the dialog's text and its button would disagree.
 */
#include "workflows/shared_workflows.h"

#include <QStringList>

namespace kelm {

// With A and B listed and B linked, a current A stays A, while a current C that is gone gives B.
QString keptTemplateSelection(const SharedWorkflowLibrary &library, const QString &current) {
    for (const SharedWorkflow &workflow : library.templates) {
        if (workflow.id == current)
            return current;
    }
    if (library.linkedId)
        return *library.linkedId;
    return library.templates.isEmpty() ? QString() : library.templates.first().id;
}

bool selectedIsLinked(const SharedWorkflowLibrary &library, const QString &selected) {
    // An unset linkedId equals no string, so an unlinked collection gives false. The empty test
    // keeps "no choice" from ever counting as linked.
    return !selected.isEmpty() && library.linkedId == selected;
}

QString linkedHelpText(const SharedWorkflow &workflow) {
    return QStringLiteral("Shared edits apply to %1 linked collections.").arg(workflow.collections.size());
}

QString cardCaption(bool selectedIsLinked) {
    return selectedIsLinked
               ? QStringLiteral(
                     "Shared edits stay synchronized. Unlink keeps your steps and current edits independent.")
               : QStringLiteral(
                     "Link to stay synchronized, or copy the selected workflow for independent edits.");
}

QString sharedSaveMessage(const SharedWorkflow &workflow) {
    QStringList lines;
    for (const SharedWorkflowUse &use : workflow.collections)
        lines.append(use.projectName + QStringLiteral(" / ") + use.name);
    // Joining, instead of ending each line with a break, leaves exactly one blank line before the
    // closing sentence.
    return lines.join(QLatin1Char('\n')) +
           QStringLiteral("\n\nApplies to future task starts. Started tasks keep their steps.");
}

QString replaceMessage(bool linked) {
    return QStringLiteral(
               "Replaces the steps in this editor for future task starts. Tasks already started keep "
               "their existing steps. ") +
           (linked ? QStringLiteral("Later shared edits will stay synchronized.")
                   : QStringLiteral("Later edits will remain independent."));
}

QString replaceActionTitle(bool linked) {
    return linked ? QStringLiteral("Replace and link") : QStringLiteral("Replace with independent copy");
}

} // namespace kelm
