// The milestones sheet of a collection: every milestone at any depth of its outline, by target day, each
// with the progress of the tasks beneath it, and a search that finds any entry of the collection to plan.
#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace kelm {

class AppModel;
class EntryPlanningView;

class MilestonesView : public QDialog {
    Q_OBJECT
public:
    // At most this many entries are offered for a search.
    static constexpr int maximumMatches = 30;

    MilestonesView(AppModel &model, Collection collection, QWidget *parent = nullptr);

    // The titles of the milestone cards shown, in order.
    QStringList cardTitles() const;
    QLineEdit *filterField() const { return m_filter; }
    QListWidget *matches() const { return m_matches; }
    QPushButton *doneButton() const { return m_done; }
    EntryPlanningView *planningSheet() const;

    // Opens the planning sheet for the entry with that id.
    void edit(const QString &entryID);

private:
    void rebuild();
    void refilter();
    QWidget *card(const Entry &milestone, const QList<Entry> &entries);

    QPointer<AppModel> m_model;
    Collection m_collection;
    QWidget *m_cards;
    QVBoxLayout *m_cardLayout;
    QLineEdit *m_filter;
    QListWidget *m_matches;
    QPushButton *m_done;
    QPointer<EntryPlanningView> m_planning;
    QByteArray m_signature; // what the cards show; they are rebuilt only when it changes
    QList<Entry> m_entries; // the live, accepted entries of the collection
};

} // namespace kelm
