/*
 * Keeps the second waveform window's settings under one settings key, turns them into a ViewState
 * and back, runs the window's view commands by object name on a ViewModel, and lists its menus
 * with their checked state. The integer settings pass through one table of name and member-pointer
 * pairs, so reading and writing visit the same names. The VPage is stored as two counts plus a
 * blob of little-endian 32-bit entries. Commands and check states are looked up through the same
 * scope, zoom and switch tables, so a name maps to the same ViewState member in both.
 */
#include "display/second_view.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"
#include "base/settings_store.h"

namespace movanta::display {

namespace {

// Every value read or written here lives under this one key.
constexpr const char* kKey = "SeconDisp";

// A member pointer lets one loop read or write any listed setting, with no code per field.
struct IntValue {
    const char* name;
    int32_t SecondDispSettings::*field;
};
// The one-to-one integer settings; the VPage is not listed because it is stored as two counts and
// a binary list.
constexpr IntValue kInts[] = {
    {"IDTrace", &SecondDispSettings::IDTrace},
    {"IDTraceTrans", &SecondDispSettings::IDTraceTrans},
    {"IDPhase", &SecondDispSettings::IDPhase},
    {"IdAutoView", &SecondDispSettings::IdAutoView},
    {"SecondDispTopMost", &SecondDispSettings::SecondDispTopMost},
    {"IDScope", &SecondDispSettings::IDScope},
    {"BegDispChannel", &SecondDispSettings::BegDispChannel},
    {"WhiteBG", &SecondDispSettings::WhiteBG},
    {"DispScale", &SecondDispSettings::DispScale},
    {"XAxialTime", &SecondDispSettings::XAxialTime},
    {"AbsoluteTime", &SecondDispSettings::AbsoluteTime},
    {"XZoom", &SecondDispSettings::XZoom},
    {"DisplayWidth", &SecondDispSettings::DisplayWidth},
    {"YZoom", &SecondDispSettings::YZoom},
    {"IDDC", &SecondDispSettings::IDDC},
    {"IDViewXScale", &SecondDispSettings::IDViewXScale},
    {"IDViewScaleAlways", &SecondDispSettings::IDViewScaleAlways},
    {"IDViewGridLine", &SecondDispSettings::IDViewGridLine},
    {"IDViewGridPoint", &SecondDispSettings::IDViewGridPoint},
    {"IdOpenAtExit", &SecondDispSettings::IdOpenAtExit},
};

}  // namespace

// Each listed value starts from its default in SecondDispSettings, and that default is passed to
// readInt along with the name. The VPage counts are limited first, because they fix how many list
// entries are read and then limited.
SecondDispSettings readSecondDispSettings(base::SettingsStore& store, const config::ChannelModel& m) {
    const base::SettingsKey k = store.key(kKey);
    SecondDispSettings s;
    for (const IntValue& v : kInts) s.*v.field = k.readInt(v.name, s.*v.field);
    config::VPage& vp = s.vp;
    // Example: a stored 40 with 16 analog channels becomes 16; with no analog channels the count
    // still becomes 1.
    vp.analogCount = std::clamp(k.readInt("VPAnalog", 1), 1, std::max(1, m.Analog_Num));
    vp.switchCount = std::clamp(k.readInt("VPBin", 0), 0, std::max(0, m.SW_Num));
    // Entries past this count are neither read from the blob nor limited.
    const int32_t count = std::min(vp.analogCount + vp.switchCount, config::kVPageListSize);
    if (const auto bytes = k.readBinary("VP")) {
        // Only whole 4-byte entries are used, e.g. a 10-byte blob gives 2 entries; the rest of the
        // list keeps its initial values.
        const int32_t have = std::min<int32_t>(static_cast<int32_t>(bytes->size() / 4), count);
        for (int32_t i = 0; i < have; ++i)
            vp.list[i] = static_cast<int32_t>(base::getU32le(bytes->data() + 4 * static_cast<std::size_t>(i)));
    }
    // Every entry up to count is limited, including ones the blob did not supply. The first
    // analogCount entries index analog channels and the rest index switch channels, e.g. entry 12
    // with 8 analog channels becomes 7; an empty group limits to 0.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t channels = i < vp.analogCount ? m.Analog_Num : m.SW_Num;
        vp.list[i] = std::clamp(vp.list[i], 0, std::max(0, channels - 1));
    }
    return s;
}

// The counts are written as they are, but the blob holds at most kVPageListSize entries, each 4
// little-endian bytes, matching what readSecondDispSettings takes back.
void writeSecondDispSettings(base::SettingsStore& store, const SecondDispSettings& s) {
    base::SettingsKey k = store.key(kKey);
    for (const IntValue& v : kInts) k.writeInt(v.name, s.*v.field);
    k.writeInt("VPAnalog", s.vp.analogCount);
    k.writeInt("VPBin", s.vp.switchCount);
    // A negative sum gives an empty blob rather than a negative size.
    const int32_t count = std::clamp(s.vp.analogCount + s.vp.switchCount, 0, config::kVPageListSize);
    std::vector<uint8_t> bytes(4 * static_cast<std::size_t>(count));
    // A negative entry is stored as its 32-bit pattern, and the int32_t cast in
    // readSecondDispSettings restores it.
    for (int32_t i = 0; i < count; ++i)
        base::putU32le(bytes.data() + 4 * static_cast<std::size_t>(i), static_cast<uint32_t>(s.vp.list[i]));
    k.writeBinary("VP", std::move(bytes));
}

// Only the switches shared with ViewSettings are copied; the other ViewSettings fields keep their
// defaults, and the marks are built from default MarkSettings.
ViewState secondViewState(const SecondDispSettings& s) {
    config::ViewSettings v;
    v.IDTrace = s.IDTrace;
    v.IDScope = s.IDScope;
    v.BegDispChannel = s.BegDispChannel;
    v.DispScale = s.DispScale;
    v.XAxialTime = s.XAxialTime;
    v.AbsoluteTime = s.AbsoluteTime;
    v.XZoom = s.XZoom;
    v.DisplayWidth = s.DisplayWidth;
    v.YZoom = s.YZoom;
    v.IDDC = s.IDDC;
    v.IDViewXScale = s.IDViewXScale;
    v.IDViewScaleAlways = s.IDViewScaleAlways;
    v.IDViewGridLine = s.IDViewGridLine;
    v.IDViewGridPoint = s.IDViewGridPoint;
    // Phase and background are set after stateFromSettings so that this window's own values win.
    // Only IDPhase 1 gives Multiple; any other value gives Single.
    ViewState st = stateFromSettings(v, config::MarkSettings{});
    // This window keeps its phase mode and background as they were left.
    st.phase = s.IDPhase == 1 ? PhaseMode::Multiple : PhaseMode::Single;
    st.whiteBackground = s.WhiteBG != 0;
    return st;
}

// The MarkSettings filled by stateToSettings are dropped: IDTraceTrans comes from `marks`.
// IdAutoView, SecondDispTopMost, IdOpenAtExit and vp are left as they are in `s`.
void storeSecondViewState(const ViewState& st, const MarkState& marks, SecondDispSettings& s) {
    config::ViewSettings v;
    config::MarkSettings m;
    stateToSettings(st, v, m);
    s.IDTrace = v.IDTrace;
    s.IDTraceTrans = marks.labelsTransparent ? 1 : 0;
    s.IDPhase = st.phase == PhaseMode::Multiple ? 1 : 0;
    s.IDScope = v.IDScope;
    s.BegDispChannel = v.BegDispChannel;
    s.WhiteBG = st.whiteBackground ? 1 : 0;
    s.DispScale = v.DispScale;
    s.XAxialTime = v.XAxialTime;
    s.AbsoluteTime = v.AbsoluteTime;
    s.XZoom = v.XZoom;
    s.DisplayWidth = v.DisplayWidth;
    s.YZoom = v.YZoom;
    s.IDDC = v.IDDC;
    s.IDViewXScale = v.IDViewXScale;
    s.IDViewScaleAlways = v.IDViewScaleAlways;
    s.IDViewGridLine = v.IDViewGridLine;
    s.IDViewGridPoint = v.IDViewGridPoint;
}

// ---------------------------------------------------------------- commands

namespace {

// Shared by runViewCommand and secondDispItemChecked, so a scope item runs and shows checked
// through the same mode.
struct ScopeName {
    const char* name;
    ScopeMode mode;
};
constexpr ScopeName kScopes[] = {
    {"menuScopeChannel", ScopeMode::Channel}, {"menuScopeLine", ScopeMode::Line},
    {"menuScope4", ScopeMode::Group4},        {"menuScope8", ScopeMode::Group8},
    {"menuScope16", ScopeMode::Group16},      {"menuScopeAll", ScopeMode::All},
    {"menuScopeOverall", ScopeMode::AnalogBinary}, {"menuScopePage", ScopeMode::Page},
};
// The X zoom factors with their own "menuXZoomN" items; a free width goes through menuXZoomAny.
constexpr int32_t kXSteps[] = {1, 2, 4, 8, 16};

struct Switch {
    const char* name;
    bool ViewState::*flag;
};
// Items that flip one bool of ViewState; secondDispItemChecked reads that same member. An item is
// checked when its member is true, so a checked menuViewGridLine means gridLinesOff.
constexpr Switch kSwitches[] = {
    {"menuViewXScale", &ViewState::detailedScale},
    {"menuViewScaleAlways", &ViewState::scaleAlways},
    {"menuViewGridLine", &ViewState::gridLinesOff},
    {"menuViewGridPoint", &ViewState::dottedGrid},
    {"menuXAxialTime", &ViewState::timeAlignedX},
    {"menuAbsoluteTime", &ViewState::absoluteTime},
    {"menuWhiteBG", &ViewState::whiteBackground},
};

// Builds names such as "menuXZoom4" or "menuYZoom50" for comparison with the item name.
std::string zoomName(const char* prefix, int32_t n) { return prefix + std::to_string(n); }

}  // namespace

// Names are tried in a fixed order and the first match returns. A name matched by nothing gives
// nullopt, so the caller can handle items such as menuScopeVPage, menuViewTrace or
// menuMapToMainDisp itself.
std::optional<CommandResult> runViewCommand(ViewModel& vm, std::string_view name, const ViewCommandEnv& env,
                                            std::string* captionItem) {
    ViewState& vs = vm.state();
    // Records which item's caption the result replaces, and only when the caller passed a place
    // for it.
    auto caption = [&](const char* item, CommandResult r) {
        if (captionItem) *captionItem = item;
        return r;
    };
    for (const ScopeName& s : kScopes)
        if (name == s.name) return vm.setScopeMode(s.mode);
    if (name == "menuViewAnalog") return vm.setBinaryView(false);
    if (name == "menuViewSwitch") return vm.setBinaryView(true);
    if (name == "menuPhaseSingle") return vm.setPhaseMode(PhaseMode::Single);
    if (name == "menuPhaseMultiple") return vm.setPhaseMode(PhaseMode::Multiple);
    if (name == "menuViewIn1Axial") return vm.toggleAllOnOneAxis();

    for (const int32_t n : kXSteps)
        if (name == zoomName("menuXZoom", n)) return vm.setXZoom(n);
    // With no input box or a cancelled one, this returns an empty CommandResult rather than
    // nullopt, so the name still counts as handled. The box starts with the current displayWidth.
    if (name == "menuXZoomAny") {
        const auto text =
            env.askText ? env.askText(kFreeWidthTitle, vm.freeWidthPrompt(), std::to_string(vs.displayWidth))
                        : std::nullopt;
        return text ? caption("menuXZoomAny", vm.setFreeWidthText(*text)) : CommandResult{};
    }
    // Zoom to marks, expand, compress and previous or next screen all report their caption under
    // menuXZoomAny.
    if (name == "menuXZoomMark") return caption("menuXZoomAny", vm.zoomToMarks(env.oscilloscope, false));
    if (name == "menuXScaleLarge" || name == "ToolButtonXExpand") return caption("menuXZoomAny", vm.xExpand());
    if (name == "menuXScaleCompress" || name == "ToolButtonXCompress")
        return caption("menuXZoomAny", vm.xCompress());
    if (name == "menuPreviousConf") return caption("menuXZoomAny", vm.previousScreen());
    if (name == "menuNextConf") return caption("menuXZoomAny", vm.nextScreen());

    // Y zoom items are matched as "menuYZoomN" for each N in kYZooms.
    for (const int32_t n : kYZooms)
        if (name == zoomName("menuYZoom", n)) return vm.setYZoom(n);
    if (name == "menuYScaleExpand" || name == "ToolButtonYExpand") return vm.yExpand(env.oscilloscope);
    if (name == "menuYScaleCompress" || name == "ToolButtonYCompress") return vm.yCompress(env.oscilloscope);
    if (name == "menuDC") return vm.setDCDisplay(true);
    if (name == "menuAC") return vm.setDCDisplay(false);

    // The box starts with the current xDivisions, and the plot width goes with the text so the
    // setter can limit the count.
    if (name == "menuDispScale") {
        const auto text = env.askText ? env.askText(kDivisionsTitle, kDivisionsPrompt, std::to_string(vs.xDivisions))
                                      : std::nullopt;
        return text ? caption("menuDispScale", vm.setXDivisionsText(*text, env.plotWidth)) : CommandResult{};
    }
    // A switch flips its member, then absolute time forces time alignment: turning timeAlignedX
    // off while absoluteTime is on leaves it on. The repaint is set both in the result and in the
    // state.
    for (const Switch& s : kSwitches) {
        if (name != s.name) continue;
        vs.*s.flag = !(vs.*s.flag);
        // Absolute time labels need the time-aligned scale.
        if (vs.absoluteTime) vs.timeAlignedX = true;
        CommandResult r;
        r.repaint = true;
        vs.repaint = true;
        return r;
    }
    // Only asks for a repaint; no state changes.
    if (name == "ToolButton1") {
        CommandResult r;
        r.repaint = true;
        vs.repaint = true;
        return r;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- menus

const std::vector<SecondDispMenu>& secondDispMenus() {
    // Built once on the first call; the returned reference stays valid for the program's life. A
    // {nullptr, nullptr} entry is a separator, and the two bools are checkable and radio.
    static const std::vector<SecondDispMenu> menus = {
        {"PopupMenuScope",
         "显示方式",
         {
             {"menuScopeChannel", "显示单通道", true, true},
             {"menuScopeLine", "显示单线路", true, true},
             {"menuScope4", "显示四通道", true, true},
             {"menuScope8", "显示八通道", true, true},
             {"menuScope16", "显示十六通道", true, true},
             {"menuScopeAll", "显示全部通道", true, true},
             {"menuScopeOverall", "显示模拟量和开关量", true, true},
             {"menuScopePage", "按预定页显示", true, true},
             {"menuScopeVPage", "万能页显示"},
             {nullptr, nullptr},
             {"menuViewAnalog", "显示模拟量", true, true},
             {"menuViewSwitch", "显示开关量", true, true},
             {nullptr, nullptr},
             {"menuPhaseSingle", "单轴显示", true, true},
             {"menuPhaseMultiple", "多相同轴", true, true},
             {"menuViewIn1Axial", "所有通道同轴显示", true},
             {nullptr, nullptr},
             {"menuCurChnProp", "当前通道属性"},
         }},
        {"PopupMenuX",
         "X向缩放",
         {
             {"menuXZoom1", "X方向全显示", true, true},
             {"menuXZoom2", "X向展宽2倍", true, true},
             {"menuXZoom4", "X向展宽4倍", true, true},
             {"menuXZoom8", "X向展宽8倍", true, true},
             {"menuXZoom16", "X向展宽16倍", true, true},
             {"menuXZoomAny", "显示100点", true, true},
             {"menuXZoomMark", "显示两标线之间"},
             {nullptr, nullptr},
             {"menuXScaleLarge", "放大1倍"},
             {"menuXScaleCompress", "缩小1倍"},
             {nullptr, nullptr},
             {"menuPreviousConf", "上一画面"},
             {"menuNextConf", "下一画面"},
             {nullptr, nullptr},
             {"menuMapToMainDisp", kMapToMain},
         }},
        {"PopupMenuY",
         "Y向放大",
         {
             {"menuYZoom1", "波形放大1倍", true, true},
             {"menuYZoom2", "放大2倍", true, true},
             {"menuYZoom5", "放大5倍", true, true},
             {"menuYZoom10", "放大10倍", true, true},
             {"menuYZoom20", "放大20倍", true, true},
             {"menuYZoom50", "放大50倍", true, true},
             {"menuYZoom100", "放大100倍", true, true},
             {"menuYZoom200", "放大200倍", true, true},
             {"menuYZoom500", "放大500倍", true, true},
             {"menuYZoom1000", "放大1000倍", true, true},
             {"menuYZoom2000", "放大2000倍", true, true},
             {nullptr, nullptr},
             {"menuYScaleExpand", "再放大1倍"},
             {"menuYScaleCompress", "再缩小1倍"},
             {nullptr, nullptr},
             {"menuDC", "直流方式(DC)", true, true},
             {"menuAC", "交流方式(AC)", true, true},
         }},
        {"PopupMenuScale",
         "刻度与网格",
         {
             {"menuViewXScale", "详细X刻度", true},
             {"menuViewScaleAlways", "始终显示刻度值", true},
             {"menuViewGridLine", "无网格线", true},
             {"menuViewGridPoint", "网格虚线", true},
             {"menuXAxialTime", "X刻度按时间对齐", true},
             {"menuAbsoluteTime", "显示绝对时间", true},
             {"menuDispScale", "X刻度数(=5)"},
         }},
        {"PopupMenuOption",
         "选项",
         {
             {"menuViewTrace", "显示瞬时标线", true},
             {"menuBGTrans", "标签透明", true},
             {"menuWhiteBG", "白色图形背景", true},
             {nullptr, nullptr},
             {"menuTopMost", "顶层窗口", true},
             {"menuAutoView", "启动时自动显示窗口", true},
         }},
    };
    return menus;
}

// Uses the same tables and order as runViewCommand. menuXZoomAny is checked for the free-width
// zoom, menuTopMost and menuAutoView read the settings rather than the view state, and any other
// name gives false.
bool secondDispItemChecked(std::string_view name, const ViewState& v, const MarkState& marks,
                           const SecondDispSettings& s) {
    for (const ScopeName& sc : kScopes)
        if (name == sc.name) return v.scope == sc.mode;
    for (const int32_t n : kXSteps)
        if (name == zoomName("menuXZoom", n)) return v.xZoom == n;
    for (const int32_t n : kYZooms)
        if (name == zoomName("menuYZoom", n)) return v.yZoom == n;
    for (const Switch& sw : kSwitches)
        if (name == sw.name) return v.*sw.flag;
    if (name == "menuXZoomAny") return v.xZoom == kFreeWidth;
    if (name == "menuViewAnalog") return !v.binaryView;
    if (name == "menuViewSwitch") return v.binaryView;
    if (name == "menuPhaseSingle") return v.phase == PhaseMode::Single;
    if (name == "menuPhaseMultiple") return v.phase == PhaseMode::Multiple;
    if (name == "menuViewIn1Axial") return v.allOnOneAxis;
    if (name == "menuDC") return v.dcDisplay;
    if (name == "menuAC") return !v.dcDisplay;
    if (name == "menuViewTrace") return v.marksShown;
    if (name == "menuBGTrans") return marks.labelsTransparent;
    if (name == "menuTopMost") return s.SecondDispTopMost != 0;
    if (name == "menuAutoView") return s.IdAutoView != 0;
    return false;
}

}  // namespace movanta::display
