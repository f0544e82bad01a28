// Loaded into the laid-out application by the toolkit's own plugin mechanism
// (QT_QPA_GENERIC_PLUGINS=kelmopeningprobe:FILE), so an end-to-end test learns, from inside the program as
// built, which control each window had chosen for the keyboard when it was activated. The toolkit gives an
// activated window that chose none its first control, so where the keyboard is once a window is up cannot
// tell a window that opens on a control from one that leaves it to chance; the choice made before
// activation can. It links only the toolkit, and no sanitizer, so it loads into any build of the program.
//
// FILE gets one JSON object a line: {"opened": title, ...} at a window's first activation since it showed,
// {"hidden": title} when it hides.
#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace {

QString describe(QWidget *widget) {
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('(') +
           (node ? node->text(QAccessible::Name) : QString()) + QLatin1Char(')');
}

// As Tab reaches it: a control of the window itself, shown, enabled and taking focus from Tab.
bool takesTab(const QWidget *control, const QWidget *window) {
    return control->window() == window && control->isVisibleTo(window) && control->isEnabled() &&
           (control->focusPolicy() & Qt::TabFocus);
}

class OpeningProbe : public QObject {
public:
    explicit OpeningProbe(const QString &path)
        : m_file(path) {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            qWarning("opening probe: cannot write %s", qPrintable(path));
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::ShowToParent && type != QEvent::WindowActivate && type != QEvent::Hide) ||
            !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            return false;
        if (type == QEvent::ShowToParent) {
            m_shown.insert(window);
        } else if (type == QEvent::Hide) {
            if (!event->spontaneous() && m_opened.remove(window))
                write({{"hidden", window->windowTitle()}});
            m_shown.remove(window);
        } else if (m_shown.remove(window)) {
            // Sent to the window before the toolkit hands the keyboard to anything in it.
            m_opened.insert(window);
            QWidget *chosen = window->focusWidget();
            write({{"opened", window->windowTitle()},
                   {"class", QString::fromLatin1(window->metaObject()->className())},
                   {"main", qobject_cast<QMainWindow *>(window) != nullptr},
                   {"chosen", chosen ? QJsonValue(describe(chosen)) : QJsonValue()},
                   {"takesTab", chosen && takesTab(chosen, window)}});
        }
        return false;
    }

private:
    void write(const QJsonObject &line) {
        m_file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }

    QFile m_file;
    QSet<const QObject *> m_shown;
    QSet<const QObject *> m_opened;
};

} // namespace

class OpeningProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "opening_probe.json")

public:
    // The application owns what this returns and deletes it as it ends.
    QObject *create(const QString &key, const QString &path) override {
        if (key.compare(QLatin1String("kelmopeningprobe"), Qt::CaseInsensitive) != 0 || path.isEmpty())
            return nullptr;
        return new OpeningProbe(path);
    }
};

#include "opening_probe.moc"
