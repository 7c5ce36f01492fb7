// A Host that records what run control shows, for tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "acquisition/host.h"

namespace movanta::testing {

// Every Host call is stored in a public field so tests can assert on what run control showed.
// question answers with the default it is given, so dialogs never block.
class RecordingHost : public acquisition::Host {
public:
    // Notices are also kept in order, since the panel map keeps only the latest text for each
    // panel.
    void setPanel(int panel, const std::string& text) override {
        panels[panel] = text;
        if (panel == acquisition::kPanelNotice) notices.push_back(text);
    }
    void setWindowCaption(const std::string& c) override { caption = c; }
    // Setting the log text replaces the whole log with one line; appendLog adds to it.
    void setLogText(const std::string& text) override { log = {text}; }
    void appendLog(const std::string& line) override { log.push_back(line); }
    // The caption is stored in front of the text, as "caption: text".
    void message(const std::string& text, const std::string& cap) override { messages.push_back(cap + ": " + text); }
    // The caption is ignored; returning defaultAnswer follows the default path the code under test
    // chose.
    bool question(const std::string& text, const std::string&, bool defaultAnswer) override {
        questions.push_back(text);
        return defaultAnswer;
    }
    void setItemCaption(std::string_view item, const std::string& c) override { captions[std::string(item)] = c; }
    void setItemHint(std::string_view item, const std::string& h) override { hints[std::string(item)] = h; }
    void setItemChecked(std::string_view item, bool v) override { checked[std::string(item)] = v; }
    void setItemVisible(std::string_view item, bool v) override { visible[std::string(item)] = v; }
    void setItemEnabled(std::string_view item, bool v) override { enabled[std::string(item)] = v; }
    // Timers are keyed by id; stopTimer erases the entry, so timers.count(id) tells whether a
    // timer is still running.
    void startTimer(acquisition::TimerId id, int periodMs) override { timers[static_cast<int>(id)] = periodMs; }
    void stopTimer(acquisition::TimerId id) override { timers.erase(static_cast<int>(id)); }
    void watchNotify(int fd) override { watchedFd = fd; }
    void repaint() override { ++repaints; }
    void runStopped(const acquisition::RunSummary& s) override { summaries.push_back(s); }
    void quit() override { ++quits; }

    // Returns true if any log line contains the needle as a substring.
    bool logContains(const std::string& needle) const {
        for (const auto& l : log)
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }

    std::map<int, std::string> panels;
    std::vector<std::string> notices;
    std::string caption;
    std::vector<std::string> log;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::map<std::string, std::string> captions, hints;
    std::map<std::string, bool> checked, visible, enabled;
    std::map<int, int> timers;
    // Stays −1 until watchNotify is called.
    int watchedFd = -1;
    int repaints = 0;
    int quits = 0;
    std::vector<acquisition::RunSummary> summaries;
};

}  // namespace movanta::testing
