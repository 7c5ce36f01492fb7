/*
 * Host for a recorder with no window. Status notices, log lines, question prompts and run
 * summaries are printed to the output stream, and messages go to the error stream. Questions
 * return their default answer. Timers and descriptor watches are forwarded to ControllerBridge,
 * whose controller does the actual work. Elapsed-time updates are throttled to at most one line
 * per second.
 */
#include "app/headless_host.h"

#include <QCoreApplication>

#include "app/controller_bridge.h"
#include "base/ole_date.h"

namespace movanta::app {

namespace {

/// Texts use CR LF inside lines; a terminal log wants plain line feeds.
std::string plainLines(const std::string& text) {
    // For example, "\n\r\nA\r\nB\rC" becomes "A\nB\nC". CR LF keeps only the LF, a lone CR becomes
    // LF, and leading LFs are dropped.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i] == '\r' ? '\n' : text[i];
    }
    while (!out.empty() && out.front() == '\n') out.erase(0, 1);
    return out;
}

}  // namespace

// Flushes after each line, so a redirected log is up to date even if the program ends abruptly.
void HeadlessHost::print(std::FILE* f, const std::string& text) {
    std::fputs(text.c_str(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

void HeadlessHost::setPanel(int panel, const std::string& text) {
    // Panels other than notice and elapsed time are not printed.
    if (panel == acquisition::kPanelNotice) {
        print(m_out, "[状态] " + text);
    } else if (panel == acquisition::kPanelElapsed && text != "累计采样时间") {
        // The elapsed time changes with every block; once a second is enough for a log.
        const double now = base::oleNow();
        // oleNow counts days, so multiplying by 86400 gives seconds. For example, a new text 0.4 s
        // after the last print is skipped. The zero start lets the first change through.
        if (text != m_lastElapsed && (now - m_lastElapsedPrint) * 86400.0 >= 1.0) {
            m_lastElapsed = text;
            m_lastElapsedPrint = now;
            print(m_out, "[累计采样时间] " + text);
        }
    }
}

void HeadlessHost::appendLog(const std::string& line) { print(m_out, plainLines(line)); }

void HeadlessHost::message(const std::string& text, const std::string& caption) {
    print(m_err, "[" + caption + "] " + plainLines(text));
}

bool HeadlessHost::question(const std::string& text, const std::string& caption, bool defaultAnswer) {
    // The printed line records which answer was assumed.
    print(m_out, "[" + caption + "] " + plainLines(text) + (defaultAnswer ? " → 是" : " → 否"));
    return defaultAnswer;
}

void HeadlessHost::startTimer(acquisition::TimerId id, int periodMs) { m_bridge.startTimer(id, periodMs); }
void HeadlessHost::stopTimer(acquisition::TimerId id) { m_bridge.stopTimer(id); }
void HeadlessHost::watchNotify(int fd) { m_bridge.watchNotify(fd); }

void HeadlessHost::runStopped(const acquisition::RunSummary& s) {
    print(m_out, "运行结束: 处理块数=" + std::to_string(s.processedBlocks) + ", 总块数=" +
                     std::to_string(s.totalBlocks) + ", 累计采样时间=" + s.elapsed);
}

// Quits only when a Qt application object exists.
void HeadlessHost::quit() {
    if (QCoreApplication::instance()) QCoreApplication::quit();
}

}  // namespace movanta::app
