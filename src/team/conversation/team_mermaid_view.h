// A "mermaid" code block as a card: title row with source toggle and copy, the drawn diagram, its
// error, and the source panel whenever the diagram cannot be shown.
#pragma once

#include "ui/markdown/team_link_actions.h"

#include <QFrame>
#include <QUrl>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace kelm {

class MermaidWebView;
class TeamCodeCopyButton;

class TeamMermaidView : public QFrame {
    Q_OBJECT
public:
    // Longer sources are not drawn at all; that is decided again whenever the source changes.
    static constexpr qsizetype maximumSourceLength = 50000;

    explicit TeamMermaidView(const QString &source, QWidget *parent = nullptr,
                             std::optional<QUrl> renderer = std::nullopt);

    void setSource(const QString &source);
    QString source() const { return m_source; }

    // Lets the Markdown views of `actions` draw their "mermaid" blocks as these cards.
    static void drawDiagrams(TeamLinkActions &actions);
    // Lets every Markdown view of the application draw them, while `owner` lasts.
    static void drawDiagramsInApplication(QObject *owner);

    MermaidWebView *webView() const { return m_web; }
    bool sourceShown() const;
    QString errorText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool dark() const;
    void refresh();

    QString m_source;
    std::optional<QUrl> m_renderer;
    bool m_showSource = false;
    MermaidWebView *m_web = nullptr;
    QPushButton *m_toggle = nullptr;
    TeamCodeCopyButton *m_copy = nullptr;
    QLabel *m_tooLarge = nullptr;
    QLabel *m_error = nullptr;
    QScrollArea *m_sourcePanel = nullptr;
    QLabel *m_sourceText = nullptr;
};

} // namespace kelm
