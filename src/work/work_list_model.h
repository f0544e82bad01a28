// The rows of the Work list and of each board lane in one flat model: headers, queued sessions and runs,
// replaced as a whole on every rebuild but signalled as the removals, moves and insertions that turn the
// old rows into the new ones, so that views keep their place.
#pragma once

#include "model/queued_work_item.h"
#include "model/work_entry_content.h"
#include "model/work_item.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kelm {

struct WorkListRow {
    enum class Kind : quint8 {
        QueuedHeader,     // "Queued sessions"
        Queued,           // a queued session
        GroupHeader,      // a project group's collapsible header
        ProjectHeader,    // a project's name and number of tasks
        CollectionHeader, // a collection's name, number of tasks and attention count
        Run,              // a task run
        Spacer,           // the room below a list of sections
        Empty,            // a board lane's "No tasks"
    };

    Kind kind = Kind::Run;
    QString key;   // the row's identity from one rebuild to the next
    QString title; // a header's name
    qsizetype count = 0;
    qsizetype attention = 0; // collection headers
    bool compact = false;    // headers: the denser spacing
    bool collapsed = false;  // group headers
    bool board = false;      // entries: the board's card form
    QString bucketID;        // group headers
    std::shared_ptr<const WorkItem> run;
    std::shared_ptr<const QueuedWorkItem> queued;
    bool showContext = false;       // runs: the project and collection line
    bool collectionContext = false; // board runs without project names: the collection alone

    // Runs and queued sessions: what the entry shows.
    WorkEntryContent content() const;
    // The count texts of the headers: "1 task", "5 tasks"; "1 needs attention", "3 need attention".
    static QString taskCountText(qsizetype count);
    static QString attentionText(qsizetype count);
};

class WorkListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // int
        KeyRole,                     // QString
        RowRole,                     // WorkListRow
        FlagsRole,                   // int: compactFlag | boardFlag
    };
    static constexpr int compactFlag = 1;
    static constexpr int boardFlag = 2;

    explicit WorkListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const WorkListRow &row(int index) const { return *m_rows.at(std::size_t(index)); }
    int indexOfKey(const QString &key) const;

    // Takes the new rows; a repeated key gets a suffix. Returns true when the change was signalled as a
    // reset because it was too scattered to signal piece by piece.
    bool setRows(QList<WorkListRow> rows);

private:
    using RowPointer = std::shared_ptr<const WorkListRow>;

    // Shared so that moving rows about while signalling moves pointers only.
    std::vector<RowPointer> m_rows;
    QHash<QString, std::size_t> m_index; // row by key, one up
};

} // namespace kelm

Q_DECLARE_METATYPE(kelm::WorkListRow)
