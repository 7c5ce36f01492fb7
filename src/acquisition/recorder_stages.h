// The per-block stages of the recorder program, in their per-block order:
// continuous saving, scheduled saving, then fault recording; one object
// for the program to own and hand to run control.
#pragma once

#include <string>

#include "acquisition/command_line.h"
#include "acquisition/fault_stage.h"
#include "acquisition/save_stages.h"
#include "acquisition/stage_chain.h"

namespace movanta::acquisition {

class RecorderStages {
public:
    RecorderStages(config::Configuration& cfg, Host& host, int variant)
        : m_fault(cfg, host, variant), m_continuous(cfg, host, variant), m_scheduled(cfg, host, variant),
          m_chain({&m_continuous, &m_scheduled, &m_fault}), m_cfg(cfg) {}

    /// `--continuous FILE` (with `--backup FILE`, `--backup-minutes N`): the
    /// first recorder start saves continuously without asking. Relative
    /// names are taken from `startDir` (the directory the program was
    /// started in), not from the record directory.
    void applyCommandLine(const CommandLine& cl, const std::string& startDir) {
        if (cl.continuousFile.empty()) return;
        auto absolute = [&startDir](const std::string& f) {
            return f.empty() || f.front() == '/' ? f : startDir + f;
        };
        ContinuousChoice c;
        c.file = absolute(cl.continuousFile);
        c.backup = absolute(cl.backupFile);
        c.minutes = cl.backupMinutes > 0 ? cl.backupMinutes : m_cfg.recorder.SafeSaveTime;
        m_continuous.setOneStart(std::move(c));
    }

    BlockStages* stages() { return &m_chain; }
    FaultStage& fault() { return m_fault; }
    ContinuousStage& continuous() { return m_continuous; }
    ScheduleStage& scheduled() { return m_scheduled; }

private:
    FaultStage m_fault;
    ContinuousStage m_continuous;
    ScheduleStage m_scheduled;
    StageChain m_chain;
    config::Configuration& m_cfg;
};

}  // namespace movanta::acquisition
