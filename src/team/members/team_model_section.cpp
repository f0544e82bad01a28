/*
 * Turns the model catalogue and a member's two choices into picker rows, one status and the test
 * for an effort that blocks saving. Rows and status are worked out from the fields at the moment
 * of the call, so they must be read again after a choice or the end of a load. An empty string
 * stands for Codex default in both pickers. While a load runs, or after one failed, the catalogue
 * proves nothing, so a saved effort is neither refused nor reset.
 */
#include "team/members/team_model_section.h"

#include "core/core_error.h"
#include "core/reply_object.h"
#include "model/text_parts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace kelm {

namespace {

// Null covers no model, no effort list and an effort missing from the list. The pointer reaches
// into the caller's `model`, which must outlive it.
const TeamThinkingEffort *sectionOffered(const std::optional<TeamCodexModel> &model, const QString &effort) {
    if (!model || !model->supportedReasoningEfforts)
        return nullptr;
    for (const TeamThinkingEffort &offered : *model->supportedReasoningEfforts) {
        if (offered.reasoningEffort == effort)
            return &offered;
    }
    return nullptr;
}

} // namespace

bool TeamModelSection::unsupportedEffort() const {
    return !loadingModels && !catalogueError && !selection().supports(selectedEffort);
}

QList<TeamPickerRow> TeamModelSection::modelRows() const {
    QList<TeamPickerRow> rows{{QStringLiteral("Codex default"), QString()}};
    bool known = false;
    for (const TeamCodexModel &model : models) {
        const bool chosen = !selectedModel.isEmpty() && model.model == selectedModel;
        known = known || chosen;
        // A hidden model stays listed only while it is the member's choice.
        if (!model.hidden.value_or(false) || chosen)
            rows.append({model.displayName, model.model});
    }
    // Keeps a saved model that the catalogue lacks selectable, with its id as the label: with
    // `models` empty and "m1" saved, the rows are Codex default and "m1".
    if (!selectedModel.isEmpty() && !known)
        rows.append({selectedModel, selectedModel});
    return rows;
}

QList<TeamPickerRow> TeamModelSection::effortRows() const {
    const TeamModelSelection chosen = selection();
    QList<TeamPickerRow> rows{{chosen.defaultLabel(), QString()}};
    const std::optional<TeamCodexModel> model = chosen.selected();
    if (model && model->supportedReasoningEfforts) {
        for (const TeamThinkingEffort &effort : *model->supportedReasoningEfforts)
            rows.append({thinkingEffortName(effort.reasoningEffort), effort.reasoningEffort});
    }
    // The current effort needs a row even when it is not offered, or the picker could not show it.
    // It is called unavailable only once a finished load backs that up.
    if (!chosen.supports(selectedEffort)) {
        const QString mark =
            loadingModels || catalogueError ? QStringLiteral("saved") : QStringLiteral("saved; unavailable");
        rows.append({withNote(thinkingEffortName(selectedEffort), mark), selectedEffort});
    }
    return rows;
}

TeamModelSection::Status TeamModelSection::status() const {
    // The order of these tests matters: a running load hides an older error, and everything after
    // the error test may rely on a loaded catalogue.
    if (loadingModels)
        return {QString::fromUtf8("Loading model capabilities…")};
    if (catalogueError)
        return {*catalogueError, Tone::Secondary, true};
    if (unsupportedEffort())
        return {QStringLiteral("The saved thinking effort is unavailable for this model. Choose a supported "
                               "effort or Codex default before saving."),
                Tone::Warning};
    const std::optional<TeamCodexModel> model = selection().selected();
    if (!model)
        return {QStringLiteral("This saved model is not in the current Codex catalogue. Choose an available "
                               "model before resuming a conversation.")};
    if (!model->supportedReasoningEfforts || model->supportedReasoningEfforts->isEmpty())
        return {QStringLiteral("This model does not offer configurable thinking effort.")};
    if (const TeamThinkingEffort *effort = sectionOffered(model, selectedEffort))
        return {effort->description};
    return {QString::fromUtf8("Use Codex’s default thinking effort. Changes apply to the next message, "
                              "including in an existing conversation.")};
}

void TeamModelSection::chooseModel(const QString &model) {
    if (model == selectedModel)
        return;
    selectedModel = model;
    // Judged against the new model, so `selectedModel` has to be set first. The notice tells the
    // person about a change they did not make themselves.
    if (!loadingModels && !catalogueError && !selection().supports(selectedEffort)) {
        selectedEffort.clear();
        effortNotice = QStringLiteral(
            "Thinking effort changed to Codex default because the new model does not support the previous "
            "choice.");
    }
}

void TeamModelSection::chooseEffort(const QString &effort) {
    if (effort == selectedEffort)
        return;
    selectedEffort = effort;
    // Going back to Codex default keeps the notice, which still explains how the effort came to be
    // cleared.
    if (!effort.isEmpty())
        effortNotice.reset();
}

// Leaves both choices alone: a saved effort the new catalogue lacks shows up through
// `unsupportedEffort()` instead of being dropped silently.
void TeamModelSection::loaded(QList<TeamCodexModel> catalogue) {
    models = std::move(catalogue);
    catalogueError.reset();
    loadingModels = false;
}

void TeamModelSection::failed(const QString &description) {
    catalogueError =
        QStringLiteral("Model capabilities could not be loaded. Saved choices are kept and checked "
                       "again before starting work. ") +
        description;
    loadingModels = false;
}

QList<TeamCodexModel> TeamModelSection::decodeCatalogue(const QByteArray &reply) {
    if (!readReplyObject(reply).contains(QStringLiteral("models")))
        return {};
    // Decoded from the reply itself so that a bad record is named by its path ("models[1].displayName").
    return decodeRecord<TeamModelList>(reply).models;
}

} // namespace kelm
