// The marks' popup menus and what their items ask: the type items of
// `PopupMenuMark1`/`PopupMenuMark2` with their captions, the parameter
// prompts, the speed dialog `TFormAnalSpeedConf` and the restoration of the
// stored types at start-up. Plain C++: the window builds its menus and
// dialogs from these and hands back what was typed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/marks.h"

namespace movanta::display {

// Texts of the background popup's mark items.
inline constexpr const char* kChangeYellowMark = "改变黄标线类型";  // menuChangeYellowMark
inline constexpr const char* kChangeRedMark = "改变红标线类型";     // menuChangeRedMark
inline constexpr const char* kLabelsTransparent = "标签透明";       // menuBGTrans
inline constexpr const char* kShowHorizontalLines = "显示横标线";   // menuViewV
inline constexpr const char* kMarkTimeZero = "当前时刻为时标零点";  // menuMarkTimeOrig1/2

/// One type item of a mark's popup menu.
struct MarkTypeItem {
    int32_t type = 0;
    std::string objectName;  // `menuMarkInst1`, `menuMarkRatio2`, …
    std::string caption;     // "瞬时值", "n次谐波量(n=2)", …
    bool visible = true;     // the items of types 15 … 18 are hidden
};

/// The type items of mark `mark`'s popup menu in menu order (Mark2's holds
/// the three rate types as well), captioned with the current parameters.
std::vector<MarkTypeItem> markTypeItems(const MarkState& m, int mark);

/// The caption of the item of `type` ("n次谐波量(n=" + n + ")" and the like
/// for the parameter items; "" for a type the mark has no item for).
std::string markTypeCaption(const MarkState& m, int mark, int32_t type);

/// What choosing an item asks before the type is set.
enum class MarkPromptKind {
    None,             // nothing: set the type at once
    InputBox,         // an input box with `title`, `prompt` and `value`
    AlgorithmDialog,  // the algorithm selection dialog, preset to `value`
    SpeedDialog,      // `TFormAnalSpeedConf` for the mark
};
struct MarkPrompt {
    MarkPromptKind kind = MarkPromptKind::None;
    std::string title;
    std::string prompt;
    std::string value;  // the current parameter, as the input box shows it
};

/// The prompt of `type` for mark `mark`; nothing while the start-up flag is
/// set, so that restoring the stored types asks nothing.
MarkPrompt markTypePrompt(const MarkState& m, int mark, int32_t type, bool startup);

/// Takes the text typed into the input box of `type` (12, 15, 16, 17, 18):
/// a text that is not a number keeps the previous value; harmonic orders
/// and cycle counts below 0 become 0, point counts below 2 become 2.
/// Returns the item's new caption.
std::string applyMarkPromptText(MarkState& m, int mark, int32_t type, const std::string& text);

/// Takes the algorithm chosen in the selection dialog, limited to
/// 0 … algorithmCount − 1 (0 without algorithms). Returns the new caption
/// "算法m计算值(m=" + m + ")".
std::string applyMarkAlgorithm(MarkState& m, int mark, int32_t algorithm, int32_t algorithmCount);

/// Sets the mark's type (the window then checks that item alone and redraws
/// the overlay).
void setMarkType(MarkState& m, int mark, int32_t type);

/// The type the first housekeeping tick restores for a stored type: types
/// 0 … 7, 12, 13, 14, 18, 20, 21 for both marks and 15, 16, 17 for Mark2;
/// any other type, analog speed (19) included, restarts as 0.
int32_t restoredMarkType(int mark, int32_t stored);

// ---------------------------------------------------------------- speed dialog

inline constexpr const char* kSpeedDialogCaption = "模拟量转速通道属性配置";
inline constexpr const char* kSpeedNumSLabel = "计数通道测转速需要的采样点数";     // EditNumS
inline constexpr const char* kSpeedNumPLabel = "模拟量通道测转速所需周期数";       // EditNumP
inline constexpr const char* kSpeedThresholdLabel = "脉冲模拟量的中间电平(AD值)";  // EditThresholdV
inline constexpr const char* kSpeedScaleLabel = "测得频率到实际转速的变换系数";    // EditScale
inline constexpr const char* kSpeedUnitsLabel = "转速的量纲名称";                  // EditUnits

/// The texts of the dialog's edits.
struct SpeedDialogFields {
    std::string numS;       // EditNumS: the mark's MarkAnalSpeedNumS
    std::string numP;       // EditNumP: the mark's MarkAnalSpeedNumP
    std::string threshold;  // EditThresholdV
    std::string scale;      // EditScale, 2 decimals
    std::string units;      // EditUnits
};

/// The edits as the dialog opens for mark `mark`.
SpeedDialogFields speedDialogFields(const MarkState& m, int mark);

/// `LabelVolt` for a threshold text: "等价电压" + volts (1 decimal) + "V",
/// the threshold limited to 0 … full-scale code; a text that is not a
/// number counts as the zero code.
std::string speedVoltText(const std::string& threshold, double zeroCode, double fullScaleCode);

/// Takes the edits when the dialog closes: counts of 0 or less (or not a
/// number) become 1, the threshold is limited to trunc(zero code) …
/// trunc(full-scale code) (not a number: the zero code), a scale that is not
/// a number becomes 1.0, the unit is taken as typed.
void applySpeedDialog(MarkState& m, int mark, const SpeedDialogFields& f, double zeroCode,
                      double fullScaleCode);

}  // namespace movanta::display
