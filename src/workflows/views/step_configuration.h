// The settings of the selected step: title, group, instructions, approval and output fields. Every edit
// goes straight into the editor's draft; nothing is sent from here.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace kelm {

class WorkflowEditor;
struct StepDraft;
struct WorkflowField;

// The card of one output field of a step, bound to the field at `index` of the step's fields.
class OutputFieldCard : public QFrame {
    Q_OBJECT
public:
    OutputFieldCard(WorkflowEditor &editor, QString stepID, qsizetype index, QWidget *parent = nullptr);

    QLineEdit *labelField() const { return m_label; }
    QComboBox *typePicker() const { return m_type; }
    QLineEdit *choicesField() const { return m_choices; }
    QCheckBox *requiredToggle() const { return m_required; }
    QToolButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const WorkflowField *field() const;
    void editField(const std::function<void(WorkflowField &)> &change);
    // Shows what follows the type: the choices (re-joined) for a selection, and the toggle's title.
    void showType();

    WorkflowEditor &m_editor;
    QString m_stepID;
    qsizetype m_index;
    QLineEdit *m_label;
    QComboBox *m_type;
    QToolButton *m_remove;
    QLineEdit *m_choices;
    QCheckBox *m_required;
};

class StepConfiguration : public QWidget {
    Q_OBJECT
public:
    StepConfiguration(WorkflowEditor &editor, QString stepID, QWidget *parent = nullptr);

    const QString &stepID() const { return m_stepID; }
    QLineEdit *titleField() const { return m_title; }
    QComboBox *groupPicker() const { return m_group; }
    QPlainTextEdit *instructionsField() const { return m_instructions; }
    QCheckBox *approvalToggle() const { return m_approval; }
    QToolButton *addOutputButton() const { return m_addOutput; }
    QList<OutputFieldCard *> cards() const { return m_cards; }

private:
    const StepDraft *step() const;
    void fillGroups();
    void rebuildCards();
    void updateAddOutput();

    WorkflowEditor &m_editor;
    QString m_stepID;
    QLineEdit *m_title;
    QComboBox *m_group;
    QPlainTextEdit *m_instructions;
    QCheckBox *m_approval;
    QToolButton *m_addOutput;
    QVBoxLayout *m_cardsLayout;
    QList<OutputFieldCard *> m_cards;
};

} // namespace kelm
