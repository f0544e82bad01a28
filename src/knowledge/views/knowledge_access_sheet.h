// The sheet that renames a knowledge space and sets, member by member, no access, read only, or read
// and write. The choices stay local until "Save access" sends the name and every grant at once.
#pragma once

#include "knowledge/knowledge_model.h"
#include "model/knowledge_records.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kelm {

class InlineError;
class KnowledgeModel;

class KnowledgeAccessSheet : public QDialog {
    Q_OBJECT
public:
    KnowledgeAccessSheet(KnowledgeModel &model, KnowledgeSpace space, QWidget *parent = nullptr);

    // The choice for a member: "none", "read" or "write"; without one, what the core grants by default
    // ("write" for a member of the project whose library this is).
    QString access(const QString &memberID) const;
    void setAccess(const QString &memberID, const QString &access);
    // What "Save access" sends: every choice but "none", and "none" for a member whose default access
    // it takes away; members the catalogue no longer lists included, by member id.
    QList<KnowledgeGrant> grants() const;

    bool saving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *saveButton() const { return m_save; }
    // The picker of a listed member, or null.
    QComboBox *picker(const QString &memberID) const;
    // The section titles as shown, in order.
    QStringList sectionTitles() const;

    void reject() override;
    void save();

private:
    QString defaultAccess(const QString &memberID) const;
    QCoro::Task<void> runSave(QString name, QList<KnowledgeGrant> grants);
    void rebuildSections();
    void sync();

    QPointer<KnowledgeModel> m_model;
    KnowledgeSpace m_space;
    QHash<QString, QString> m_access;
    QLineEdit *m_name;
    QWidget *m_sectionsHost;
    QVBoxLayout *m_sections;
    QHash<QString, QComboBox *> m_pickers;
    QStringList m_titles;
    InlineError *m_errorLine;
    QPushButton *m_cancel;
    QPushButton *m_save;
    std::optional<QString> m_error;
    bool m_saving = false;
};

} // namespace kelm
