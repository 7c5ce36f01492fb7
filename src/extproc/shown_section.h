// What a processing window hands to an analysis: a copy of the section on
// screen, taken on the window's thread, so that an analysis that runs
// elsewhere never reads the ring while block intake writes it; and the
// channels that follow the oscilloscope's traces.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace movanta::extproc {

/// A section of the view ring in the bridge's addressing: point i is frame
/// start + i + blockFrames × firstBlock, wrapped once at ringFrames.
struct RingSection {
    int32_t blockFrames = 0, ringFrames = 0, firstBlock = 0, stride = 0, start = 0, points = 0;
};

/// The section's frames in order (points × stride words); empty when the
/// section does not lie inside the ring (negative values, a second wrap,
/// more words than `ring` holds).
std::vector<uint16_t> copySection(std::span<const uint16_t> ring, const RingSection& s);

/// One trace of the oscilloscope as far as the processing windows care.
struct Trace {
    bool on = false;
    int channel = 0;
};
struct ChannelPair {
    int first = 0, second = 0;
};
/// The processing channels while the oscilloscope runs: the first trace's
/// channel when it is on, else the second trace's; the second channel is the
/// second trace's when both are on. Channels not taken stay.
ChannelPair followTraces(const Trace& t1, const Trace& t2, ChannelPair current);

}  // namespace movanta::extproc
