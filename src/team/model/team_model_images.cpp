// Draft images: imported into the core as soon as they are chosen, and put back in line with the core's
// list whenever an operation fails.
#include "core/core_calling.h"
#include "core/failure_text.h"
#include "dictation/dictation_text.h"
#include "model/decode_core_response.h"
#include "platform/background_pool.h"
#include "platform/later_turn.h"
#include "team/model/team_model.h"
#include "team/model/team_replies.h"

#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

namespace kelm {

namespace {

// The number is spelled out in the text while the check uses TeamModel::imagesPerMessage, so
// changing one means changing the other.
const QString tooManyImages = QStringLiteral("Attach up to 8 images per message.");

// The image travels inside the JSON request as base64 text, four characters for three bytes: a 3
// MB picture becomes about 4 MB of text.
QJsonObject importParams(const TeamConversationKey &key, const TeamPreparedImage &image) {
    QJsonObject params = conversationParams(key);
    params.insert(QStringLiteral("dataBase64"), QString::fromLatin1(image.data.toBase64()));
    // Cut between characters: half an emoji is a lone surrogate, which a JSON reader refuses.
    params.insert(QStringLiteral("name"), firstGraphemes(image.name, 200));
    return params;
}

QJsonObject removeParams(const TeamConversationKey &key, const QString &attachmentID) {
    QJsonObject params = conversationParams(key);
    params.insert(QStringLiteral("attachmentId"), attachmentID);
    return params;
}

// Wraps a list that is already known in a task, so that chosen and dropped images go through the
// same loader in importImages.
QCoro::Task<QList<TeamImageSource>> givenSources(QList<TeamImageSource> sources) {
    co_return sources;
}

// A drop is refused as a whole before any item is read when it holds too many, and at its first item that
// is not a readable local file.
QCoro::Task<QList<TeamImageSource>> droppedSources(QList<QUrl> dropped) {
    // Counts the drop alone. Images already in the draft are added in by importImages once this
    // list is back.
    if (dropped.size() > TeamModel::imagesPerMessage)
        throw TeamImageImport::failure(tooManyImages);
    QList<TeamImageSource> sources;
    for (const QUrl &url : dropped) {
        // An empty URL is also invalid, so it has to be tested first to get its own message.
        if (url.isEmpty())
            throw TeamImageImport::failure(QStringLiteral("The dropped file could not be read."));
        if (!url.isValid() || !url.isLocalFile())
            throw TeamImageImport::failure(QStringLiteral("Drop PNG or JPEG files from this computer."));
        sources.append(TeamImageSource::file(url));
    }
    co_return sources;
}

// Carries the outcome out of the worker thread: either image or error is set, not both. Qt
// Concurrent hands on exceptions that do not derive from QException as QUnhandledException, so the
// original one is kept here as a pointer.
struct Prepared {
    std::optional<TeamPreparedImage> image;
    std::exception_ptr error;
};

Prepared prepareOffThread(const TeamImageSource &source) {
    Prepared result;
    try {
        result.image.emplace(TeamImageImport::prepare(source));
    } catch (...) {
        result.error = std::current_exception();
    }
    return result;
}

// Prepares one image on the background pool and throws on the awaiting side whatever prepare threw
// there, so importImages handles it like its other failures.
QCoro::Task<TeamPreparedImage> prepareImage(TeamImageSource source) {
    QFuture<Prepared> future = QtConcurrent::run(&backgroundPool(), &prepareOffThread, std::move(source));
    QCoro::Task<Prepared> preparing = inALaterTurn(std::move(future));
    Prepared prepared = co_await std::move(preparing);
    // With an error set, image is empty, so this must come before the optional is dereferenced.
    if (prepared.error)
        std::rethrow_exception(prepared.error);
    co_return std::move(*prepared.image);
}

} // namespace

QCoro::Task<void> TeamModel::importImages(QList<TeamImageSource> sources, TeamConversationTarget target) {
    return importImages(std::move(target), [sources = std::move(sources)] { return givenSources(sources); });
}

// The URLs are not checked here but when load runs inside the try of importImages, which is how a
// refused drop ends as a composer notice.
QCoro::Task<void> TeamModel::importImageProviders(QList<QUrl> dropped, TeamConversationTarget target) {
    return importImages(std::move(target),
                        [dropped = std::move(dropped)] { return droppedSources(dropped); });
}

// Imports one image at a time and stores the draft after each. If the second of three fails, the
// first is already in the draft, the third is never sent, and recoverImageDrafts then replaces the
// images with the core's list. The key stays in m_importingImages throughout, which keeps out a
// second import and removeImage for the same conversation.
QCoro::Task<void> TeamModel::importImages(TeamConversationTarget target,
                                          std::function<QCoro::Task<QList<TeamImageSource>>()> load) {
    const QPointer<TeamModel> self(this);
    const TeamConversationKey key = target.key;
    if (m_sending.contains(key) || m_importingImages.contains(key))
        co_return;
    m_importingImages.insert(key);
    m_loadedImageDrafts.insert(key);
    emit importingImagesChanged();
    // Removing a member raises this number, so a changed value after an await means the draft must
    // not be written again. A member with no entry counts as 0.
    const qint64 generation = m_imageDraftGenerations.value(key.memberID);
    const auto stillCurrent = [&] {
        return self && m_imageDraftGenerations.value(key.memberID) == generation;
    };
    // Harmless when called with the model gone or the key already taken out: the signal goes out
    // only if the key was really removed.
    const auto finish = [&] {
        if (self && m_importingImages.remove(key))
            emit importingImagesChanged();
    };
    const std::shared_ptr<CoreCalling> client = m_client;

    // Kept outside the try because co_await is not allowed in a catch handler, and the recovery
    // below has to await.
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<TeamImageSource>> loading = load();
        const QList<TeamImageSource> sources = co_await std::move(loading);
        if (!self)
            co_return;
        // Counted after loading and before any image is prepared: with a limit of 8, six in the
        // draft and three new ones make 9, and all three are refused.
        if (draft(key).images.size() + sources.size() > imagesPerMessage)
            throw TeamImageImport::failure(tooManyImages);
        if (sources.isEmpty()) {
            setComposerNotice(std::nullopt);
            finish();
            co_return;
        }
        for (const TeamImageSource &source : sources) {
            QCoro::Task<TeamPreparedImage> preparing = prepareImage(source);
            const TeamPreparedImage image = co_await std::move(preparing);
            if (!stillCurrent()) {
                finish(); // the member went away: nothing more is written
                co_return;
            }
            QCoro::Task<QByteArray> call =
                client->call(QStringLiteral("team.attachment.import"), importParams(key, image));
            const QByteArray bytes = co_await std::move(call);
            if (!stillCurrent()) {
                finish();
                co_return;
            }
            const TeamImageAttachment attachment = decodeRecord<TeamImageAttachment>(bytes);
            // Re-read: the owner may have typed while the image travelled.
            TeamDraft updated = draft(key);
            updated.images.append(attachment);
            // A listener may delete the model during this signal, hence the check before the draft
            // is stored.
            emit draftEdited(key);
            if (!self)
                co_return;
            storeDraft(key, std::move(updated));
        }
        setComposerNotice(std::nullopt);
        finish();
        co_return;
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    // A failed call does not tell whether the core kept the image, so its list is read again
    // before the owner sees the message.
    co_await recoverImageDrafts(key, generation);
    if (stillCurrent())
        noticeFor(target, *failure, true);
    finish();
}

// The image leaves the draft once the core has confirmed the removal. A failure leads to
// recoverImageDrafts, as it does for an import.
QCoro::Task<void> TeamModel::removeImage(TeamImageAttachment attachment, TeamConversationTarget target) {
    const QPointer<TeamModel> self(this);
    const TeamConversationKey key = target.key;
    if (m_sending.contains(key) || m_importingImages.contains(key))
        co_return;
    m_importingImages.insert(key);
    emit importingImagesChanged();
    const qint64 generation = m_imageDraftGenerations.value(key.memberID);
    const std::shared_ptr<CoreCalling> client = m_client;

    QCoro::Task<std::optional<QString>> call =
        callForFailure(client, QStringLiteral("team.attachment.remove"), removeParams(key, attachment.id));
    const std::optional<QString> failure = co_await std::move(call);
    if (!self)
        co_return;
    if (failure) {
        co_await recoverImageDrafts(key, generation);
        if (!self)
            co_return;
        if (m_imageDraftGenerations.value(key.memberID) == generation)
            noticeFor(target, *failure, true);
    } else if (m_imageDraftGenerations.value(key.memberID) == generation) {
        // Read after the await and filtered by id, so text typed in the meantime survives.
        TeamDraft updated = draft(key);
        updated.images.removeIf([&](const TeamImageAttachment &image) { return image.id == attachment.id; });
        storeDraft(key, std::move(updated));
    }
    if (m_importingImages.remove(key))
        emit importingImagesChanged();
}

// Replaces the images of the draft and leaves its text alone. Errors stay silent because the
// caller already has a failure to report. The generation comes from before the caller's operation,
// so a member removed at any point since then does not get a draft back.
QCoro::Task<void> TeamModel::recoverImageDrafts(TeamConversationKey key, qint64 generation) {
    const QPointer<TeamModel> self(this);
    const std::shared_ptr<CoreCalling> client = m_client;
    std::optional<TeamState> state;
    try {
        QCoro::Task<QByteArray> call = client->call(QStringLiteral("team.state"), conversationParams(key));
        const QByteArray bytes = co_await std::move(call);
        state.emplace(decodeRecord<TeamState>(bytes));
    } catch (const std::exception &) {
        // The next load of the conversation takes its images from the core instead.
        if (self)
            m_loadedImageDrafts.remove(key);
        co_return;
    }
    if (!self || m_imageDraftGenerations.value(key.memberID) != generation)
        co_return;
    TeamDraft updated = draft(key);
    // A state without draftAttachments means no images, so the draft's list is emptied.
    updated.images = state->draftAttachments.value_or(QList<TeamImageAttachment>());
    storeDraft(key, std::move(updated));
}

void TeamModel::noticeFor(const TeamConversationTarget &target, const QString &message, bool isError) {
    setComposerNotice(TeamComposerNotice{QUuid::createUuid(), target, message, isError});
}

} // namespace kelm
