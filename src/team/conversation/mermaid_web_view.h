// One diagram drawn by the bundled renderer script inside an embedded web page. The page reports the
// drawn height or an error back through a channel object; it may load nothing from outside.
#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>

#include <optional>

class QWebEngineProfile;

namespace kelm {

class MermaidWebView : public QWebEngineView {
    Q_OBJECT
public:
    static constexpr int initialHeight = 180;

    // `renderer` defaults to the bundled script; an empty or unreadable one shows the unavailable error.
    explicit MermaidWebView(QWidget *parent = nullptr, std::optional<QUrl> renderer = std::nullopt);
    ~MermaidWebView() override;

    // The bundled renderer script, or an empty URL when the bundle lacks it.
    static QUrl rendererUrl();
    // The page for one diagram. The source travels as a JSON string whose "<" are escaped, so no text
    // can close the script element.
    static QString html(const QString &source, bool dark);

    // Loads the page only when the appearance or the source changed. A source drawn before starts at
    // the height it was drawn at, so a row built again does not grow while the page draws.
    void setDiagram(const QString &source, bool dark);

    int diagramHeight() const { return m_height; }
    std::optional<QString> error() const { return m_error; }

    // A report from the page: {height: number} or {error: text}. Anything else changes nothing.
    void receive(const QVariant &body);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void diagramHeightChanged(int height);
    void errorChanged();
    // Every page load that was started, for tests that count reloads.
    void pageRequested();

private:
    void setError(std::optional<QString> error);
    void setDiagramHeight(int height);

    QWebEngineProfile *m_profile = nullptr;
    QString m_identity;
    std::optional<QString> m_source;
    int m_height = initialHeight;
    std::optional<QString> m_error;
};

} // namespace kelm
