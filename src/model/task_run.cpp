/*
 * Decodes runs, steps, approvals and output values, and judges a run's connection from its status
 * and the expiry of its claim. Both stale() and connectionLabel() take the current time as an
 * argument and parse the expiry through one helper, so they agree on when a claim has run out.
 */
#include "model/task_run.h"

namespace kelm {

namespace {

// Gives nullopt when there is no expiry or when parseTimestamp yields none; callers treat both
// cases alike.
std::optional<QDateTime> claimExpiry(const std::optional<QString> &claimExpiresAt) {
    return claimExpiresAt ? parseTimestamp(*claimExpiresAt) : std::nullopt;
}

} // namespace

bool TaskRun::stale(const QDateTime &now) const {
    if (status != QLatin1String("active"))
        return false;
    const auto expiry = claimExpiry(claimExpiresAt);
    // A claim expiring exactly at `now` is already stale, matching the strict `>` in
    // connectionLabel(). Without an expiry the run is not stale.
    return expiry && *expiry <= now;
}

// The statuses that settle the label by themselves are tested first; the claim matters only for
// what is left.
QString TaskRun::connectionLabel(const QDateTime &now) const {
    // Both cases have the same status; only closedAt tells a closing by hand from a reported
    // completion.
    if (status == QLatin1String("completed"))
        return closedAt ? QStringLiteral("Completed manually") : QStringLiteral("Reported complete");
    if (status == QLatin1String("cancelled"))
        return QStringLiteral("Cancelled");
    if (status == QLatin1String("waiting")) {
        // An absent waitingFor compares unequal to "external", so it reads as needing feedback.
        return waitingFor == QStringLiteral("external") ? QStringLiteral("Waiting on external work")
                                                        : QStringLiteral("Needs your feedback");
    }
    if (status == QLatin1String("blocked"))
        return QStringLiteral("Blocked");
    // Reached by "active" and also by any status word not tested above. With a claim until 10:00,
    // the label is "Agent connected" at 09:59 and "Connection stale" at 10:00.
    const auto expiry = claimExpiry(claimExpiresAt);
    if (!expiry)
        return QStringLiteral("Ready to resume");
    return *expiry > now ? QStringLiteral("Agent connected") : QStringLiteral("Connection stale");
}

void decode(const JsonValue &value, OutputValue &out) {
    bool checked = false;
    // The Boolean is tried first, and a type mismatch comes back as an error code, so the string
    // attempt can follow. The JSON string "true" is not a Boolean and stays text.
    if (value.element().get_bool().get(checked) == simdjson::SUCCESS) {
        out.value = checked;
        return;
    }
    // Decoding into a local leaves `out` untouched if the value is not a string either.
    QString text;
    decode(value, text); // reports the failure as a string's
    out.value = std::move(text);
}

void decode(const JsonValue &value, TaskRun &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("entryId", out.entryId);
    object.read("collectionId", out.collectionId);
    object.read("title", out.title);
    // Status is kept as a plain word and not compared with the known ones here.
    object.read("status", out.status);
    object.read("actorId", out.actorId);
    object.read("actorName", out.actorName);
    object.read("startedAt", out.startedAt);
    object.read("updatedAt", out.updatedAt);
    // Kept as text; claimExpiry() parses it each time a label or staleness is asked for.
    object.read("claimExpiresAt", out.claimExpiresAt);
    object.read("checkpoint", out.checkpoint);
    object.read("nextAction", out.nextAction);
    object.read("waitingFor", out.waitingFor);
    object.read("statusSince", out.statusSince);
    object.read("sessionUrl", out.sessionUrl);
    object.read("revision", out.revision);
    object.read("closedAt", out.closedAt);
    object.read("closedBy", out.closedBy);
    object.read("closureNote", out.closureNote);
}

void decode(const JsonValue &value, StepApproval &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("runId", out.runId);
    object.read("stepId", out.stepId);
    object.read("status", out.status);
    object.read("completion", out.completion);
    object.read("summary", out.summary);
    object.read("sessionUrl", out.sessionUrl);
    object.read("submittedBy", out.submittedBy);
    object.read("submittedAt", out.submittedAt);
    object.read("outputs", out.outputs);
    object.read("decision", out.decision);
    object.read("decidedBy", out.decidedBy);
    object.read("decidedAt", out.decidedAt);
    object.read("comment", out.comment);
}

void decode(const JsonValue &value, RunStep &out) {
    const JsonObject object(value);
    object.read("requireApproval", out.requireApproval);
    object.read("approval", out.approval);
    object.read("id", out.id);
    object.read("runId", out.runId);
    object.read("position", out.position);
    object.read("title", out.title);
    object.read("instructions", out.instructions);
    object.read("status", out.status);
    object.read("outcome", out.outcome);
    object.read("groupId", out.groupId);
    object.read("fields", out.fields);
    object.read("outputs", out.outputs);
}

void decode(const JsonValue &value, RunGroup &out) {
    // The key "runId" is passed beside the field it fills, so the two must be changed together.
    decodeGroup(value, "runId", out.id, out.runId, out.title, out.position);
}

} // namespace kelm
