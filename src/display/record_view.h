// A loaded or just-finished record as a view buffer. Header-only, so that the
// display library does not depend on the recording library: whoever holds the
// record includes this and keeps the record alive while it is shown.
#pragma once

#include "display/view_model.h"
#include "recording/history.h"

namespace movanta::display {

/// The record's frames, trigger point and compressed tail as a view buffer
/// (first block 0). The buffer borrows `rec.words`.
inline ViewBuffer recordView(const recording::HistoryRecord& rec,
                             SourceKind kind = SourceKind::Record) {
    ViewBuffer b;
    b.words = rec.words;
    b.stride = rec.frameWords;
    b.samplesPerBlock = rec.framesPerBlock;
    b.blocks = rec.blocks;
    b.frames = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(rec.blocks) * rec.framesPerBlock, INT32_MAX));
    b.firstBlock = 0;
    b.triggerBlock = rec.triggerBlock;
    b.triggerOffset = rec.triggerOffset;
    b.hasCompressedTail = rec.compressedTailStart >= 0;
    b.compressedTailBlock = rec.compressedTailStart >= 0 ? rec.compressedTailStart : 0;
    b.compressionRatio = rec.compressRatio;
    b.sampleRate = rec.sampleRate;
    b.triggerTime = rec.triggerTime;
    b.description = rec.text;
    b.source = kind;
    return b.sanitized();
}

}  // namespace movanta::display
