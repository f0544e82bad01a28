/*
 * Decodes account, policy, model and runtime records, and turns some of them into labels. For
 * models, selected() resolves the chosen name to an entry of the list, and the two label methods
 * and supports() build on that result. Nothing is cached, so a change to `models` or `model` shows
 * at the next call.
 */
#include "model/team_account_records.h"

#include "model/epoch_date.h"
#include "model/text_parts.h"
#include "model/time_label.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace kelm {

void decode(const JsonValue &value, TeamAccount &out) {
    const JsonObject object(value);
    object.read("type", out.type);
    object.read("email", out.email);
    object.read("planType", out.planType);
}

void decode(const JsonValue &value, CodexAccountConversation &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("title", out.title);
    object.read("memberName", out.memberName);
}

// The optional members let the rest of the profile stand without an account, an error or rate
// limits.
void decode(const JsonValue &value, CodexAccountProfile &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("name", out.name);
    object.read("createdAt", out.createdAt);
    object.read("revision", out.revision);
    object.read("preferred", out.preferred);
    object.read("checked", out.checked);
    object.read("signingIn", out.signingIn);
    object.read("conversations", out.conversations);
    object.read("account", out.account);
    object.read("error", out.error);
    object.read("rateLimits", out.rateLimits);
}

void decode(const JsonValue &value, CodexAccountPreference &out) {
    const JsonObject object(value);
    object.read("accountId", out.accountId);
    object.read("useAutomatically", out.useAutomatically);
}

void decode(const JsonValue &value, CodexAccountPolicy &out) {
    const JsonObject object(value);
    object.read("scope", out.scope);
    object.read("revision", out.revision);
    object.read("useGlobal", out.useGlobal);
    object.read("automaticSwitch", out.automaticSwitch);
    object.read("accounts", out.accounts);
    object.read("defaultAccountId", out.defaultAccountId);
}

void decode(const JsonValue &value, CodexAccountPolicies &out) {
    const JsonObject object(value);
    object.read("global", out.global);
    object.read("agent", out.agent);
}

void decode(const JsonValue &value, CodexAccountWarning &out) {
    const JsonObject object(value);
    object.read("code", out.code);
    object.read("message", out.message);
    // Stays a raw number of seconds here; resetLabel() checks that it is usable before making a
    // date of it.
    object.read("resetsAt", out.resetsAt);
}

void decode(const JsonValue &value, TeamThinkingEffort &out) {
    const JsonObject object(value);
    object.read("reasoningEffort", out.reasoningEffort);
    object.read("description", out.description);
}

void decode(const JsonValue &value, TeamCodexModel &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("model", out.model);
    object.read("displayName", out.displayName);
    object.read("isDefault", out.isDefault);
    // Left optional, and offers() treats an absent list as offering no effort at all.
    object.read("supportedReasoningEfforts", out.supportedReasoningEfforts);
    object.read("defaultReasoningEffort", out.defaultReasoningEffort);
    // selected() does not look at this flag, so a hidden model can still be the one it returns.
    object.read("hidden", out.hidden);
}

void decode(const JsonValue &value, TeamModelList &out) {
    const JsonObject object(value);
    object.read("models", out.models);
}

void decode(const JsonValue &value, RuntimeInspection &out) {
    const JsonObject object(value);
    object.read("configured", out.configured);
    object.read("candidates", out.candidates);
}

void decode(const JsonValue &value, RuntimeCheck &out) {
    const JsonObject object(value);
    object.read("path", out.path);
    object.read("status", out.status);
    object.read("detail", out.detail);
    object.read("version", out.version);
}

std::optional<QString> CodexAccountWarning::resetLabel(const QLocale &locale) const {
    // NaN and infinity name no moment, so they are turned away before the conversion to a date.
    if (!resetsAt || !std::isfinite(*resetsAt))
        return std::nullopt;
    // Date and time are both taken from this one local value, so they belong to the same moment in
    // the user's time zone.
    const QDateTime when = localTimeFromEpochSeconds(*resetsAt);
    return QStringLiteral("Next known reset: ") + abbreviatedDate(when.date(), locale) +
           QStringLiteral(" at ") + shortTimeLabel(when.time(), locale);
}

QString thinkingEffortName(const QString &effort) {
    // The general rule below would turn this into "Xhigh".
    if (effort == QLatin1String("xhigh"))
        return QStringLiteral("Extra high");
    if (effort == QLatin1String("max"))
        return QStringLiteral("Max");
    if (effort.isEmpty())
        return effort;
    // Only the first character changes: "medium" gives "Medium", and the rest keeps its case.
    return effort.left(1).toUpper() + effort.mid(1);
}

// Returns a copy of the first match in list order. An empty `model` looks for the entry flagged as
// default; otherwise the name is compared with the entry's `model`, not with its id or
// displayName. The result is nullopt when the list is empty or nothing matches.
std::optional<TeamCodexModel> TeamModelSelection::selected() const {
    for (const TeamCodexModel &candidate : models) {
        if (model.isEmpty() ? candidate.isDefault : candidate.model == model)
            return candidate;
    }
    return std::nullopt;
}

namespace {
// Exact comparison with the effort words the model lists; used for both the default label and
// supports().
bool offers(const TeamCodexModel &model, const QString &effort) {
    if (!model.supportedReasoningEfforts)
        return false;
    for (const TeamThinkingEffort &offered : *model.supportedReasoningEfforts) {
        if (offered.reasoningEffort == effort)
            return true;
    }
    return false;
}
} // namespace

QString TeamModelSelection::defaultLabel() const {
    const std::optional<TeamCodexModel> chosen = selected();
    // The default effort is named only if the model also lists it as supported. A default of
    // "high" with only "low" listed gives the plain "Codex default".
    if (!chosen || !chosen->defaultReasoningEffort || !offers(*chosen, *chosen->defaultReasoningEffort))
        return QStringLiteral("Codex default");
    // With "high" as a listed default, the note is "High".
    return withNote(QStringLiteral("Codex default"), thinkingEffortName(*chosen->defaultReasoningEffort));
}

QString TeamModelSelection::chatLabel(const std::optional<QString> &effort) const {
    const std::optional<TeamCodexModel> chosen = selected();
    // A chosen name that is not in the list is shown as it stands; the generic text is left for an
    // empty name with no default entry.
    const QString name = chosen             ? chosen->displayName
                         : !model.isEmpty() ? model
                                            : QStringLiteral("Codex default model");
    // An empty effort counts as none, so it falls through to the model's default.
    std::optional<QString> shown = effort && !effort->isEmpty() ? effort : std::nullopt;
    // Unlike defaultLabel(), this does not check that the default is among the supported efforts.
    if (!shown && chosen)
        shown = chosen->defaultReasoningEffort;
    // An effort of "xhigh" gives "Extra high thinking"; with no effort and no known default the
    // text is "Default thinking".
    const QString thinking =
        shown ? thinkingEffortName(*shown) + QStringLiteral(" thinking") : QStringLiteral("Default thinking");
    return joinedParts({name, thinking});
}

bool TeamModelSelection::supports(const QString &effort) const {
    // An empty effort asks for no particular level, so it is accepted even when no model can be
    // resolved.
    if (effort.isEmpty())
        return true;
    const std::optional<TeamCodexModel> chosen = selected();
    // An unresolved model supports no named effort; the test on `chosen` also guards the
    // dereference.
    return chosen && offers(*chosen, effort);
}

} // namespace kelm
