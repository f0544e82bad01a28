/*
 * Draws one Mermaid diagram in a web view that is as tall as the page reports. The constructor
 * installs the scripts once, and setDiagram() loads a new page whenever the source or the theme
 * changes. The page draws the diagram and posts its height, or an error, over the web channel to
 * receive(), which sets the widget's height and remembers it by source for all views. A missing
 * renderer and a stopped render process end in setError() just as the page's own errors do.
 */
#include "team/conversation/mermaid_web_view.h"

#include "platform/bundle_paths.h"
#include "ui/markdown/own_document_page.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWheelEvent>

#include <cmath>

namespace kelm {

namespace {

const QString unavailable =
    QStringLiteral("The bundled diagram renderer is unavailable. Rebuild the app to restore diagrams.");

// The page posts its reports the way it would to a native message handler; this object is that
// handler's end of the web channel.
class DiagramChannel : public QObject {
    Q_OBJECT
public:
    explicit DiagramChannel(MermaidWebView *view)
        : QObject(view)
        , m_view(view) {}
    // Has to be invokable, since the page's script calls it by name over the web channel.
    Q_INVOKABLE void post(const QVariant &body) {
        if (m_view)
            m_view->receive(body);
    }

private:
    QPointer<MermaidWebView> m_view;
};

// Gives the page `window.webkit.messageHandlers.diagram.postMessage`, queueing reports until the
// channel is up. The same for every diagram, so read once.
const QString &channelShim() {
    // splice(0) empties the queue as it hands it over, so each waiting report is posted once and
    // in order; later ones go straight to the handler.
    static const QString shim = withWebChannel(QStringLiteral(R"(
(function () {
  const queue = [];
  let handler = null;
  window.webkit = {messageHandlers: {diagram: {postMessage: (body) => {
    if (handler) handler.post(body); else queue.push(body);
  }}}};
  new QWebChannel(qt.webChannelTransport, (channel) => {
    handler = channel.objects.diagram;
    queue.splice(0).forEach((body) => handler.post(body));
  });
})();
)"));
    return shim;
}

// The renderer is a few megabytes; every diagram on screen shares one read of it.
std::optional<QString> readRenderer(const QUrl &url) {
    static QUrl cachedUrl;
    static std::optional<QString> cached;
    // At the start cachedUrl is empty and would equal an empty url, so the text must be there too.
    // Failed reads are not kept, and the next view tries again.
    if (url == cachedUrl && cached)
        return cached;
    if (url.isEmpty() || !url.isLocalFile())
        return std::nullopt;
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(file.readAll());
    // A file that is not valid UTF-8 counts as unavailable instead of being run with replaced
    // characters.
    if (decoder.hasError())
        return std::nullopt;
    cachedUrl = url;
    cached = std::move(text);
    return cached;
}

// Drawn heights outlive the views, which come and go with the transcript rows that hold them.
class DiagramHeights {
public:
    static constexpr qsizetype limit = 2000;

    std::optional<int> find(const QString &source) const {
        const auto found = m_heights.constFind(source);
        return found == m_heights.cend() ? std::nullopt : std::optional<int>(*found);
    }
    // At the limit a new source clears the whole table: the 2001st source becomes the only entry.
    // A known source just gets its new height.
    void insert(const QString &source, int height) {
        if (m_heights.size() >= limit && !m_heights.contains(source))
            m_heights.clear();
        m_heights.insert(source, height);
    }

private:
    QHash<QString, int> m_heights;
};

DiagramHeights &diagramHeights() {
    static DiagramHeights heights;
    return heights;
}

// Runs once the document is parsed, when the page's inline script has already defined
// window.renderDiagram.
QWebEngineScript documentEndScript(const QString &name, const QString &source) {
    return mainFrameScript(name, source, QWebEngineScript::DocumentReady);
}

} // namespace

MermaidWebView::MermaidWebView(QWidget *parent, std::optional<QUrl> renderer)
    : QWebEngineView(parent)
    , m_profile(offTheRecordProfile(this)) {
    // Only the page's own HTML loads; links inside a diagram and anything a script tries go nowhere.
    auto *page = new OwnDocumentPage(m_profile, this);
    page->setBackgroundColor(Qt::transparent);
    auto *channel = new QWebChannel(page);
    // The name must match channel.objects.diagram in the shim.
    channel->registerObject(QStringLiteral("diagram"), new DiagramChannel(this));
    page->setWebChannel(channel);

    const std::optional<QString> script = readRenderer(renderer.value_or(rendererUrl()));
    if (script) {
        // The last script depends on the other two: renderDiagram() needs the mermaid object of
        // the renderer and the message handler of the channel. They stay with the page and run
        // again for each document it loads.
        page->scripts().insert(documentEndScript(QStringLiteral("channel"), channelShim()));
        page->scripts().insert(documentEndScript(QStringLiteral("renderer"), *script));
        page->scripts().insert(
            documentEndScript(QStringLiteral("render"), QStringLiteral("window.renderDiagram()")));
    } else {
        // Put off to the event loop, since nobody can be connected to errorChanged during
        // construction; dropped if the view is gone by then.
        QTimer::singleShot(0, this, [this] { setError(unavailable); });
    }
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        setError(QStringLiteral("The diagram renderer stopped. Its source is available below."));
    });
    setPage(page);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAccessibleName(QStringLiteral("Mermaid diagram"));
    setFixedHeight(m_height);
    // The page draws into a child made with it or as it loads: each is watched, for the wheel.
    installEventFilter(this);
    // Children that exist already get the filter here, later ones through ChildAdded in
    // eventFilter().
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->installEventFilter(this);
}

bool MermaidWebView::eventFilter(QObject *watched, QEvent *event) {
    // Watched children report their own new children here too, so widgets deeper down are covered
    // as well.
    if (event->type() == QEvent::ChildAdded)
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
    if (event->type() == QEvent::Wheel && watched != this) {
        // A diagram is drawn whole, at the height it reports, so its page never scrolls: the wheel scrolls
        // the document or transcript around it.
        for (QWidget *at = parentWidget(); at; at = at->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(at)) {
                const auto *wheel = static_cast<QWheelEvent *>(event);
                const QPointF global = wheel->globalPosition();
                // Built anew because the position must be in the viewport's coordinates; the
                // global position, deltas and phase are passed on unchanged.
                QWheelEvent passed(area->viewport()->mapFromGlobal(global), global, wheel->pixelDelta(),
                                   wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                                   wheel->inverted());
                QCoreApplication::sendEvent(area->viewport(), &passed);
                // Only the nearest scroll area gets the wheel, and the page does not see it.
                // Without such an area the event takes its usual way below.
                return true;
            }
    }
    return QWebEngineView::eventFilter(watched, event);
}

MermaidWebView::~MermaidWebView() {
    // The page must go before the profile it was made with.
    QWebEnginePage *current = page();
    setPage(nullptr);
    if (current) {
        current->triggerAction(QWebEnginePage::Stop);
        delete current;
    }
}

// Gives an empty URL when the file is not found, which readRenderer() turns into no script and the
// constructor into an error.
QUrl MermaidWebView::rendererUrl() {
    const QString path =
        BundlePaths::current().resourceFile(QStringLiteral("DiagramResources"), QStringLiteral("mermaid.js"));
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QString MermaidWebView::html(const QString &source, bool dark) {
    // A JSON string is also a valid script literal, so quotes, backslashes and line breaks arrive
    // escaped. The source a"b becomes ["a\"b"], and without the brackets "a\"b".
    QString encoded = QString::fromUtf8(QJsonDocument(QJsonArray{source}).toJson(QJsonDocument::Compact));
    encoded = encoded.mid(1, encoded.size() - 2); // the one string of the array
    encoded.replace(QLatin1Char('<'), QLatin1String("\\u003c"));
    // Mermaid calls its light theme default, while CSS wants light, hence two names.
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("default");
    const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    QString page;
    page += QStringLiteral(
        "<!doctype html><html><head><meta name=\"viewport\" content=\"width=device-width\">\n");
    // Nothing is fetched from outside: scripts and styles must be inline, images and fonts must be
    // data URLs.
    page += QStringLiteral(
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src "
        "'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; font-src data:; "
        "connect-src 'none'; frame-src 'none'\">\n");
    page += QStringLiteral("<style>:root{color-scheme:") + scheme +
            QStringLiteral(
                "}body{margin:0;background:transparent;font:14px system-ui;overflow:auto}#diagram{width:"
                "100%;text-align:center}svg{max-width:100%;height:auto}</style></head>\n");
    page += QStringLiteral("<body><div id=\"diagram\" aria-label=\"Diagram\"></div><script>\n");
    // Only defined here; the script named render calls it once the library is in.
    page += QStringLiteral("window.renderDiagram = async () => {\n");
    page += QStringLiteral("  try {\n");
    page += QStringLiteral("    mermaid.initialize({startOnLoad:false,securityLevel:'strict',theme:'") +
            theme + QStringLiteral("',maxTextSize:50000,maxEdges:500});\n");
    page += QStringLiteral("    const result = await mermaid.render('kelmDiagram', ") + encoded +
            QStringLiteral(");\n");
    page += QStringLiteral("    document.getElementById('diagram').innerHTML = result.svg;\n");
    // Measures the diagram's own element, so the height is that of the content and not of the view
    // around it.
    page +=
        QStringLiteral("    const report = () => "
                       "window.webkit.messageHandlers.diagram.postMessage({height:document.getElementById('"
                       "diagram').scrollHeight});\n");
    // Reports once now and again when the size changes, as when a narrower view scales the drawing
    // down.
    page += QStringLiteral(
        "    new ResizeObserver(report).observe(document.getElementById('diagram')); report();\n");
    page += QStringLiteral("  } catch (_) {\n");
    // Clears the page so that no half-drawn diagram stays beside the error.
    page += QStringLiteral("    document.body.textContent = '';\n");
    page += QStringLiteral(
        "    window.webkit.messageHandlers.diagram.postMessage({error:'The diagram could not be "
        "rendered. Review or copy its Mermaid source below.'});\n");
    page += QStringLiteral("  }\n");
    page += QStringLiteral("};\n");
    page += QStringLiteral("</script></body></html>");
    return page;
}

void MermaidWebView::setDiagram(const QString &source, bool dark) {
    // The theme is part of the key: switching between dark and light loads the page again, the
    // same source and theme do not.
    const QString key = (dark ? QStringLiteral("true:") : QStringLiteral("false:")) + source;
    if (key == m_identity)
        return;
    m_identity = key;
    // A change of theme alone keeps the present height. For a new source a height known from an
    // earlier drawing is set before the page loads, so the surroundings need not move when the
    // report comes.
    if (m_source != source) {
        m_source = source;
        if (const std::optional<int> known = diagramHeights().find(source))
            setDiagramHeight(*known);
    }
    // Must come before setHtml(), as the page accepts only its own document. The cast holds
    // because the constructor sets a page of this type.
    static_cast<OwnDocumentPage *>(page())->expectOwnLoad();
    page()->setHtml(html(source, dark));
    emit pageRequested();
}

// Accepts a map with an error text or a height and ignores any other body.
void MermaidWebView::receive(const QVariant &body) {
    if (body.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap report = body.toMap();
    const QVariant error = report.value(QStringLiteral("error"));
    // There is no return here: a report with an error alone has no height and ends at the check
    // below, which leaves the error standing.
    if (error.typeId() == QMetaType::QString)
        setError(error.toString());
    const QVariant height = report.value(QStringLiteral("height"));
    bool numeric = false;
    const double value = height.toDouble(&numeric);
    if (!height.isValid() || height.typeId() == QMetaType::QString || !numeric || !std::isfinite(value))
        return;
    // A usable height means the diagram was drawn, so an earlier error no longer applies.
    setError(std::nullopt);
    // A reported 200 becomes 208, 20 is raised to 80 and 2000 cut to 900. Clamping comes before
    // the cast, so a huge value cannot overflow the int.
    const int clamped = static_cast<int>(std::clamp(value + 8.0, 80.0, 900.0));
    if (m_source)
        diagramHeights().insert(*m_source, clamped);
    setDiagramHeight(clamped);
}

void MermaidWebView::setDiagramHeight(int height) {
    // A new height may resize the page, whose observer then reports again; the same value stops
    // here and the exchange ends.
    if (height == m_height)
        return;
    m_height = height;
    setFixedHeight(m_height);
    emit diagramHeightChanged(m_height);
}

// Layouts get the drawn height in place of the web view's own.
QSize MermaidWebView::sizeHint() const {
    return {QWebEngineView::sizeHint().width(), m_height};
}

// An empty optional clears the error. The signal goes out only on a real change, so repeated
// height reports do not trigger it.
void MermaidWebView::setError(std::optional<QString> error) {
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

} // namespace kelm

#include "mermaid_web_view.moc"
