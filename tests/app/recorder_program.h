// The program as `main` puts it together: the main window with run control
// and fault recording on the simulated source, on a fresh settings root with
// a record directory of its own. Tests drive run control by calling its
// timer handlers.
#pragma once

#include <QAction>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../config/test_support.h"
#include "acquisition/card_driver.h"
#include "acquisition/fault_stage.h"
#include "acquisition/program_state.h"
#include "acquisition/run_controller.h"
#include "app/controller_bridge.h"
#include "app/form_main.h"
#include "config/persistence.h"

namespace movanta::testing {

/// One AC over-threshold algorithm on channel 0 (set point 0.1), 12 kHz per
/// channel, 600 frames a block, pre 20 ms, post 200 ms, no compressed tail.
inline constexpr const char* kAcTriggerSettings = R"([ADCard]
"FrqSamp"=dword:00002ee0
"NumSamp"=dword:00000258
[Algorithm]
"ConfirmTriggerNum"=dword:00000004
"IDStartAnalog"=dword:00000001
"IDPreventSameAlgorithm"=dword:00000001
"Algorithm_Num"=dword:00000001
"Type0"=dword:00000005
"UsedChn0"=dword:00000001
"Channel0_0"=dword:00000000
"SetPointNum0"=dword:00000001
"SetPoint0_0"=hex:9a,99,99,99,99,99,b9,3f
"PreRecordTime0"=dword:00000014
"RecordTime0"=dword:000000c8
"CompressRecordTime0"=dword:00000000
)";


struct RecorderProgram {
    /// `settings`: the settings file's text (none when empty); `adjust`
    /// changes the loaded configuration before the window is made, as stored
    /// settings would: the channel model is normalised after it as after a
    /// load (one line per analog channel); a card driver found in
    /// `driverFolders` is bound (none: the simulated source); `windows` adds
    /// window commands to the main window before start-up, as `main` does,
    /// so that the first housekeeping tick finds them.
    explicit RecorderProgram(const std::string& settings = {},
                             const std::function<void(config::Configuration&)>& adjust = {},
                             const std::vector<std::filesystem::path>& driverFolders = {},
                             const std::function<void(app::TFormMain&)>& windows = {}) {
        acquisition::CommandLine cl;
        cl.settingsDir = (dir.path() / "root").string();
        if (!settings.empty()) {
            std::filesystem::create_directories(dir.path() / "root" / "SOFTWARE");
            std::ofstream(dir.path() / "root" / "SOFTWARE" / "Movanta.reg") << settings;
        }
        std::filesystem::create_directories(records());
        config::Instance inst;
        if (!driverFolders.empty()) driver.load(inst, driverFolders);
        state = std::make_unique<acquisition::ProgramState>(cl, dir.path().string() + "/",
                                                            driver.capacity(inst));
        state->load();
        config::Configuration& c = state->configuration();
        c.SavePath = records().string() + "/";
        c.recorder.WinTitle = "一号站";
        c.view.IDMonitor = 1;
        if (adjust) {
            adjust(c);
            config::normaliseAfterLoad(c, driver.capacity(inst));
        }
        form = std::make_unique<app::TFormMain>(*state, bridge);
        stage = std::make_unique<acquisition::FaultStage>(c, *form, 0);
        controller = std::make_unique<acquisition::RunController>(*form, *state, driver);
        controller->setStages(stage.get());
        form->setController(controller.get());
        form->setFaultStage(stage.get());
        bridge.setController(controller.get());
        form->setLiveSource(app::TFormMain::ringSource(*controller, *stage, *state));
        if (windows) windows(*form);
        form->refreshCommandStates();
        controller->create();
        controller->onTimer2();
    }
    ~RecorderProgram() {
        if (controller->runState() != acquisition::RunState::Idle)
            controller->menuStartMovantaClick();
        stage->waitForWriter();
        bridge.setController(nullptr);
        form->setController(nullptr);
    }
    QAction* item(const char* name) const { return form->item(name); }
    /// `n` blocks of the simulated source, each followed by a display tick.
    void blocks(int n) {
        for (int i = 0; i < n; ++i) {
            controller->onTimerOscil();
            controller->onTimer2();
        }
    }
    std::filesystem::path records() const { return dir.path() / "records"; }

    TempDir dir;
    acquisition::CardDriver driver;
    std::unique_ptr<acquisition::ProgramState> state;
    app::ControllerBridge bridge;
    std::unique_ptr<app::TFormMain> form;
    std::unique_ptr<acquisition::FaultStage> stage;
    std::unique_ptr<acquisition::RunController> controller;
};

}  // namespace movanta::testing
