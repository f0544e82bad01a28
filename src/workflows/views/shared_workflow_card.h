// The shared workflow card of the steps editor: the library's picker with Link, Copy or Unlink, and
// saving the steps as a new shared workflow; and the sheet that names a new shared workflow.
#pragma once

#include "model/workflow_template.h"

#include <QDialog>
#include <QFrame>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelm {

class SharedWorkflowCard : public QFrame {
    Q_OBJECT
public:
    explicit SharedWorkflowCard(QWidget *parent = nullptr);

    // Shows the library with `selectedTemplate` chosen; `canPublish` enables "Save as new shared workflow…".
    void show(const SharedWorkflowLibrary &library, const QString &selectedTemplate, bool canPublish);

    // "Linked to …" when linked, else "Independent steps".
    QLabel *linkLabel() const { return m_link->isVisibleTo(this) ? m_link : m_independent; }
    QComboBox *picker() const { return m_picker; }
    QPushButton *linkButton() const { return m_linkButton; }
    QPushButton *copyButton() const { return m_copyButton; }
    QPushButton *unlinkButton() const { return m_unlinkButton; }
    QPushButton *publishButton() const { return m_publish; }
    QLabel *captionLabel() const { return m_caption; }

Q_SIGNALS:
    void selectedTemplateChanged(const QString &id);
    void linkRequested();
    void copyRequested();
    void unlinkRequested();
    void publishRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_linkIcon;
    QLabel *m_link;
    QLabel *m_independent;
    QComboBox *m_picker;
    QPushButton *m_linkButton;
    QPushButton *m_copyButton;
    QPushButton *m_unlinkButton;
    QLabel *m_caption;
    QPushButton *m_publish;
};

// Names a new shared workflow; "Create and link" hands the name on as typed.
class SharedWorkflowNameSheet : public QDialog {
    Q_OBJECT
public:
    explicit SharedWorkflowNameSheet(QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QPushButton *createButton() const { return m_create; }

Q_SIGNALS:
    void created(const QString &name);

private:
    QLineEdit *m_name;
    QPushButton *m_create;
};

} // namespace kelm
