// One of the sidebar's three collection sections ("collections", "roadmap", "work"): a header, in Work
// the two overview shortcuts with their attention counts, and a row per visible collection that can be
// chosen, dragged to reorder and dropped on.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

class QMimeData;

namespace kelm {

class AppModel;
class NativeOrderRow;
struct Collection;
struct SidebarDrag;

class CollectionSidebarSection : public QWidget {
    Q_OBJECT
public:
    CollectionSidebarSection(AppModel &model, const QString &section, QWidget *parent = nullptr);

    QString section() const { return m_section; }

    // What a drag carries, read from its data.
    static SidebarDrag readDrag(const QMimeData *mime);

signals:
    void rowDragStarted();
    void rowDragFinished();

private:
    QWidget *makeHeader();
    QWidget *makeOverviewRow(int overview);
    NativeOrderRow *makeCollectionRow(const Collection &collection);
    void fillShortcutMenu(class QMenu &menu);

    QPointer<AppModel> m_model;
    QString m_section;
    QDateTime m_now;
};

// The orange count of runs that need the owner; nothing below 1.
QWidget *makeAttentionCount(int count, QWidget *parent = nullptr);

} // namespace kelm
