// Numerical integration and differentiation: from the shown record, a new
// data set whose channels are chosen copies, running integrals and lagged
// differences of its analog channels over the whole blocks that cover the
// screen. The set comes with its own configuration (one line per channel,
// the card name "DIComboChn") and replaces what the view shows.
//
// Plain logic: the definitions with their defaults and divisor rule, the
// grid's texts, the computation and the analysis data set.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/progress.h"
#include "config/settings.h"
#include "recording/history.h"

namespace movanta::analysis {

inline constexpr const char* kIntegrateNeedsRecord = "错误：请先选中历史数据!";
inline constexpr const char* kIntegrateNoChannel = "警告:未选中有效通道";
inline constexpr const char* kIntegrateTooMany = "警告:总通道数超过限值 100";
inline constexpr const char* kIntegrateNoMemory = "错误：内存分配失败!";
inline constexpr const char* kAnalysisCardName = "DIComboChn";
inline constexpr const char* kAnalysisDescription = "分析数据:数值积分和差分后的数据";
inline constexpr const char* kAnalysisCaptionSuffix = "--数值积分差分分析数据";
inline constexpr int32_t kMaxAnalysisChannels = 100;
/// Names and units of the derived channels, in GBK bytes.
inline constexpr std::size_t kDerivedTextBytes = 15;

struct CopyPart {
    bool present = false;
    std::string name, unit;
    float zeroA = 0.0f;
    float coeB = 1.0f;
};

struct IntegralPart {
    bool present = false;
    int64_t divisor = 1;
    bool removeMean = true;
    std::string name, unit;
    float zeroA = 0.0f;
    float coeB = 1.0f;
};

struct DifferencePart {
    bool present = false;
    int32_t lag = 1;
    int64_t divisor = 1;
    std::string name, unit;
    float zeroA = 0.0f;
    float coeB = 1.0f;
};

/// What becomes of one analog source channel.
struct ChannelDerivation {
    CopyPart copy;
    IntegralPart integral;
    DifferencePart difference;
    int32_t parts() const { return copy.present + integral.present + difference.present; }
};

/// The source samples: `frames` frames from frame `firstFrame` of a record
/// of `stride` words per frame.
struct IntegrateSource {
    std::span<const uint16_t> words;
    int32_t stride = 0;
    int32_t firstFrame = 0;
    int32_t frames = 0;
    uint16_t at(int32_t j, int32_t channel) const {
        return words[(static_cast<std::size_t>(firstFrame) + static_cast<std::size_t>(j)) *
                         static_cast<std::size_t>(stride) +
                     static_cast<std::size_t>(channel)];
    }
};

/// The whole blocks that cover the screen (X start `xStart`, `width` frames)
/// in a record of `recordFrames` frames in blocks of `framesPerBlock`: the
/// first frame and the frame count of the source.
IntegrateSource screenSource(std::span<const uint16_t> words, int32_t stride, int32_t recordFrames,
                             int32_t framesPerBlock, int32_t xStart, int32_t width);

/// The divisor that makes values vmin … vmax fit the A/D range around the
/// zero code Z below the full-scale code F: at least 1; a zero code of 0
/// leaves no room below it, so only vmax counts then.
int64_t divisorFor(int64_t vmin, int64_t vmax, int32_t Z, int32_t F);

/// The definitions the dialog opens with, one per analog channel of `m`
/// (Z and F the zero and full-scale codes truncated to integers).
std::vector<ChannelDerivation> defaultDerivations(const config::ChannelModel& m,
                                                  const IntegrateSource& src, int32_t Z, int32_t F);

// ---------------------------------------------------------------- the grid

inline constexpr int kIntegrateColumns = 11;  // the last two carry nothing
using IntegrateRow = std::array<std::string, kIntegrateColumns>;
/// The header row: "序号", "类型", "存在", "除以", "差分阶", "零点(A)", "系数(B)", "通道名称",
/// "量纲".
IntegrateRow integrateHeader();
/// Rows 1 … 4 × channels: copy, integral, difference and an empty row per channel.
std::vector<IntegrateRow> integrateRows(const std::vector<ChannelDerivation>& defs);
/// A double click on a cell (row counted with the header as 0): the "是"/"否"
/// of column 2, and the remove-mean cell of an integral row, flip.
std::optional<std::string> integrateCellDoubleClick(int row, int column, const std::string& text);
/// "确认": the rows read back over the definitions they were shown from (a
/// zero or coefficient still showing its text keeps its exact value).
std::vector<ChannelDerivation> readIntegrateRows(const std::vector<IntegrateRow>& rows,
                                                 const std::vector<ChannelDerivation>& shown);

// ---------------------------------------------------------------- the data set

/// The parts over all channels; the notice when they cannot make a data set.
int32_t countParts(const std::vector<ChannelDerivation>& defs);
std::optional<std::string> partCountNotice(int32_t parts);

/// The derived words: frame j of output channel t is word j × T + t; T is
/// countParts(defs). False when stopped, or when memory could not be had
/// (`out` is then empty).
bool computeDerivations(const IntegrateSource& src, const std::vector<ChannelDerivation>& defs,
                        int32_t Z, int32_t F, std::vector<uint16_t>& out,
                        const ProgressFn& progress = {});

/// The configuration of the data set: `base` with T analog channels (the
/// parts' names, units, zeros and coefficients, pages by source channel),
/// no switch channels, one line "Group"n per channel, the card name
/// "DIComboChn" and no card (simulated).
config::Configuration analysisConfiguration(const config::Configuration& base,
                                            const std::vector<ChannelDerivation>& defs);

/// The data set as a record for the view: `words` from computeDerivations,
/// in blocks of the source record's size, with the analysis configuration
/// packed for `variant`, the time of the source's trigger kept.
recording::HistoryRecord analysisRecord(const recording::HistoryRecord& source,
                                        const IntegrateSource& src,
                                        const config::Configuration& analysisConfig, int variant,
                                        std::vector<uint16_t> words);

}  // namespace movanta::analysis
