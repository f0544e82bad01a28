// What the Codex accounts sheet shows and sends, without its widgets: the listed profiles of the edited
// policy, the lines of a row, the removal prompt, the policy requests and the sign-in link rule.
#pragma once

#include "model/team_records.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelm::codexaccounts {

// The only host a sign-in link may open on.
inline constexpr char signInHost[] = "auth.openai.com";

// The policy the sheet edits: "global", or "agent" for the open conversation's member.
const CodexAccountPolicy *policy(const std::optional<TeamState> &state, const QString &scope);
bool inherited(const CodexAccountPolicy *policy, const QString &scope);
// The policy's preferences in order, each with its profile; a preference naming no profile is skipped, and
// a profile no preference names is not listed. Without a policy, every profile in the core's order.
QList<CodexAccountProfile> profiles(const std::optional<TeamState> &state, const CodexAccountPolicy *policy);
bool enabled(const CodexAccountPolicy *policy, const QString &accountID);

QString statusLine(const CodexAccountProfile &profile);
// "5h: 58% remaining · Weekly: 90% remaining", or "Usage unavailable".
QString usageLine(const CodexAccountProfile &profile);
QString removalTitle(const CodexAccountProfile &profile);
QString removalMessage(const CodexAccountProfile &profile);

QJsonArray payload(const QList<CodexAccountPreference> &preferences);
// The whole preference list with one preference moved by `offset`, or with its flag set; none when the
// policy does not name the account or the move would leave the list.
std::optional<QJsonArray> moved(const CodexAccountPolicy *policy, const QString &accountID, int offset);
std::optional<QJsonArray> withEnabled(const CodexAccountPolicy *policy, const QString &accountID, bool on);
// The "team.accounts.policy" parameters for one changed field; none when there is nothing to edit (no
// policy, or an agent edit without a selected member).
std::optional<QJsonObject> policyParams(QJsonObject change, const QString &scope,
                                        const std::optional<TeamState> &state,
                                        const std::optional<QString> &memberID);

// The reply read as an object: a JSON value that is not an object is an empty one; bytes that are not JSON
// throw CoreError.
QJsonObject replyObject(const QByteArray &reply);
// The reply's "authUrl" when it is an https address on the sign-in host; anything else opens nothing.
std::optional<QUrl> signInLink(const QJsonObject &reply);

} // namespace kelm::codexaccounts
