// The read-only view of one release build: header, included and planned tasks, build details and links,
// internal notes and the record's correction history. Shared by the releases screen and the task
// release links, so it takes the core and the link opener from its host.
#pragma once

#include "model/release_build.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kelm {

class CoreCalling;
class InlineError;

// What a release view needs from the application: the core and a way to open a "kelm://" link.
struct ReleaseServices {
    CoreCalling *client = nullptr;
    std::function<void(const QString &link)> openLink;
};

// A titled section on a rounded card.
class ReleaseCard : public QFrame {
    Q_OBJECT
public:
    ReleaseCard(const QString &title, const QString &symbol, QWidget *parent = nullptr);
    QVBoxLayout *content() const { return m_content; }
    QString title() const { return m_title; }

private:
    QString m_title;
    QVBoxLayout *m_content;
};

class ReleaseDetails : public QWidget {
    Q_OBJECT
public:
    ReleaseDetails(ReleaseServices services, ReleaseBuild build, QWidget *parent = nullptr);

    // A new value from the host; the history loads again when the id or the revision changed.
    void setBuild(ReleaseBuild build);
    const ReleaseBuild &build() const { return m_build; }

    const QList<ReleaseRevision> &history() const { return m_history; }
    const std::optional<QString> &historyError() const { return m_historyError; }
    bool showHistory() const;
    void setShowHistory(bool open);
    // The titles of the cards shown, top to bottom ("Included tasks (2)", ...).
    QStringList cardTitles() const;

    // "1.2 (45)": the version and its build number.
    static QString versionLabel(const ReleaseBuild &build);
    // "Planned change", "From baseline" or "Changed in this build".
    static QString inclusionLabel(const ReleaseTaskLink &task);

signals:
    void historyLoaded();

private:
    void rebuild();
    QWidget *makeHeader();
    ReleaseCard *makeTaskCard(const QList<ReleaseTaskLink> &tasks, const QString &title,
                              const QString &symbol);
    ReleaseCard *makeEvidenceCard();
    QWidget *makeHistorySection();
    void showHistoryContent();
    void startHistoryLoad();
    QCoro::Task<void> loadHistory(quint64 generation);
    QString historyKey() const;

    ReleaseServices m_services;
    ReleaseBuild m_build;
    QString m_loadedKey;
    quint64 m_generation = 0;
    QList<ReleaseRevision> m_history;
    std::optional<QString> m_historyError;
    bool m_showHistory = false;

    QScrollArea *m_scroll;
    QWidget *m_column = nullptr;
    QList<ReleaseCard *> m_cards;
    QToolButton *m_historyToggle = nullptr;
    QWidget *m_historyBody = nullptr;
};

} // namespace kelm
