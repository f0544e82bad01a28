#include "shell/application.h"

#include "platform/log_areas.h"

#include "core/core_client.h"
#include "dictation/team_dictation.h"
#include "dictation/views/dictation_web_page.h"
#include "platform/background_pool.h"
#include "platform/bundle_paths.h"
#include "platform/defaults.h"
#include "platform/detached_task.h"
#include "platform/icons.h"
#include "platform/web_content.h"
#include "services/licenses/open_source_licenses_view.h"
#include "services/update_controller.h"
#include "services/views/update_dialog.h"
#include "shell/application_rules.h"
#include "shell/kelm_application.h"
#include "shell/main_window.h"
#include "shell/main_window_frame.h"
#include "shell/quit_clock.h"
#include "shell/single_instance.h"
#include "shell/termination_signal.h"
#include "team/model/team_model.h"
#include "ui/sheets/sheet_drafts.h"
#include "ui/sheets/sheet_size.h"
#include "ui/sheets/window_on_screen.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSessionManager>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace kelm {

CorvantaKelmApp::CorvantaKelmApp(std::shared_ptr<DesktopCoreCalling> client, AppModelSettings settings,
                                 QJsonObject bundleInfo, DevelopmentContext context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_updates(std::make_unique<UpdateController>(bundleInfo))
    , m_model(std::make_unique<AppModel>(std::move(client), nullptr, std::move(settings))) {
    // First of all: nothing on the way out that closes a sheet drops what was typed into it.
    connect(&m_delegate, &AppDelegate::quitApproved, this, [] {
        if (SheetDrafts *drafts = SheetDrafts::installed())
            drafts->holdAll();
    });
    // An update waiting to be installed takes the bundle's place on the way out, before the loop ends.
    connect(&m_delegate, &AppDelegate::quitApproved, this, [this] {
        if (m_updates->installPending())
            m_updates->install();
    });
    connect(&m_delegate, &AppDelegate::quitApproved, this, &CorvantaKelmApp::quitApproved);
    connect(m_updates.get(), &UpdateController::installRequested, &m_delegate, &AppDelegate::requestQuit);
    m_model->team().dictation().setPageFactory([]() -> DictationPage * { return new DictationWebPage; });
    // Every window of the application shows it, wherever the desktop draws a window's icon.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setWindowIcon(Icons::application());
}

CorvantaKelmApp::~CorvantaKelmApp() {
    closeWindows();
}

void CorvantaKelmApp::closeWindows() {
    if (!m_licences && !m_mainWindow)
        return;
    delete m_licences;
    delete m_mainWindow;
    QuitClock::process().mark("closing the windows");
}

MainWindow *CorvantaKelmApp::mainWindow() const {
    return m_mainWindow;
}

QWidget *CorvantaKelmApp::licenceWindow() const {
    return m_licences;
}

void CorvantaKelmApp::presentMainWindowForLaunch(const LaunchActivation &launch) {
    if (m_mainWindow) {
        presentForLaunch(m_mainWindow, launch);
        return;
    }
    MenuActions actions;
    actions.quit = [this] { m_delegate.requestQuit(); };
    actions.openLicenses = [this] { openLicences(); };
    actions.checkForUpdates = [this] {
        if (!m_updateDialog) {
            m_updateDialog = new UpdateDialog(*m_updates, m_mainWindow);
            m_updateDialog->setAttribute(Qt::WA_DeleteOnClose);
        }
        m_updateDialog->show();
        m_updateDialog->raise();
        m_updateDialog->check();
    };
    auto *window = new MainWindow(*m_model, m_updates->isConfigured(), std::move(actions));
    window->setAttribute(Qt::WA_DeleteOnClose);
    keepMainWindowFrame(*window, m_model->defaults());
    m_mainWindow = window;
    // A quit that waits says so, and on what.
    window->setQuitStatus(m_delegate.waiting());
    connect(&m_delegate, &AppDelegate::waitingChanged, window,
            [this, window] { window->setQuitStatus(m_delegate.waiting()); });
    connect(window, &MainWindow::contentShown, this, [this] {
        // From the first appearance on, the model can bring a main window back.
        connect(m_model.get(), &AppModel::presentMainWindow, this, &CorvantaKelmApp::presentMainWindow,
                Qt::UniqueConnection);
        detach(startTask(), "The start task");
    });
    presentForLaunch(window, launch);
}

void CorvantaKelmApp::openLicences() {
    if (!m_licences) {
        auto *window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("licenses"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Open Source Licenses"));
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new OpenSourceLicensesView(window));
        window->resize(kLicenceWindowSize.boundedTo(ui::roomOnScreen(*window)));
        ui::fitToScreenOnceFramed(*window);
        m_licences = window;
    }
    m_licences->show();
    m_licences->raise();
    m_licences->activateWindow();
}

QCoro::Task<void> CorvantaKelmApp::startTask() {
    if (!m_model->loading())
        co_return;
    const QPointer<CorvantaKelmApp> self(this);
    m_delegate.setModel(m_model.get());
    m_delegate.handleTermination();
    co_await m_model->start();
    if (!self)
        co_return;
    m_model->team().dictation().prewarmMedia();
}

namespace {

// The session is ending: what can be kept is kept, and the logout is refused only for what cannot be. The
// application goes on until the session's end quits it, as every quit does; quitting here would end it
// though another program refused the logout.
void commitData(CorvantaKelmApp &kelm, QSessionManager &manager) {
    if (!kelm.delegate().keepForSessionEnd() && manager.allowsInteraction())
        manager.cancel();
}

} // namespace

QStringList endApplication(std::unique_ptr<CorvantaKelmApp> kelm, const QuitPlan &plan) {
    QuitClock &clock = QuitClock::process();
    kelm->closeWindows();
    // Before anything that waits on the core: what waits on it fails once it is gone, and nothing the
    // application leaves running holds the workspace's folder after its end.
    kelm->model().client().end(plan.coreEnd);
    clock.mark("the core's end");
    kelm.reset();
    clock.mark("freeing the model");
    const QStringList running = finishDetachedTasks(plan.detachedWork);
    clock.mark("detached work");
    if (!running.isEmpty())
        qCWarning(logQuit, "quit with work still waiting: %s",
                  qPrintable(running.join(QStringLiteral(", "))));
    return running;
}

QStringList endApplication(std::unique_ptr<CorvantaKelmApp> kelm, std::chrono::milliseconds detachedWork) {
    QuitPlan plan;
    plan.detachedWork = detachedWork;
    return endApplication(std::move(kelm), plan);
}

int runApplicationLoop(const ApplicationRun &run) {
    SingleInstance instance(run.instanceName);
    if (!instance.claim(run.launch))
        return 0; // the running copy raises its window and ends this launch's startup
    // Defaults reach the disk a moment after each change; what is pending when the application is gone
    // (it is declared after this) is written before the process ends.
    const auto flushDefaults = qScopeGuard([] { Defaults::standard().flush(); });

    std::unique_ptr<CorvantaKelmApp> owned = run.makeApp();
    CorvantaKelmApp &kelm = *owned;
    kelm.delegate().setDecisionBound(run.plan.decision);
    // The loop ends without asking the windows to close: a sheet that would ask about its unsaved text
    // must not hold the quit up (its text is kept as a draft by now), and the windows go with `kelm`.
    QObject::connect(
        &kelm, &CorvantaKelmApp::quitApproved, QCoreApplication::instance(),
        [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    QObject::connect(&instance, &SingleInstance::activationRequested, &kelm,
                     &CorvantaKelmApp::presentMainWindowForLaunch);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QObject::connect(gui, &QGuiApplication::commitDataRequest, &kelm,
                         [&kelm](QSessionManager &manager) { commitData(kelm, manager); });
    }
    // A quit the platform forces past the delegate still stops the model and the core.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &kelm, [&kelm] {
        QuitClock::process().start();
        QuitClock::process().decided(); // a quit forced past the delegate decided nothing
        if (!kelm.delegate().finished())
            kelm.model().stop();
    });

    // The first window is this launch's: it carries the launch's startup id and asks for the focus at its
    // time.
    kelm.presentMainWindowForLaunch(run.launch);
    const int status = QCoreApplication::exec();
    QuitClock::process().mark("the event loop's last turn");
    // There is no window left to bring back: a launch from now on waits for this copy to end.
    instance.stopListening();
    endApplication(std::move(owned), run.plan);
    return status;
}

int runApplicationThroughItsEnd(const ApplicationRun &run) {
    const int status = runApplicationLoop(run);
    TerminationSignal::endWithoutTheLoop();

    // While the application object lives: a job laying out text uses its fonts. Rows nobody will see are
    // skipped, so this takes moments; a job that still runs past the bound (parsing a megabyte's reply, say)
    // is left to the end of the process, which then skips the toolkit's end that job would use, rather than
    // waited for.
    const QStringList left = finishBackgroundWork(run.plan.backgroundWork);
    QuitClock &clock = QuitClock::process();
    if (!left.isEmpty()) {
        qCWarning(logQuit, "quit with background work still running: %s",
                  qPrintable(left.join(QStringLiteral(", "))));
        clock.endProcess(status, "background work");
    }
    clock.mark("background work");
    return status;
}

int runApplication(int argc, char **argv) {
    prepareWebContent();
    ApplicationRun run;
    run.launch = LaunchActivation::fromEnvironment(); // before Qt takes it
    QuitClock &clock = QuitClock::process();
    // Once every phase had its bound, whatever is left cannot end by itself.
    clock.endProcessAfter(run.plan.watchdog());
    int status = 0;
    {
        KelmApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Corvanta Kelm"));
        QApplication::setOrganizationDomain(QStringLiteral("corvanta.app"));
        QApplication::setDesktopFileName(QStringLiteral("app.corvanta.kelm"));
        // Closing the last window leaves the application running; a later launch brings the window back.
        QApplication::setQuitOnLastWindowClosed(false);
        // Before the first window: an object keeps the accessibility reading it was first given.
        installApplicationRules();

        const DevelopmentContext context = DevelopmentContext::current();
        run.instanceName = SingleInstance::serverName(context.workspaceSuffix(QStringLiteral("normal")));
        run.makeApp = [&context, &run] {
            // The context is resolved once here; the client and the model take it rather than reading it
            // again.
            CoreClientOptions options;
            options.developmentContext = context;
            options.timeouts.exit = run.plan.coreEnd;
            auto client =
                std::make_shared<CoreClient>(std::nullopt, std::nullopt, std::nullopt, std::move(options));
            AppModelSettings settings;
            settings.workspace = context.workspaceSuffix(QStringLiteral("normal"));
            return std::make_unique<CorvantaKelmApp>(std::move(client), std::move(settings),
                                                     BundlePaths::current().info(), context);
        };
        status = runApplicationThroughItsEnd(run);
    }
    // The application object took the web engine and the display connection with it.
    clock.endProcess(status, "the toolkit's end");
}

} // namespace kelm
