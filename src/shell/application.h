// The application object: for the life of the process it owns the one core client, the one AppModel and
// the update controller, shows the main window (created again after it was closed) and the licence
// window, runs the start task, and quits through the delegate.
#pragma once

#include "core/development_context.h"
#include "platform/launch_activation.h"
#include "shell/app_delegate.h"
#include "shell/quit_plan.h"
#include "state/app_model.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace kelm {

class DesktopCoreCalling;
class MainWindow;
class UpdateController;
class UpdateDialog;

class CorvantaKelmApp : public QObject {
    Q_OBJECT
public:
    // The application passes a new CoreClient, its default settings, the bundle's Info.json and the
    // development context; tests pass their own.
    CorvantaKelmApp(std::shared_ptr<DesktopCoreCalling> client, AppModelSettings settings,
                    QJsonObject bundleInfo, DevelopmentContext context, QObject *parent = nullptr);
    ~CorvantaKelmApp() override;

    AppModel &model() const { return *m_model; }
    AppDelegate &delegate() { return m_delegate; }
    UpdateController &updates() const { return *m_updates; }
    // What the open sheets hold is kept at quit and offered again when they open again.
    MainWindow *mainWindow() const;
    QWidget *licenceWindow() const;
    // The quit's first step on its way out: the windows go, and with them the sheets.
    void closeWindows();

    // Brings the main window to the front, creating a new one when it was closed.
    void presentMainWindow() { presentMainWindowForLaunch({}); }
    // The same for a later launch that handed over: its activation raises the window and ends its startup.
    void presentMainWindowForLaunch(const LaunchActivation &launch);
    void openLicences();
    // Runs each time a main window's content comes on screen; does its work only while loading.
    QCoro::Task<void> startTask();

    static constexpr QSize kLicenceWindowSize{900, 640};

signals:
    // Quitting may go on: the model is stopped, the event loop should end.
    void quitApproved();

private:
    DevelopmentContext m_context;
    std::unique_ptr<UpdateController> m_updates;
    std::unique_ptr<AppModel> m_model;
    AppDelegate m_delegate;
    QPointer<MainWindow> m_mainWindow;
    QPointer<QWidget> m_licences;
    QPointer<UpdateDialog> m_updateDialog;
};

// The way out once the event loop has ended, in the order of `plan`: the windows close; the core ends,
// killed once its bound has passed; `kelm` goes, resuming the work that waits on what it owned; then the
// loop runs on until every detached task has ended (a refresh still waiting for the core when quitting,
// whose reply fails as the core ends) or the detached work's bound has passed. Those still running are
// named on standard error and returned.
QStringList endApplication(std::unique_ptr<CorvantaKelmApp> kelm, const QuitPlan &plan);
// The same with the plan's usual bounds but `detachedWork`.
QStringList endApplication(std::unique_ptr<CorvantaKelmApp> kelm, std::chrono::milliseconds detachedWork);

// What one run of the application is made of once the application object (QApplication) exists.
struct ApplicationRun {
    QString instanceName;    // the single-instance socket (SingleInstance::serverName)
    LaunchActivation launch; // this launch's, read before QApplication took it
    std::function<std::unique_ptr<CorvantaKelmApp>()> makeApp; // called once this copy is the running one
    QuitPlan plan;                                             // the bounds of every phase of its quit
};

// Claims the single instance (or hands over to the running copy and returns 0), shows the main window
// and runs the event loop until the application quits; then ends as endApplication() says, no longer
// answering later launches meanwhile. Returns the exit status.
int runApplicationLoop(const ApplicationRun &run);

// runApplicationLoop(), then the end of the work left on the thread pools, as the program runs it once its
// application object exists: work still running past that end's bound ends the process there, naming the
// pools it was left on. Returns the exit status for the toolkit's end.
int runApplicationThroughItsEnd(const ApplicationRun &run);

// Runs the application's event loop until it quits; returns the exit status.
int runApplication(int argc, char **argv);

} // namespace kelm
