// The sheet that edits one outline entry: its inspector, 560 by 560 points, for as long as the entry is a
// live entry of the projected outline. Escape closes it like "Close", keeping the draft.
#pragma once

#include <QDialog>
#include <QString>

namespace kelm {

class AppModel;
class EntryInspector;

class EntryDetailSheet : public QDialog {
    Q_OBJECT
public:
    EntryDetailSheet(AppModel &model, QString entryID, QWidget *parent = nullptr);

    const QString &entryID() const { return m_entryID; }
    EntryInspector *inspector() const { return m_inspector; }

    void reject() override;

private:
    QString m_entryID;
    EntryInspector *m_inspector;
};

} // namespace kelm
