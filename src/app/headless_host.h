// The host of a recorder without a screen: the event log and the status-bar
// notices go to standard output, messages to standard error, and questions
// take their default answer — so that an unattended station leaves a
// readable log.
#pragma once

#include <cstdio>
#include <string>

#include "acquisition/host.h"

namespace movanta::app {

class ControllerBridge;

class HeadlessHost : public acquisition::Host {
public:
    HeadlessHost(ControllerBridge& bridge, std::FILE* out = stdout, std::FILE* err = stderr)
        : m_bridge(bridge), m_out(out), m_err(err) {}

    void setPanel(int panel, const std::string& text) override;
    void setWindowCaption(const std::string&) override {}
    void setLogText(const std::string& text) override { appendLog(text); }
    void appendLog(const std::string& line) override;
    void message(const std::string& text, const std::string& caption) override;
    bool question(const std::string& text, const std::string& caption, bool defaultAnswer) override;
    void setItemCaption(std::string_view, const std::string&) override {}
    void setItemHint(std::string_view, const std::string&) override {}
    void setItemChecked(std::string_view, bool) override {}
    void setItemVisible(std::string_view, bool) override {}
    void setItemEnabled(std::string_view, bool) override {}
    void startTimer(acquisition::TimerId id, int periodMs) override;
    void stopTimer(acquisition::TimerId id) override;
    void watchNotify(int fd) override;
    void repaint() override {}
    void runStopped(const acquisition::RunSummary& s) override;
    void quit() override;

private:
    void print(std::FILE* f, const std::string& text);

    ControllerBridge& m_bridge;
    std::FILE* m_out;
    std::FILE* m_err;
    std::string m_lastElapsed;
    double m_lastElapsedPrint = 0.0;
};

}  // namespace movanta::app
