// What the shared workflow card and its dialogs show, derived from the library: which shared workflow
// the picker holds after a load, whether it is the linked one, and the texts that depend on it.
#pragma once

#include "model/workflow_template.h"

#include <QString>

namespace kelm {

// The picker's choice after a load: the current one while it is still listed; else the linked id (even
// one that names nothing listed), else the first shared workflow, else none ("").
QString keptTemplateSelection(const SharedWorkflowLibrary &library, const QString &current);
// A choice is made and it is the collection's link.
bool selectedIsLinked(const SharedWorkflowLibrary &library, const QString &selected);

// "Shared edits apply to 2 linked collections." (the plural words for one as well)
QString linkedHelpText(const SharedWorkflow &workflow);
QString cardCaption(bool selectedIsLinked);

// The shared-save confirmation: a "project / collection" line for each linked collection, then the
// closing sentence after a blank line.
QString sharedSaveMessage(const SharedWorkflow &workflow);

// The replace confirmation before linking (`linked`) or copying a shared workflow.
QString replaceMessage(bool linked);
QString replaceActionTitle(bool linked);

} // namespace kelm
