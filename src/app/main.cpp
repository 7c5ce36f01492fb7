// movanta: the networked waveform recorder.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <semaphore.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include "extproc/ui/extproc_windows.h"
#include "acquisition/card_driver.h"
#include "acquisition/ui/device_windows.h"
#include "analysis/ui/analysis_windows.h"
#include "analysis/ui/form_fft.h"
#include "acquisition/command_line.h"
#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "acquisition/fault_stage.h"
#include "acquisition/recorder_stages.h"
#include "app/auto_print.h"
#include "app/controller_bridge.h"
#include "app/form_main.h"
#include "app/headless_host.h"
#include "app/open_at_start.h"
#include "automation/fault_recorder_service.h"
#include "base/dynlib.h"
#include "base/instance_lock.h"
#include "config/ui/config_windows.h"
#include "acquisition/stage_chain.h"
#include "display/ui/aux_windows.h"
#include "display/ui/form_composite.h"
#include "display/ui/form_second_disp.h"
#include "display/ui/form_xy_display.h"
#include "display/ui/waveform_view.h"
#include "display/view_model.h"
#include "net/ui/form_client.h"
#include "net/ui/form_remote_control.h"
#include "net/ui/form_server.h"
#include "net/ui/network_service.h"
#include "recording/history.h"
#include "recording/ui/form_sel_algorithm.h"
#include "recording/ui/recording_windows.h"

using namespace movanta;
using acquisition::CommandLine;
using acquisition::ProgramState;

namespace {

int g_signalPipe[2] = {-1, -1};
sem_t g_signalSeen;
std::atomic<int> g_signals{0};
/// The program is closing (a signal was taken, the exit command runs, the
/// main loop has ended): a signal then needs no forcing.
std::atomic<bool> g_closing{false};
/// How long the main loop may take to pick up a signal before the program
/// ends without it.
constexpr auto kQuitGrace = std::chrono::milliseconds(900);

void onSignal(int sig) {
    // A second signal ends the program at once.
    if (g_signals.fetch_add(1) > 0) ::_exit(128 + sig);
    // The handler may run on any thread, between a failed call and the
    // reading of its errno.
    const int savedErrno = errno;
    const char c = static_cast<char>(sig);
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
    ::sem_post(&g_signalSeen);
    errno = savedErrno;
}

/// SIGINT and SIGTERM close the program like the exit command: the signal is
/// turned into an event on the main loop, which then quits normally (a run
/// is stopped, records are written, the settings saved). When the main loop
/// is busy with something else and does not take the signal within a
/// second, the program ends without it, so that a signal always ends the
/// program; a program that is already closing is left to finish.
void installSignalHandlers(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    if (::sem_init(&g_signalSeen, 0, 0) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
        g_closing = true;
        app.quit();
    });
    std::thread([] {
        while (::sem_wait(&g_signalSeen) != 0) {}
        const auto until = std::chrono::steady_clock::now() + kQuitGrace;
        while (!g_closing && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!g_closing) {
            static const char kText[] = "movanta: busy, ending without saving\n";
            [[maybe_unused]] auto n = ::write(2, kText, sizeof kText - 1);
            ::_exit(1);
        }
    }).detach();
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

std::string programPath() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("movanta") : exe.string();
}

/// The automation server: on the session bus when there is one; without,
/// the program runs on and says so once in its log.
void startAutomation(automation::FaultRecorderService& service, acquisition::RunController& controller,
                     const CommandLine& cl, const std::vector<std::string>& args) {
    controller.addAfterIntake([&service] { service.blockIntake(); });
    QString error;
    if (!service.registerOnBus(cl.automation, error)) {
        controller.addStartUpNote("\r\n自动化接口不可用: " + error.toStdString());
        return;
    }
    // Started by hand: register, so that clients can start the program, unless
    // a registration exists. Only -REGSERVER replaces one: an ordinary start
    // (with a temporary --settings-dir, say) must not redirect activation.
    if (!cl.automation && !cl.embedding) {
        std::string why;
        const QString name = automation::busName(cl.instance);
        std::error_code ec;
        if (!std::filesystem::exists(automation::activationFilePath(name), ec) &&
            !automation::writeActivationFile(name, programPath(), automation::activationArguments(args), why))
            controller.addStartUpNote("\r\n自动化接口未注册: " + why);
    }
}

std::string currentDirectory() {
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    return dir.empty() ? std::string("./") : dir + "/";
}

int runHeadless(int argc, char** argv, ProgramState& state, acquisition::CardDriver& driver,
                const recording::HistoryTexts& texts, const std::vector<std::string>& args) {
    // Automatic printing draws pages, which takes a GUI application: an
    // offscreen one, without windows or a display.
    const bool autoPrint = state.configuration().recorder.AutoPrint != 0;
    if (autoPrint && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> appOwner(autoPrint ? new QGuiApplication(argc, argv)
                                                         : new QCoreApplication(argc, argv));
    QCoreApplication& app = *appOwner;
    installSignalHandlers(app);
    app::ControllerBridge bridge;
    app::HeadlessHost host(bridge);
    acquisition::RunController controller(host, state, driver);
    acquisition::RecorderStages stages(state.configuration(), host, state.instance().variant);
    stages.applyCommandLine(state.commandLine(), state.programDir());
    acquisition::FaultStage& triggers = stages.fault();
    triggers.setTestCondition(texts.expText);
    triggers.setWarningHandler([&controller](const std::string& text) { controller.postWarning(text); });
    controller.setStages(stages.stages());
    if (autoPrint) app::printFaultRecords(triggers, state, host);
    bridge.setController(&controller);
    netui::NetworkService net(host, state, static_cast<uint16_t>(state.commandLine().stationPort),
                              static_cast<uint16_t>(state.commandLine().controlPort));
    net.setController(&controller);
    controller.setNetwork(&net);
    automation::FaultRecorderService service(state, controller, net,
                                             driver.capacity(state.instance()).maxSwitch);
    startAutomation(service, controller, state.commandLine(), args);
    controller.create();
    net.openControlListener();
    const int rc = app.exec();
    g_closing = true;
    if (!controller.close()) {
        std::fprintf(stderr, "movanta: the settings could not be saved\n");
        return rc == 0 ? 1 : rc;
    }
    return rc;
}

int runWindowed(int argc, char** argv, ProgramState& state, acquisition::CardDriver& driver,
                const recording::HistoryTexts& texts, const std::vector<std::string>& args) {
    QApplication app(argc, argv);
    QApplication::setFont(app::TFormMain::appFont());
    installSignalHandlers(app);
    app::ControllerBridge bridge;
    app::TFormMain form(state, bridge);
    acquisition::RunController controller(form, state, driver);
    acquisition::RecorderStages stages(state.configuration(), form, state.instance().variant);
    stages.applyCommandLine(state.commandLine(), state.programDir());
    acquisition::FaultStage& triggers = stages.fault();
    triggers.setTestCondition(texts.expText);
    triggers.setWarningHandler([&controller](const std::string& text) { controller.postWarning(text); });
    // The auxiliary windows, made with the main window and hidden; the
    // composite panel takes its per-block step before fault recording.
    display::TFormComposite compositeWindow(form, &form);
    display::CompositeStage compositeStage(compositeWindow, state.configuration());
    acquisition::StageChain allStages({&compositeStage, stages.stages()});
    controller.setStages(&allStages);
    display::AuxWindows auxWindows;
    auxWindows.add(&compositeWindow);
    display::registerCompositeCommand(compositeWindow, form.commands());
    display::TFormXYDisplay xyWindow(form, &form);
    auxWindows.add(&xyWindow, [&xyWindow] { return xyWindow.settings().IdAutoView != 0; });
    display::registerXYCommand(xyWindow, form.commands());
    xyWindow.follow(form.waveformView());
    display::TFormSecondDisp secondWindow(form, &form);
    auxWindows.add(&secondWindow, [&secondWindow] { return secondWindow.settings().IdAutoView != 0; });
    display::attachSecondDisp(secondWindow, form.commands(), *form.waveformView(), controller);
    QObject::connect(&form, &app::TFormMain::housekeepingTick, &auxWindows, &display::AuxWindows::housekeepingTick);
    QObject::connect(&form, &app::TFormMain::closing, &auxWindows, &display::AuxWindows::programClosing);
    bridge.setController(&controller);
    form.setController(&controller);
    form.setFaultStage(&triggers);
    netui::NetworkService net(form, state, static_cast<uint16_t>(state.commandLine().stationPort),
                              static_cast<uint16_t>(state.commandLine().controlPort));
    net.setController(&controller);
    controller.setNetwork(&net);
    net.setAddressDialog([&form, &state](std::string& address) {
        return netui::TFormClient::askAddress(&form, state.store(), address);
    });
    // Destroyed before the state whose store they write their places to.
    netui::TFormServer serverWindow(net, state.store());
    netui::TFormRemoteControl remotePanel(state, controller, form,
                                          static_cast<uint16_t>(state.commandLine().controlPort));
    form.setCommandHandler([&net, &remotePanel](const std::string& name) {
        if (name == "menuRemoteControl") {
            remotePanel.show();
            remotePanel.raise();
            return true;
        }
        if (name == "menuAlone") net.menuAloneClick();
        else if (name == "menuServer") net.menuServerClick();
        else if (name == "menuClient") net.menuClientClick(true);
        else if (name == "menuEnableRemote") net.menuEnableRemoteClick();
        else return false;
        net.showRole();
        return true;
    });
    form.setLiveSource(app::TFormMain::ringSource(controller, triggers, state));
    // Each subsystem's windows add their menu commands.
    configui::registerConfigWindows(form, form.commands());
    recordingui::registerRecordingWindows(form, form.commands());
    analysisui::registerAnalysisWindows(form, form.commands());
    if (auto* fft = form.findChild<analysisui::TFormFFT*>())
        QObject::connect(form.waveformView(), &display::WaveformView::refreshed, fft, &analysisui::TFormFFT::mainViewDrawn);
    acquisitionui::registerDeviceWindows(form, form.commands(), driver, state,
                                         base::librarySearchFolders(state.programDir()));
    extprocui::registerExtprocWindows(form, form.commands(), base::librarySearchFolders(state.programDir()),
                                      state.commandLine().signalLibrary);
    // A mark of type 14 picks its algorithm with the algorithm picker.
    form.setAlgorithmChooser(
        [&form](int proposed) { return recordingui::TFormSelAlgorithm::pick(form, proposed, &form); });
    form.registerViewHooks();
    form.refreshCommandStates();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, [&form] { form.close(); });
    QObject::connect(&form, &app::TFormMain::closing, [] { g_closing = true; });
    automation::FaultRecorderService service(state, controller, net,
                                             driver.capacity(state.instance()).maxSwitch);
    startAutomation(service, controller, state.commandLine(), args);
    controller.create();
    net.openControlListener();
    form.show();
    const CommandLine& cl = state.commandLine();
    if (!cl.file.empty()) app::openAtStart(form, controller, cl.file, cl.importTo);
    return app.exec();
}

/// A display for the windows: X11 or Wayland, unless Qt is told to draw
/// elsewhere (offscreen, a framebuffer).
bool displayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string p = platform ? platform : "";
    if (!p.empty() && p.rfind("xcb", 0) != 0 && p.rfind("wayland", 0) != 0) return true;
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

/// Says that another program holds the settings key; in a window when
/// there is a display.
void reportHeldKey(int argc, char** argv, bool headless, const std::string& text) {
    std::fprintf(stderr, "movanta: %s\n", text.c_str());
    if (headless || !displayAvailable()) return;
    QApplication app(argc, argv);
    QApplication::setFont(app::TFormMain::appFont());
    QMessageBox::warning(nullptr, QStringLiteral("本程序已在运行"),
                         QStringLiteral("另一个本程序实例正在使用同一组设置，本实例不能启动。\n\n") +
                             QString::fromStdString(text));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine cl = acquisition::parseCommandLine(args);
    // Nothing is read or written before the command line is accepted.
    if (!cl.errors.empty()) {
        for (const auto& e : cl.errors) std::fprintf(stderr, "movanta: %s\n", e.c_str());
        std::fprintf(stderr, "\n%s", acquisition::usageText().c_str());
        return 2;
    }
    if (cl.help) {
        std::fputs(acquisition::usageText().c_str(), stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("movanta %s (%s)\n", acquisition::kProgramVersion, acquisition::kStartUpText);
        return 0;
    }

    if (cl.regServer || cl.unregServer) {
        std::string why;
        const QString name = automation::busName(cl.instance);
        const bool ok = cl.regServer
                            ? automation::writeActivationFile(name, programPath(), automation::activationArguments(args), why)
                            : automation::removeActivationFile(name, why);
        if (!ok) std::fprintf(stderr, "movanta: %s\n", why.c_str());
        return ok ? 0 : 1;
    }
    if (!cl.headless && !displayAvailable()) {
        std::fprintf(stderr,
                     "movanta: no display (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                     "Run it on a desktop, or without windows: movanta --headless [--start]\n");
        return 2;
    }

    const std::string programDir = currentDirectory();
    config::Instance inst;
    inst.number = cl.instance;
    inst.variant = cl.variant;
    inst.pidOption = cl.pidOption;
    acquisition::CardDriver driver;
    driver.load(inst, base::librarySearchFolders(programDir));
    // Without InitialDA the PID option cannot work.
    if (cl.pidOption && !driver.entries().InitialDA) cl.pidOption = false;

    ProgramState state(cl, programDir, driver.capacity(inst));
    // One program per settings key, taken before the key is read (or reset).
    base::InstanceLock lock;
    long holder = 0;
    std::string why;
    std::filesystem::path lockPath = state.store().filePath();
    lockPath.replace_extension(".lock");
    switch (lock.acquire(lockPath, holder, why)) {
    case base::InstanceLock::Result::Taken:
        break;
    case base::InstanceLock::Result::Held:
        reportHeldKey(argc, argv, cl.headless,
                      "the settings " + state.store().filePath().string() + " are in use by process " +
                          (holder > 0 ? std::to_string(holder) : std::string("(unknown)")) +
                          "; start another instance with -1 or -2, or use --settings-dir");
        driver.unload();
        return 3;
    case base::InstanceLock::Result::Failed:
        // Nowhere to keep a lock: run, as a recorder without one always did.
        std::fprintf(stderr, "movanta: warning: the settings cannot be locked (%s); "
                             "a second program on them would not be stopped\n", why.c_str());
        break;
    }
    state.load();
    // The test condition text goes into every fault record's user text.
    recording::HistoryTexts texts;
    texts.load(state.store());
    const int rc = cl.headless ? runHeadless(argc, argv, state, driver, texts, args)
                               : runWindowed(argc, argv, state, driver, texts, args);
    driver.unload();
    return rc;
}
