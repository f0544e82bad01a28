/*
 * Computes what the accounts sheet shows and sends as plain functions over the state the core
 * reported, with no widgets and no requests. policy() picks the policy for a scope, and the
 * listing and row functions read from it. An edit leaves that state untouched: moved() and
 * withEnabled() change a copy and return the whole preference list as JSON, and policyParams()
 * adds the revisions and the member to the change. Replies take the other way, through
 * replyObject() and then signInLink().
 */
#include "team/members/codex_accounts_rules.h"

#include "core/core_error.h"
#include "model/text_parts.h"
#include "team/conversation/team_usage_view.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kelm::codexaccounts {

namespace {

// Gives the first match, or -1 when the policy does not name the account; callers must test for
// that before indexing.
qsizetype accountsIndexOf(const QList<CodexAccountPreference> &preferences, const QString &accountID) {
    for (qsizetype i = 0; i < preferences.size(); ++i) {
        if (preferences.at(i).accountId == accountID)
            return i;
    }
    return -1;
}

} // namespace

// The result points into the caller's state, so it is good only while that state is neither
// replaced nor destroyed. A scope other than "global" selects the agent's policy.
const CodexAccountPolicy *policy(const std::optional<TeamState> &state, const QString &scope) {
    if (!state || !state->accountPolicies)
        return nullptr;
    return scope == QLatin1String("global") ? &state->accountPolicies->global
                                            : &state->accountPolicies->agent;
}

// The global policy has nothing to inherit from, so its own useGlobal flag is ignored, and a
// missing policy counts as not inherited.
bool inherited(const CodexAccountPolicy *policy, const QString &scope) {
    return scope != QLatin1String("global") && policy && policy->useGlobal;
}

// The outer loop runs over the preferences, so their order decides the list's: preferences b, x, a
// with profiles a and b give b, a.
QList<CodexAccountProfile> profiles(const std::optional<TeamState> &state, const CodexAccountPolicy *policy) {
    if (!state || !state->codexAccounts)
        return {};
    if (!policy)
        return *state->codexAccounts;
    QList<CodexAccountProfile> listed;
    for (const CodexAccountPreference &preference : policy->accounts) {
        for (const CodexAccountProfile &profile : *state->codexAccounts) {
            if (profile.id == preference.accountId) {
                listed.append(profile);
                break;
            }
        }
    }
    return listed;
}

// An account the policy does not name counts as not enabled, the same as one whose flag is off.
bool enabled(const CodexAccountPolicy *policy, const QString &accountID) {
    if (!policy)
        return false;
    const qsizetype index = accountsIndexOf(policy->accounts, accountID);
    return index >= 0 && policy->accounts.at(index).useAutomatically;
}

// The order of the tests sets the priority: a known email wins even while a new sign-in runs, and
// "Signed out" is claimed only once the account has been checked.
QString statusLine(const CodexAccountProfile &profile) {
    if (profile.account && profile.account->email)
        return *profile.account->email;
    if (profile.signingIn)
        return QStringLiteral("Finish signing in in your browser");
    if (profile.checked)
        return QStringLiteral("Signed out");
    return QString::fromUtf8("Checking sign-in…");
}

// The primary window comes before the secondary one and an absent window is skipped, so with only
// one of them known the line has a single part.
QString usageLine(const CodexAccountProfile &profile) {
    QStringList windows;
    if (profile.rateLimits) {
        for (const std::optional<TeamRateWindow> &window :
             {profile.rateLimits->primary, profile.rateLimits->secondary}) {
            if (window)
                windows.append(usage::windowLabel(*window) + QStringLiteral(": ") +
                               QString::number(usage::remainingPercent(*window)) +
                               QStringLiteral("% remaining"));
        }
    }
    return windows.isEmpty() ? QStringLiteral("Usage unavailable") : joinedParts(windows);
}

// A missing conversation list is treated like an empty one. removalMessage() makes the same test,
// and the two must agree or the title would contradict the text.
QString removalTitle(const CodexAccountProfile &profile) {
    return profile.conversations.value_or(QList<CodexAccountConversation>()).isEmpty()
               ? QStringLiteral("Remove account everywhere?")
               : QStringLiteral("Account is still in use");
}

QString removalMessage(const CodexAccountProfile &profile) {
    const QList<CodexAccountConversation> conversations =
        profile.conversations.value_or(QList<CodexAccountConversation>());
    if (conversations.isEmpty())
        return QStringLiteral(
            "This signs out and removes the account from global and agent settings. Saved local "
            "history is kept.");
    QStringList lines;
    for (const CodexAccountConversation &conversation : conversations)
        lines.append(joinedParts({conversation.memberName, conversation.title}));
    return QStringLiteral("Switch these conversations to another account first:\n\n") +
           lines.join(QLatin1Char('\n'));
}

// The array keeps the order of the preferences, and that order is itself part of what is stored.
QJsonArray payload(const QList<CodexAccountPreference> &preferences) {
    QJsonArray list;
    for (const CodexAccountPreference &preference : preferences) {
        QJsonObject item;
        item.insert(QStringLiteral("accountId"), preference.accountId);
        item.insert(QStringLiteral("useAutomatically"), preference.useAutomatically);
        list.append(item);
    }
    return list;
}

std::optional<QJsonArray> moved(const CodexAccountPolicy *policy, const QString &accountID, int offset) {
    if (!policy)
        return std::nullopt;
    QList<CodexAccountPreference> preferences = policy->accounts;
    const qsizetype index = accountsIndexOf(preferences, accountID);
    // Indices are the policy's own: a preference the list skips still takes its place.
    const qsizetype target = index + offset;
    // The index needs its own test: for an unknown account it is -1, and moving down by 1 would
    // give target 0, which looks valid. In a list a, b, c, moving c by -1 gives a, c, b, while
    // moving a by -1 gives target -1 and no result.
    if (index < 0 || target < 0 || target >= preferences.size())
        return std::nullopt;
    preferences.swapItemsAt(index, target);
    return payload(preferences);
}

std::optional<QJsonArray> withEnabled(const CodexAccountPolicy *policy, const QString &accountID, bool on) {
    if (!policy)
        return std::nullopt;
    QList<CodexAccountPreference> preferences = policy->accounts;
    const qsizetype index = accountsIndexOf(preferences, accountID);
    if (index < 0)
        return std::nullopt;
    preferences[index].useAutomatically = on;
    return payload(preferences);
}

std::optional<QJsonObject> policyParams(QJsonObject change, const QString &scope,
                                        const std::optional<TeamState> &state,
                                        const std::optional<QString> &memberID) {
    const CodexAccountPolicy *edited = policy(state, scope);
    // A policy found here also proves that the state and its accountPolicies are present, which
    // the global revision further down relies on.
    if (!edited)
        return std::nullopt;
    change.insert(QStringLiteral("expectedRevision"), edited->revision);
    // No scope key: a member id is what marks an agent's policy.
    if (scope != QLatin1String("global")) {
        if (!memberID)
            return std::nullopt;
        change.insert(QStringLiteral("memberId"), *memberID);
        // An agent's edit carries two revisions, its own policy's and the global one's, both read
        // from the same state.
        change.insert(QStringLiteral("expectedGlobalRevision"), state->accountPolicies->global.revision);
    }
    return change;
}

QJsonObject replyObject(const QByteArray &reply) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError)
        throw CoreError(QStringLiteral("The reply could not be read: ") + error.errorString());
    return document.isObject() ? document.object() : QJsonObject();
}

std::optional<QUrl> signInLink(const QJsonObject &reply) {
    const QJsonValue link = reply.value(QStringLiteral("authUrl"));
    if (!link.isString())
        return std::nullopt;
    const QUrl url(link.toString(), QUrl::StrictMode);
    // QUrl folds the scheme's case: the text itself must start with exactly "https:".
    if (!url.isValid() || !link.toString().startsWith(QLatin1String("https:")) ||
        url.scheme() != QLatin1String("https") || url.host() != QLatin1String(signInHost))
        return std::nullopt;
    return url;
}

} // namespace kelm::codexaccounts
