// The rules of a step's output fields as the step settings edit them: the types, the preset menu, the
// limit on adding, changing a type, and the choices of a selection typed as one line of text.
#pragma once

#include "workflows/workflow_draft.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kelm {

struct OutputType {
    QString type;  // the stored value
    QString title; // the picker's row
};

// A ready-made output of the "Add output" menu; `dividerBefore` separates the kinds from the presets.
struct OutputPreset {
    QString menuTitle;
    QString label;
    QString type;
    QStringList options;
    bool dividerBefore = false;
};

// "link", "text", "select", "checkbox", in picker order.
const QList<OutputType> &outputTypes();
const QList<OutputPreset> &outputPresets();
// "Passed", "Failed", "Not run".
QStringList standardChoices();

// Adding stops once a step has more than 11 fields, so it reaches 12 and no more.
bool canAddOutput(const StepDraft &step);
// Appends a field with a new lower-case id, not required.
void addOutput(StepDraft &step, const QString &label, const QString &type, const QStringList &options);
// Removes every field with that id.
void removeOutput(StepDraft &step, const QString &fieldID);
// A new type replaces the choices: the standard ones for a selection, none otherwise. The same type again
// changes nothing.
void setOutputType(WorkflowField &field, const QString &type);
QString requiredToggleTitle(const QString &type);

// Typed choices: split at every comma, each piece trimmed of spaces and tabs (not line breaks), empty
// pieces kept, so clearing the text leaves one empty choice.
QStringList parseChoices(const QString &text);
QString joinChoices(const QStringList &options);

} // namespace kelm
