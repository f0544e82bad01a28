// The sidebar's scrolling list: sections of rows, one of which is selected. The selection mirrors the
// navigation value: choosing a row asks for its tag, and the row whose tag equals the current value is
// drawn selected.
#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <optional>

class QVBoxLayout;

namespace kelm {

class SidebarRow;

class SidebarList : public QScrollArea {
    Q_OBJECT
public:
    explicit SidebarList(QWidget *parent = nullptr);

    // Removes every section; rows are deleted later so that a row may clear the list from its own handler.
    void clear();
    // Adds a block (a section with its header and rows); rows inside are found and wired automatically.
    void addBlock(QWidget *block);

    void setSelectedTag(const std::optional<QString> &tag);
    std::optional<QString> selectedTag() const { return m_selectedTag; }
    QList<SidebarRow *> rows() const;
    SidebarRow *rowForTag(const QString &tag) const;

signals:
    void tagChosen(const QString &tag);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void wire(SidebarRow *row);
    void applySelection(bool reveal);

    QWidget *m_content;
    QVBoxLayout *m_layout;
    QList<QPointer<QWidget>> m_blocks;
    std::optional<QString> m_selectedTag;
};

} // namespace kelm
