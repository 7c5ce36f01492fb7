// What a run may ask of the machine. A start checks the run's buffer sizes
// against these limits before anything is allocated, so that an absurd
// setting (from the settings file, an automation client, a station or a
// remote controller) is refused at once with the setting named, instead of
// allocating for seconds, exhausting memory or starting a run that can
// never produce a block.
#pragma once

#include <cstdint>
#include <string>

#include "acquisition/block_buffers.h"
#include "config/channel_model.h"

namespace movanta::acquisition {

/// Largest block (header word and frames) a run takes: the station link
/// carries blocks up to this size, so a larger one could not be streamed.
inline constexpr uint64_t kMaxBlockBytes = uint64_t{4} << 20;
/// Largest block of one channel in frames.
inline constexpr int32_t kMaxNumSamp = static_cast<int32_t>((kMaxBlockBytes - 2) / 2);
/// Largest block ring. Blocks are numbered modulo 65536, so a longer ring
/// could hold two blocks with the same number.
inline constexpr int32_t kMaxRingBlocks = 65535;

/// Everything a start decides its buffers from.
struct RunRequest {
    BufferGeometry geometry;
    int32_t analogNum = 0;
    int32_t swNum = 0;
    int32_t maxBlock = 1;   // the setting, for the message
    int32_t resampNum = 1;  // card frames per block frame, for the message
    int32_t frqSamp = 1;
    /// The blocks come from the card or the simulated source (not from a
    /// station), so the sampling frequency has to produce them.
    bool localSource = true;
    int32_t maxFrameWords = 112;  // the card's largest frame
    /// Bytes the run's other users allocate besides the buffers (fault
    /// recording keeps writer buffers as large as the ring).
    uint64_t otherBytes = 0;
    uint64_t memoryLimit = 0;  // 0: no limit
};

/// Bytes of the block buffer, ring and link buffers of a run; UINT64_MAX
/// when the sizes overflow.
uint64_t runBufferBytes(const RunRequest& r);

/// The event-log line that says what is wrong, or empty when the run can
/// be prepared.
std::string checkRun(const RunRequest& r);

/// The event-log line that says why the lines, by the line table as last
/// rebuilt, do not account for exactly the analog channels (the table must
/// end at `Analog_Num`), or empty when they do. Such a model comes from
/// counts changed one by one (an automation client that puts `Analog_Num`
/// but not `Total_Line`) or from a foreign record.
std::string lineTableProblem(const config::ChannelModel& m);

/// The share of physical memory one run's buffers may take: a quarter, so
/// that the machine (and the record writer, the view and the rest of the
/// program) keeps room to work.
uint64_t runMemoryLimit();

}  // namespace movanta::acquisition
