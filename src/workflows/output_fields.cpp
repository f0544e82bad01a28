/*
 * Works on a StepDraft's fields in place and turns a selection's choices into a line of text and
 * back. The functions keep no state between calls; the type and preset tables are built on first
 * use and handed out by reference. addOutput appends without asking canAddOutput, so the limit
 * holds only when the caller checks it first. standardChoices feeds both the presets and
 * setOutputType, which keeps the two in step.
 */
#include "workflows/output_fields.h"

namespace kelm {

namespace {

bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Moves an index in from each end. The begin < end tests stop the scan on text that is all blanks,
// which gives an empty string; " a\t" ends with begin 1 and end 2 and gives "a".
QString trimSpacesAndTabs(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

const QList<OutputType> &outputTypes() {
    static const QList<OutputType> types{{QStringLiteral("link"), QStringLiteral("Link")},
                                         {QStringLiteral("text"), QStringLiteral("Text")},
                                         {QStringLiteral("select"), QStringLiteral("Selection")},
                                         {QStringLiteral("checkbox"), QStringLiteral("Checkbox")}};
    return types;
}

QStringList standardChoices() {
    return {QStringLiteral("Passed"), QStringLiteral("Failed"), QStringLiteral("Not run")};
}

const QList<OutputPreset> &outputPresets() {
    // Rows that leave out the last value get dividerBefore's default of false. Only "Pull request"
    // sets it, so the divider falls after the four plain kinds.
    static const QList<OutputPreset> presets{
        {QStringLiteral("Link"), QStringLiteral("Link"), QStringLiteral("link"), {}},
        {QStringLiteral("Short text"), QStringLiteral("Result"), QStringLiteral("text"), {}},
        {QStringLiteral("Selection"), QStringLiteral("Result"), QStringLiteral("select"), standardChoices()},
        {QStringLiteral("Checkbox"), QStringLiteral("Verified"), QStringLiteral("checkbox"), {}},
        {QStringLiteral("Pull request"), QStringLiteral("Pull request"), QStringLiteral("link"), {}, true},
        {QStringLiteral("Preview"), QStringLiteral("Preview"), QStringLiteral("link"), {}},
        {QStringLiteral("Deployment or release"),
         QStringLiteral("Release or deployment"),
         QStringLiteral("link"),
         {}},
        {QStringLiteral("Test result"), QStringLiteral("Test result"), QStringLiteral("select"),
         standardChoices()},
    };
    return presets;
}

bool canAddOutput(const StepDraft &step) {
    return step.fields.size() <= 11;
}

void addOutput(StepDraft &step, const QString &label, const QString &type, const QStringList &options) {
    step.fields.append({WorkflowDraft::newIdentifier(), label, type, false, options});
}

void removeOutput(StepDraft &step, const QString &fieldID) {
    step.fields.removeIf([&](const WorkflowField &field) { return field.id == fieldID; });
}

void setOutputType(WorkflowField &field, const QString &type) {
    // Without this return, picking "select" again would overwrite choices the user has edited with
    // the standard three.
    if (field.type == type)
        return;
    field.type = type;
    field.options = type == QLatin1String("select") ? standardChoices() : QStringList();
}

QString requiredToggleTitle(const QString &type) {
    return type == QLatin1String("checkbox") ? QStringLiteral("Must be checked to complete the step")
                                             : QStringLiteral("Required to complete the step");
}

QStringList parseChoices(const QString &text) {
    QStringList choices;
    // split keeps empty parts by default: "Passed,, Failed" gives "Passed", "" and "Failed".
    for (const QString &piece : text.split(QLatin1Char(',')))
        choices.append(trimSpacesAndTabs(piece));
    return choices;
}

// parseChoices reads this back unchanged as long as no choice holds a comma or has spaces or tabs
// at its ends. An empty list comes back as one empty choice.
QString joinChoices(const QStringList &options) {
    return options.join(QStringLiteral(", "));
}

} // namespace kelm
