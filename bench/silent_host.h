// A window that shows nothing: what the benchmarks give run control and the
// network roles, whose calls into the window are not what they measure.
#pragma once

#include <string>
#include <string_view>

#include "acquisition/host.h"

namespace movanta::bench {

class SilentHost : public acquisition::Host {
public:
    void setPanel(int, const std::string&) override {}
    void setWindowCaption(const std::string&) override {}
    void setLogText(const std::string&) override {}
    void appendLog(const std::string&) override {}
    void message(const std::string&, const std::string&) override {}
    bool question(const std::string&, const std::string&, bool answer) override { return answer; }
    void setItemCaption(std::string_view, const std::string&) override {}
    void setItemHint(std::string_view, const std::string&) override {}
    void setItemChecked(std::string_view, bool) override {}
    void setItemVisible(std::string_view, bool) override {}
    void setItemEnabled(std::string_view, bool) override {}
    void startTimer(acquisition::TimerId, int) override {}
    void stopTimer(acquisition::TimerId) override {}
    void watchNotify(int) override {}
    void repaint() override {}
    void quit() override {}
};

}  // namespace movanta::bench
