// The member sheet's model and thinking-effort section without its widgets: the catalogue, the two pickers'
// rows, the one status line and the rule that resets an effort the newly chosen model does not offer.
#pragma once

#include "model/team_account_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kelm {

struct TeamPickerRow {
    QString label;
    QString value;

    bool operator==(const TeamPickerRow &) const = default;
};

struct TeamModelSection {
    enum class Tone { Secondary, Warning };
    struct Status {
        QString text;
        Tone tone = Tone::Secondary;
        bool retry = false; // "Retry loading models" follows the text
    };

    QList<TeamCodexModel> models;
    QString selectedModel;
    QString selectedEffort;
    bool loadingModels = true;
    std::optional<QString> catalogueError;
    std::optional<QString> effortNotice;

    TeamModelSelection selection() const { return TeamModelSelection{models, selectedModel}; }
    // A saved effort the loaded catalogue does not offer for the model blocks saving; a failed load never
    // does.
    bool unsupportedEffort() const;
    QList<TeamPickerRow> modelRows() const;
    QList<TeamPickerRow> effortRows() const;
    Status status() const;

    void chooseModel(const QString &model);
    void chooseEffort(const QString &effort);

    // The end of a load: the decoded catalogue, or the failure's description (the models stay as they were).
    void loaded(QList<TeamCodexModel> catalogue);
    void failed(const QString &description);

    // The "team.models" reply: a reply that is not an object, or one without "models", is an empty
    // catalogue. Throws CoreError for bytes that are not JSON, and DecodeError naming the bad record's path.
    static QList<TeamCodexModel> decodeCatalogue(const QByteArray &reply);
};

} // namespace kelm
