// What a person typed into a sheet or dialog outlives the sheet going away unsaved, kept in the draft store
// as it is typed, so that a quit, a logout, a signal or a crash finds it already written.
//
// Every dialog with a field to type into says what it edits, before it first shows: declare() names a kind,
// the thing's id (for a new thing, what it is made in: its project, its space) and, where the thing has
// one, the saved revision the fields opened with; or keepsNothing() says the sheet keeps no draft (its text
// lives elsewhere, or is not worth a draft). A draft is offered only to a sheet declared for the same kind
// and id. Where the thing has a newer revision than the draft started from, the sheet shows what is saved
// and offers the draft beside it ("Your unsaved text from before"), never as an edit over it.
//
// Each field is kept under its own name (its object name, else its accessible name), so that a field that
// shows while the sheet is open (a card that arrives with data) is kept from the moment it shows, and a
// text comes back into the field of its name wherever the field now stands. A sheet with a model of what
// it edits keeps that model instead of its fields (keepModel()).
//
// Only what the person edits is kept: text the program puts into a field (before or after the sheet
// shows, or saved in place) is not. Fields for secrets, read-only fields, the editors inside spin and
// combo boxes, and fields marked neverKeep() (a confirmation typed to allow a deletion, a filter, a
// search) are never kept. A sheet that ends by the person's doing (saved, cancelled) drops its draft; one
// that goes with the application or its window, or that the application closes (heldByTheApplication()),
// keeps it.
#pragma once

#include "platform/sees_every_object.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QPushButton;
class QWidget;

namespace kelm {

class DraftStore;

struct DraftTarget {
    QString kind; // what the sheet edits: "release", "collection", "conversation title", ...
    QString id;   // the thing's id, or for a new thing the id of what it is made in
    std::optional<qint64> revision = std::nullopt; // the saved revision the fields opened with
    // The fields start from nothing saved (a new thing, a message): there is no revision to name.
    bool startsEmpty = false;

    // A sheet that makes a new thing in `madeIn`, or writes something not kept as a revision.
    static DraftTarget fresh(const QString &kind, const QString &madeIn) {
        return DraftTarget{kind, madeIn, std::nullopt, true};
    }
    // A sheet that edits the saved thing `id`, opened at `revision`.
    static DraftTarget saved(const QString &kind, const QString &id, qint64 revision) {
        return DraftTarget{kind, id, revision, false};
    }
};

// What a sheet with a model of what it edits keeps in place of its fields: the person's edits of the model,
// none while it holds what was loaded, and the way back into it.
struct DraftModel {
    std::function<std::optional<QJsonObject>()> edits;
    std::function<void(const QJsonObject &)> restore;
};

class SheetDrafts : public QObject {
    Q_OBJECT
public:
    // The one keeper of every dialog of the application, put in by installApplicationRules().
    static void install();
    static SheetDrafts *installed();

    // Drafts go to the store attached last and still attached (an application model attaches its own, as
    // its run starts).
    static void attach(std::shared_ptr<DraftStore> store);
    static void detach(const DraftStore *store);
    static DraftStore *store();
    static constexpr const char *kind = "sheet";

    static void declare(QDialog &dialog, const DraftTarget &target);
    static void keepsNothing(QDialog &dialog);
    // The dialog keeps `model` and none of its fields; modelChanged() says the model changed.
    static void keepModel(QDialog &dialog, DraftModel model);
    static void modelChanged(QDialog &dialog);
    // The application closes the dialog (it is no longer wanted where it showed): its draft stays.
    static void heldByTheApplication(QDialog &dialog);
    // A field whose text is never kept: a confirmation, a filter, a search.
    static void neverKeep(QWidget &field);
    // What the fields hold now was saved where they are (the sheet stays open): none of it is typed any more.
    static void savedInPlace(QDialog &dialog);

    static std::optional<DraftTarget> target(const QDialog &dialog);
    // Whether the dialog said what it edits, or that it keeps nothing.
    static bool declared(const QDialog &dialog);
    // The fields a dialog's draft is kept for, in order.
    static QList<QWidget *> fields(const QDialog &dialog);
    // Every field a person can type into, kept or not.
    static QList<QWidget *> editableFields(const QDialog &dialog);
    // The name a field's text is kept under: its object name, else its accessible name.
    static QString fieldName(const QWidget &field);
    // The store's id of the draft of `target`.
    static QString draftID(const DraftTarget &target);

    // The application is ending: from now on a dialog closing drops nothing.
    void holdAll();

    // The button that offers an older draft beside the saved text; null when none is offered.
    static QPushButton *offeredDraft(const QDialog &dialog);

protected:
    KELM_SEES_EVERY_OBJECT bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SheetDrafts(QObject *parent = nullptr);

    struct Open {
        QPointer<QDialog> dialog;
        DraftTarget target;
        QJsonObject opened;    // what each field held, by name, when it showed
        QJsonObject waiting;   // restored texts, by name, of fields not shown yet
        bool wrote = false;    // a draft of this opening is in the store
        bool restored = false; // the fields were filled from a kept draft
        bool held = false;     // its window went: it ends without dropping anything
        qsizetype restoredLength = 0;
    };

    void opened(QDialog *dialog);
    void adopt(Open &open, QWidget *field);
    void judgeLater(const QDialog *dialog);
    void edited(const QDialog *dialog);
    void ended(const QDialog *dialog, int result);
    void restoreInto(Open &open, const QJsonObject &draft);
    void offerBeside(Open &open, const QJsonObject &draft);
    bool askBeforeDropping(QDialog *dialog);
    bool wouldAsk(const QDialog *dialog) const;
    void judgeNow();

    QHash<const QDialog *, Open> m_open;
    QSet<const QDialog *> m_judging; // an edit waits to be judged
    std::vector<std::shared_ptr<DraftStore>> m_stores;
    bool m_holding = false;
};

} // namespace kelm
