// movanta: the networked waveform recorder.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QSocketNotifier>
#include <QTimer>

#include "acquisition/command_line.h"
#include "acquisition/program_state.h"
#include "app/form_main.h"

using movanta::acquisition::CommandLine;
using movanta::acquisition::ProgramState;

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

/// SIGINT and SIGTERM close the program like the exit command: the signal is
/// turned into an event on the main loop, which then quits normally.
void installSignalHandlers(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char c;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
        app.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

std::string currentDirectory() {
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    return dir.empty() ? std::string("./") : dir + "/";
}

void printLog(const std::vector<std::string>& lines) {
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int runHeadless(int argc, char** argv, ProgramState& state) {
    QCoreApplication app(argc, argv);
    installSignalHandlers(app);
    printLog(state.startUpLog());
    // Reset ends the program after its first tick, as does --quit-when-idle
    // while there is no run to wait for.
    if (state.commandLine().reset || state.commandLine().quitWhenIdle)
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int rc = app.exec();
    if (!state.saveOnExit()) std::fprintf(stderr, "movanta: the settings could not be saved\n");
    return rc;
}

int runWindowed(int argc, char** argv, ProgramState& state) {
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
    installSignalHandlers(app);
    movanta::app::TFormMain form(state);
    form.show();
    form.showStartUpLog(state.startUpLog());
    if (state.commandLine().reset || state.commandLine().quitWhenIdle)
        QTimer::singleShot(0, &form, &QWidget::close);
    QObject::connect(&app, &QApplication::aboutToQuit, &form, [&form] { form.close(); });
    const int rc = app.exec();
    if (!state.saveOnExit()) std::fprintf(stderr, "movanta: the settings could not be saved\n");
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine cl = movanta::acquisition::parseCommandLine(args);
    for (const auto& e : cl.errors) std::fprintf(stderr, "movanta: %s\n", e.c_str());
    if (!cl.errors.empty()) return 2;

    ProgramState state(cl, currentDirectory(), movanta::config::CardCapacity{});
    state.load();
    return cl.headless ? runHeadless(argc, argv, state) : runWindowed(argc, argv, state);
}
