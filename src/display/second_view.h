// The second waveform window's own view: its settings under `SeconDisp`
// (the view switches, its VPage working copy and whether it was open at the
// last exit), the view state they give, and its view commands by item name.
// Plain C++: the window shows what these return.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/channel_model.h"
#include "display/marks.h"
#include "display/view_model.h"

namespace movanta::base {
class SettingsStore;
}

namespace movanta::display {

/// The values under `SeconDisp`, with their defaults.
struct SecondDispSettings {
    int32_t IDTrace = 1;       // "显示瞬时标线"
    int32_t IDTraceTrans = 1;  // "标签透明"
    int32_t IDPhase = 0;
    int32_t IdAutoView = 1;          // "启动时自动显示窗口"
    int32_t SecondDispTopMost = 0;   // "顶层窗口"
    int32_t IDScope = 0;
    int32_t BegDispChannel = 0;
    int32_t WhiteBG = 0;  // "白色图形背景"
    int32_t DispScale = 5;
    int32_t XAxialTime = 1;
    int32_t AbsoluteTime = 0;
    int32_t XZoom = 4;
    int32_t DisplayWidth = 100;
    int32_t YZoom = 1;
    int32_t IDDC = 0;
    int32_t IDViewXScale = 1;
    int32_t IDViewScaleAlways = 0;
    int32_t IDViewGridLine = 0;
    int32_t IDViewGridPoint = 0;
    config::VPage vp;  // `VPAnalog`, `VPBin`, `VP`
    int32_t IdOpenAtExit = 0;  // the window was open when the program last ended
};

/// Reads `SeconDisp`; the VPage's counts and entries are limited to the
/// channel model's channels as the main window's VPage is.
SecondDispSettings readSecondDispSettings(base::SettingsStore& store,
                                          const config::ChannelModel& m);
void writeSecondDispSettings(base::SettingsStore& store, const SecondDispSettings& s);

/// The view state the settings give (scope, phase, zooms, switches).
ViewState secondViewState(const SecondDispSettings& s);
/// The kept values of a view state and the marks' label switch back into
/// the settings.
void storeSecondViewState(const ViewState& v, const MarkState& marks, SecondDispSettings& s);

/// What a view command of the window needs from around it.
struct ViewCommandEnv {
    /// An input box (title, prompt, current value); nothing when cancelled.
    std::function<std::optional<std::string>(const std::string&, const std::string&, const std::string&)>
        askText;
    bool oscilloscope = false;  // an oscilloscope run is active
    int32_t plotWidth = 0;      // pixel columns of the plot (limits the X divisions)
};

/// Runs the view command of item `name` ("menuXZoom2", "menuYZoom50",
/// "menuScopeLine", "menuDC", "menuPreviousConf", "menuViewGridLine", …)
/// on `vm`; nothing for a name that is not a view command. `captionItem`
/// is set to the item whose caption the result's caption replaces.
std::optional<CommandResult> runViewCommand(ViewModel& vm, std::string_view name, const ViewCommandEnv& env,
                                            std::string* captionItem = nullptr);

/// The second window's menu items: object name and caption, in menu order
/// within each menu; `radio` items form one exclusive group per menu run.
struct SecondDispItem {
    const char* name;
    const char* caption;
    bool checkable = false;
    bool radio = false;
};
struct SecondDispMenu {
    const char* name;     // the popup menu's object name
    const char* caption;  // the menu bar title
    std::vector<SecondDispItem> items;  // an item without a name is a separator
};
const std::vector<SecondDispMenu>& secondDispMenus();

/// Whether item `name` is checked for this state (false for items that
/// are not checkable).
bool secondDispItemChecked(std::string_view name, const ViewState& v, const MarkState& marks,
                           const SecondDispSettings& s);

inline constexpr const char* kSecondDispCaption = "第二波形显示窗口";
inline constexpr const char* kTriggerPageTitleSecond = "故障";
inline constexpr const char* kMapToSecond = "映射两标线间到第二波形窗口";  // main window: menuMapToSecondDisp
inline constexpr const char* kMapToMain = "映射两标线间到主波形窗口";      // second window: menuMapToMainDisp

}  // namespace movanta::display
