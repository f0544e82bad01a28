/*
 * Turns the core's JSON into member, conversation, message and state records, and derives from
 * them values that screens show. A record decoder wraps its value in a JsonObject and reads
 * members by key into the fields; nested records and lists go through the decode overload of their
 * own type, so reading a state reaches its messages, approvals and workspace parts. Messages have
 * two readers, a fast one that follows the members as they come and a slower one by key that
 * settles whatever the first gives up on. The derived functions only look at decoded fields and
 * change nothing, so they can be called in any order.
 */
#include "model/team_records.h"

#include <QStringList>

#include <cstring>

namespace kelm {

// Matches exact lower-case words; an unknown or empty status counts as not busy. Both
// statusParts() and acceptsComposerInput() rest on this, so a word added here shows up in menus
// and also makes the composer depend on canSendFollowUp.
bool isBusyStatus(const QString &status) {
    return status == QLatin1String("connecting") || status == QLatin1String("working") ||
           status == QLatin1String("waiting");
}

void decode(const JsonValue &value, TeamSavedPrompt &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("text", out.text);
}

// The type of the field, not this list, decides whether a key may be missing: a plain field is
// required, a std::optional one is not. Changing a field's type in the header therefore changes
// which replies are accepted.
void decode(const JsonValue &value, TeamMember &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("projectId", out.projectId);
    object.read("credentialId", out.credentialId);
    object.read("name", out.name);
    object.read("instructions", out.instructions);
    object.read("repositoryPath", out.repositoryPath);
    object.read("model", out.model);
    object.read("createdAt", out.createdAt);
    object.read("updatedAt", out.updatedAt);
    object.read("role", out.role);
    object.read("networkAccess", out.networkAccess);
    object.read("revoked", out.revoked);
    object.read("revision", out.revision);
    object.read("capabilities", out.capabilities);
    object.read("status", out.status);
    object.read("reasoningEffort", out.reasoningEffort);
    object.read("executionAccess", out.executionAccess);
    object.read("emoji", out.emoji);
    object.read("maintenancePaused", out.maintenancePaused);
    object.read("useWorktrees", out.useWorktrees);
    object.read("savedPrompts", out.savedPrompts);
    object.read("promptsRevision", out.promptsRevision);
}

void decode(const JsonValue &value, TeamConversation &out) {
    const JsonObject object(value);
    object.read("id", out.id);
    object.read("memberId", out.memberId);
    object.read("title", out.title);
    object.read("createdAt", out.createdAt);
    object.read("updatedAt", out.updatedAt);
    object.read("threadId", out.threadId);
    object.read("titleSource", out.titleSource);
    object.read("titleRevision", out.titleRevision);
    object.read("status", out.status);
    object.read("workspaceMode", out.workspaceMode);
    object.read("workspacePath", out.workspacePath);
    object.read("workspaceProblem", out.workspaceProblem);
    // Filled by the WorkspaceGitStatus overload; statusParts() later asks this record for its
    // badge.
    object.read("git", out.git);
}

namespace {

// A conversation's messages are most of a "team.state" reply, so they take one pass over their members
// in whatever order the core wrote them. Anything out of the ordinary (a missing or null required value,
// a repeated key, a value of the wrong type) falls back to the member-by-member reading below, which
// names the bad value's path exactly as every other record does.
enum MessageField : quint32 {
    // One bit for each key, so that a single integer can tell which keys have been met. A new
    // field needs a bit here, a case under its key's length in the one-pass reader and a line in
    // decodeMessageByMember(). Without the case, the fast pass would skip the key as unknown,
    // still succeed, and leave the field at its default.
    Seq = 1u << 0,
    ItemId = 1u << 1,
    Kind = 1u << 2,
    Label = 1u << 3,
    Text = 1u << 4,
    Status = 1u << 5,
    CreatedAt = 1u << 6,
    Phase = 1u << 7,
    TurnId = 1u << 8,
    TurnStartedAt = 1u << 9,
    TurnCompletedAt = 1u << 10,
    Questions = 1u << 11,
    ContentRevision = 1u << 12,
    ReadRevision = 1u << 13,
    Attachments = 1u << 14,
};
// The fields of TeamMessage that are not optional: bits 0 to 6, together 127. A required field
// left out of this mask would keep its default value when its key is missing, and no error would
// be raised.
constexpr quint32 requiredMessageFields = Seq | ItemId | Kind | Label | Text | Status | CreatedAt;

// A key of known length against a literal of that length: one or two word compares, inline.
template <size_t N> bool keyIs(const char *key, const char (&literal)[N]) {
    // N counts the literal's terminating zero, so "seq" has N = 4 and three bytes are compared.
    // The length itself is not checked: callers switch on the size first, since a shorter key
    // would be read past its end and a longer one would match on its beginning alone.
    return std::memcmp(key, literal, N - 1) == 0;
}

// The words every message repeats (its kind, status and phase) decode to literals, which cost neither
// an allocation nor a reference count when copied; any other text decodes as usual.
const struct {
    // knownWord() hands out pointers to these members, so a word added here has no effect until it
    // also gets a comparison there.
    QString plan = QStringLiteral("plan");
    QString failed = QStringLiteral("failed");
    QString completed = QStringLiteral("completed");
    QString imageView = QStringLiteral("imageView");
    QString inProgress = QStringLiteral("inProgress");
    QString fileChange = QStringLiteral("fileChange");
    QString commentary = QStringLiteral("commentary");
    QString userMessage = QStringLiteral("userMessage");
    QString interrupted = QStringLiteral("interrupted");
    QString agentMessage = QStringLiteral("agentMessage");
    QString finalAnswer = QStringLiteral("final_answer");
    QString imageGeneration = QStringLiteral("imageGeneration");
    QString commandExecution = QStringLiteral("commandExecution");
} words;

// The length picks the few candidates, so a text is compared with three words at the most and
// usually with none or one. A word must stand under the case of its exact length, as keyIs()
// relies on it. A null result means only that the text is not in the table; it is not an error.
const QString *knownWord(std::string_view text) {
    const char *t = text.data();
    switch (text.size()) {
    case 4:
        return keyIs(t, "plan") ? &words.plan : nullptr;
    case 6:
        return keyIs(t, "failed") ? &words.failed : nullptr;
    case 9:
        return keyIs(t, "completed") ? &words.completed : keyIs(t, "imageView") ? &words.imageView : nullptr;
    // Three words have ten characters. They differ from one another, so the order of the
    // comparisons affects speed but not the result.
    case 10:
        return keyIs(t, "inProgress")   ? &words.inProgress
               : keyIs(t, "fileChange") ? &words.fileChange
               : keyIs(t, "commentary") ? &words.commentary
                                        : nullptr;
    case 11:
        return keyIs(t, "userMessage")   ? &words.userMessage
               : keyIs(t, "interrupted") ? &words.interrupted
                                         : nullptr;
    case 12:
        return keyIs(t, "agentMessage")   ? &words.agentMessage
               : keyIs(t, "final_answer") ? &words.finalAnswer
                                          : nullptr;
    case 15:
        return keyIs(t, "imageGeneration") ? &words.imageGeneration : nullptr;
    case 16:
        return keyIs(t, "commandExecution") ? &words.commandExecution : nullptr;
    default:
        return nullptr;
    }
}

// A value that is not a string, null included, gives a null pointer here instead of an error,
// which leaves it to the ordinary decode to accept or reject.
const QString *knownWord(const JsonValue &value) {
    std::string_view text;
    if (value.element().get_string().get(text) != simdjson::SUCCESS)
        return nullptr;
    return knownWord(text);
}

void decodeWord(const JsonValue &value, QString &out) {
    if (const QString *word = knownWord(value))
        out = *word;
    else
        decode(value, out);
}

// A null value is never a known word, so it reaches the decode overload for optionals just as it
// would without the table.
void decodeWord(const JsonValue &value, std::optional<QString> &out) {
    if (const QString *word = knownWord(value))
        out = *word;
    else
        decode(value, out);
}

// Flattened, so that simdjson's member iteration and the per-field steps inline into this loop.
[[gnu::flatten]] bool decodeMessageInOnePass(const JsonValue &value, TeamMessage &out) {
    // Returns false, or lets a DecodeError through, when the message needs the slower reading. By
    // then some fields of out may already be written, so the caller has to reset it before reading
    // again.
    simdjson::dom::object object;
    if (value.element().get_object().get(object) != simdjson::SUCCESS)
        return false;
    quint32 seen = 0;
    for (auto [key, element] : object) {
        // The member below keeps a pointer to this local path, so the path must be declared first
        // and the member must not be kept beyond this turn of the loop.
        const JsonPath path{value.path(), key, -1};
        const JsonValue member(element, &path);
        // Refuses a repeated key or a null before touching the target. The type of the target
        // selects the decode overload, so one lambda serves integers and strings alike.
        const auto required = [&](quint32 field, auto &target) {
            if ((seen & field) || member.isNull())
                return false;
            seen |= field;
            decode(member, target);
            return true;
        };
        // Null is let through here, because the target is an optional and its decode deals with
        // it. A repeat is still refused; otherwise the last occurrence would silently win.
        const auto optional = [&](quint32 field, auto &target) {
            if (seen & field)
                return false;
            seen |= field;
            decode(member, target);
            return true;
        };
        // Same conditions as required, but the value goes through the word table first. It suits
        // fields that mostly hold one of those words; others would pay for a lookup that finds
        // nothing.
        const auto requiredWord = [&](quint32 field, QString &target) {
            if ((seen & field) || member.isNull())
                return false;
            seen |= field;
            decodeWord(member, target);
            return true;
        };
        const auto optionalWord = [&](quint32 field, std::optional<QString> &target) {
            if (seen & field)
                return false;
            seen |= field;
            decodeWord(member, target);
            return true;
        };
        const char *name = key.data();
        // Stays true for a key that no case recognizes, so a member unknown to this record is
        // skipped and does not push the message onto the slower reading.
        bool ordinary = true;
        // Switching on the length is what makes the keyIs() calls below valid. "createdAt" and
        // "questions" both have nine characters, so they share a case and are told apart by
        // content.
        switch (key.size()) {
        case 3:
            if (keyIs(name, "seq"))
                ordinary = required(Seq, out.seq);
            break;
        case 4:
            if (keyIs(name, "kind"))
                ordinary = requiredWord(Kind, out.kind);
            else if (keyIs(name, "text"))
                ordinary = required(Text, out.text);
            break;
        case 5:
            if (keyIs(name, "label"))
                ordinary = required(Label, out.label);
            else if (keyIs(name, "phase"))
                ordinary = optionalWord(Phase, out.phase);
            break;
        case 6:
            if (keyIs(name, "itemId"))
                ordinary = required(ItemId, out.itemId);
            else if (keyIs(name, "status"))
                ordinary = requiredWord(Status, out.status);
            else if (keyIs(name, "turnId"))
                ordinary = optional(TurnId, out.turnId);
            break;
        case 9:
            if (keyIs(name, "createdAt"))
                ordinary = required(CreatedAt, out.createdAt);
            else if (keyIs(name, "questions"))
                ordinary = optional(Questions, out.questions);
            break;
        case 11:
            if (keyIs(name, "attachments"))
                ordinary = optional(Attachments, out.attachments);
            break;
        case 12:
            if (keyIs(name, "readRevision"))
                ordinary = optional(ReadRevision, out.readRevision);
            break;
        case 13:
            if (keyIs(name, "turnStartedAt"))
                ordinary = optional(TurnStartedAt, out.turnStartedAt);
            break;
        case 15:
            if (keyIs(name, "turnCompletedAt"))
                ordinary = optional(TurnCompletedAt, out.turnCompletedAt);
            else if (keyIs(name, "contentRevision"))
                ordinary = optional(ContentRevision, out.contentRevision);
            break;
        default:
            break;
        }
        // Gives up at the first irregular member; the remaining ones would be read again anyway.
        if (!ordinary)
            return false;
    }
    // Optional bits are masked out before comparing. A message with every required key except
    // "label" (bit 3, value 8) gives 127 - 8 = 119, which is not 127, so it goes to the slower
    // reading.
    return (seen & requiredMessageFields) == requiredMessageFields;
}

// Must cover the same keys as the one-pass reader, with the same ones required; otherwise the
// contents of a message would depend on which reader happened to take it. Its order decides which
// bad value is reported when there are several.
void decodeMessageByMember(const JsonValue &value, TeamMessage &out) {
    const JsonObject object(value);
    object.read("seq", out.seq);
    object.read("itemId", out.itemId);
    object.read("kind", out.kind);
    object.read("label", out.label);
    object.read("text", out.text);
    object.read("status", out.status);
    object.read("createdAt", out.createdAt);
    object.read("phase", out.phase);
    object.read("turnId", out.turnId);
    object.read("turnStartedAt", out.turnStartedAt);
    object.read("turnCompletedAt", out.turnCompletedAt);
    object.read("questions", out.questions);
    object.read("contentRevision", out.contentRevision);
    object.read("readRevision", out.readRevision);
    object.read("attachments", out.attachments);
}

} // namespace

void decode(const JsonValue &value, TeamMessage &out) {
    // The error can be dropped because the same value is read again right after, outside the try,
    // and that second error reaches the caller. Exceptions of other types are not caught here.
    try {
        if (decodeMessageInOnePass(value, out))
            return;
    } catch (const DecodeError &) {
        // read again below, which reports the first bad value in the record's order
    }
    // Clears what the abandoned pass has already written, so the second reading starts from
    // defaults and no half-read message is mixed into its result.
    out = TeamMessage{};
    decodeMessageByMember(value, out);
}

// The first read that fails ends the decoding, with the fields after it untouched, so a caller
// should use out only when this returns normally.
void decode(const JsonValue &value, TeamState &out) {
    const JsonObject object(value);
    object.read("taskBatch", out.taskBatch);
    object.read("draftAttachments", out.draftAttachments);
    object.read("git", out.git);
    object.read("codexExecutable", out.codexExecutable);
    object.read("conversations", out.conversations);
    object.read("conversationId", out.conversationId);
    // Each element goes through the TeamMessage overload above, fast pass first. An error from its
    // second reading is not caught there and ends this decode too.
    object.read("messages", out.messages);
    object.read("nextBefore", out.nextBefore);
    object.read("unreadCount", out.unreadCount);
    object.read("status", out.status);
    object.read("error", out.error);
    object.read("activeConversationId", out.activeConversationId);
    object.read("account", out.account);
    object.read("codexAccountId", out.codexAccountId);
    object.read("accountRevision", out.accountRevision);
    object.read("codexAccounts", out.codexAccounts);
    object.read("accountPolicies", out.accountPolicies);
    object.read("accountWarning", out.accountWarning);
    object.read("defaultAccountProblem", out.defaultAccountProblem);
    object.read("nextCodexAccount", out.nextCodexAccount);
    object.read("models", out.models);
    object.read("approvals", out.approvals);
    object.read("workFeedback", out.workFeedback);
    object.read("integrationApprovals", out.integrationApprovals);
    object.read("contextTokens", out.contextTokens);
    object.read("contextWindow", out.contextWindow);
    object.read("dictation", out.dictation);
    object.read("activeTurnStartedAt", out.activeTurnStartedAt);
    object.read("canSendFollowUp", out.canSendFollowUp);
    object.read("rateLimits", out.rateLimits);
    object.read("rateLimitsByLimitId", out.rateLimitsByLimitId);
    object.read("rateLimitsUpdatedAt", out.rateLimitsUpdatedAt);
    object.read("workspaceMode", out.workspaceMode);
    object.read("workspacePath", out.workspacePath);
    object.read("workspaceBranch", out.workspaceBranch);
    object.read("workspaceBase", out.workspaceBase);
    object.read("workspaceBlocker", out.workspaceBlocker);
    object.read("attentionItems", out.attentionItems);
    object.read("workspaceChecking", out.workspaceChecking);
    object.read("workspaceRemoved", out.workspaceRemoved);
    object.read("workspaceRestorable", out.workspaceRestorable);
    object.read("workspaceKept", out.workspaceKept);
    object.read("workspaceOperation", out.workspaceOperation);
}

void decode(const JsonValue &value, TeamMemberList &out) {
    const JsonObject object(value);
    object.read("members", out.members);
}

// Either test is enough: a "commandExecution" item counts once it has at least one attachment,
// while an absent or empty attachment list leaves the decision to the kind. The list of kinds is
// built on the first call and reused.
bool TeamMessage::isMessage() const {
    static const QStringList messageKinds{QStringLiteral("userMessage"), QStringLiteral("agentMessage"),
                                          QStringLiteral("plan"), QStringLiteral("imageView"),
                                          QStringLiteral("imageGeneration")};
    return messageKinds.contains(kind) || (attachments && !attachments->isEmpty());
}

// Parses the text anew on each call and keeps nothing, so a caller that needs several values
// should hold on to the result.
std::optional<TeamStoredQuestions> TeamMessage::storedQuestion() const {
    if (!questions)
        return std::nullopt;
    try {
        return decodeRecord<TeamStoredQuestions>(questions->toUtf8());
    } catch (const std::exception &) {
        return std::nullopt; // a question that cannot be read is no question
    }
}

// When a record is returned, its withdrawal is set, so callers can read it without testing again.
// No question, an unreadable one and one that was not withdrawn all give the same absent result.
std::optional<TeamStoredQuestions> TeamMessage::withdrawnQuestion() const {
    std::optional<TeamStoredQuestions> stored = storedQuestion();
    if (stored && !stored->withdrawal)
        stored.reset();
    return stored;
}

// The parts come in a fixed order, Git, folder, status, and the list is empty when none applies.
QStringList TeamConversation::statusParts() const {
    QStringList parts;
    if (git) {
        if (const std::optional<QString> badge = git->badge())
            parts.append(*badge);
    }
    if (workspaceProblem)
        parts.append(QStringLiteral("Folder unavailable"));
    // Only busy states are worth a word: "working" becomes "Working", while "ready" or an absent
    // status adds nothing. The busy check also ensures that the text is not empty before its first
    // letter is taken.
    if (status && isBusyStatus(*status))
        parts.append(status->left(1).toUpper() + status->mid(1));
    return parts;
}

bool TeamState::acceptsComposerInput() const {
    // Workspace obstacles come before the status, so they refuse input even when follow-ups are
    // allowed. The two flags must be present and true, whereas an operation or a blocker counts by
    // being present, whatever it contains.
    if (workspaceRemoved.value_or(false) || workspaceChecking.value_or(false) || workspaceOperation ||
        workspaceBlocker)
        return false;
    // During a busy turn the core must allow follow-ups explicitly; an absent flag means no. Every
    // other status, "error" and "disconnected" included, falls through to true.
    if (isBusyStatus(status))
        return canSendFollowUp.value_or(false);
    return true;
}

// Two messages, 4 at revision 2 and completed, 5 without a revision and in progress, give
// "4:2:completed,5:0:inProgress". A missing revision reads the same as 0, and an empty transcript
// gives an empty string. The text itself is not included, so an edit shows through its
// contentRevision.
QString TeamState::scrollVersion() const {
    QString version;
    for (const TeamMessage &message : messages) {
        if (!version.isEmpty())
            version += QLatin1Char(',');
        version += QString::number(message.seq) + QLatin1Char(':') +
                   QString::number(message.contentRevision.value_or(0)) + QLatin1Char(':') + message.status;
    }
    return version;
}

} // namespace kelm
