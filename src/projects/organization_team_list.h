// The organization dashboard's list of painted rows. A member row holds up to three controls: the row
// itself (which opens the member), its "Needs input" button and its conversations menu. Of the current row
// one control has the keyboard: Tab and Shift+Tab walk the row's controls before they leave the list, the
// Left and Right arrows walk them within it, and Return or Space press the one that has it. Assistive
// technologies meet each control as an object of its own (organization_team_accessible.h).
#pragma once

#include "projects/organization_team_delegate.h"

#include <QListView>

namespace kelm {

class OrganizationTeamModel;

class OrganizationTeamList : public QListView {
    Q_OBJECT
public:
    using Part = OrganizationTeamDelegate::Part;

    explicit OrganizationTeamList(OrganizationTeamModel &rows, QWidget *parent = nullptr);

    OrganizationTeamModel &rows() const { return *m_rows; }

    // The controls of a row, in the order Tab reaches them: the row itself (Main), then the buttons it
    // shows. Only a member row has buttons.
    QList<Part> parts(int row) const;
    // The current row's control that has the keyboard; Main while the row itself has it.
    Part keyboardPart() const { return m_part; }
    void setKeyboardPart(Part part);
    // Where that control of the row is drawn, in viewport coordinates; empty when the row does not show it.
    QRect partRect(int row, Part part) const;
    // Acts as a click on that control of the row does.
    void press(int row, Part part);

signals:
    void pressed(int row, OrganizationTeamDelegate::Part part);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    // Falls back to the row itself once the current row no longer shows the control that had the keyboard.
    void keepPartShown();
    bool stepPart(bool forward);

    OrganizationTeamModel *m_rows;
    Part m_part = Part::Main;
};

} // namespace kelm
