// The COMTRADE data file (.dat) in its four formats, and the single-file
// form (.cff) that carries the configuration, information, header and data
// files in one.
//
// Reading treats the bytes as untrusted: a sample is decoded only when all
// its bytes are inside the data, nothing is sized by a count the bytes do
// not back, lines are bounded in length, and a malformed sample is refused
// with the line (ASCII) or the byte offset (binary) it starts at.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recording/comtrade_cfg.h"
#include "recording/record_file.h"

namespace movanta::recording::comtrade {

/// The channels of one sample.
struct SampleLayout {
    DataFormat format = DataFormat::Binary;
    int64_t analog = 0;
    int64_t digital = 0;
    int64_t digitalWords() const { return (digital + 15) / 16; }
    /// Bytes of one sample of a binary data file: sample number, time stamp,
    /// the analog values and the digital words.
    uint64_t binaryBytes() const;
};

/// Marks a missing analog value among SampleBatch::ints.
inline constexpr int32_t kMissingInt = std::numeric_limits<int32_t>::min();

/// Samples of a data file, row by row.
struct SampleBatch {
    int count = 0;
    int analog = 0;        // values per sample
    int digitalWords = 0;  // digital words per sample
    /// The values are integers (BINARY, BINARY32) in `ints`, else reals in `reals`.
    bool integer = true;
    std::vector<int32_t> ints;       // count × analog; kMissingInt where missing
    std::vector<double> reals;       // count × analog; NaN where missing
    std::vector<uint16_t> digital;   // count × digitalWords
    std::vector<double> timestamps;  // count, when asked for; NaN where missing
};

/// Where the data lie in a file.
struct DatRange {
    uint64_t offset = 0;
    uint64_t length = 0;
};

/// Reads samples in batches, keeping the first `keepAnalog` analog values
/// and `keepWords` digital words of each, at most `maxSamples` of them (a
/// negative count: all). ASCII line numbers count from `firstLine`; byte
/// offsets are those of the file.
class DatScanner {
public:
    DatScanner(const RecordSource& src, DatRange range, SampleLayout layout, int keepAnalog,
               int keepWords, bool timestamps, int64_t maxSamples, int64_t firstLine = 1);
    /// The next batch; false at the end of the data or at a malformed sample
    /// (then error() says which).
    bool next(SampleBatch& b);
    const std::string& error() const { return m_error; }
    /// Samples handed out so far.
    int64_t samples() const { return m_samples; }
    /// At the end: whether samples follow the last one read (beyond maxSamples).
    bool moreData() const { return m_more; }
    /// What was passed over on the way (bytes after the last whole sample).
    const std::vector<std::string>& warnings() const { return m_warnings; }

private:
    bool nextBinary(SampleBatch& b);
    bool nextAscii(SampleBatch& b);
    bool asciiLine(std::string_view line, SampleBatch& b);
    bool fail(std::string what);
    void prepare(SampleBatch& b, int capacity) const;

    const RecordSource& m_src;
    DatRange m_range;
    SampleLayout m_layout;
    int m_keepAnalog;
    int m_keepWords;
    bool m_timestamps;
    int64_t m_maxSamples;
    uint64_t m_pos = 0;  // bytes of the range consumed
    int64_t m_samples = 0;
    int64_t m_line;
    bool m_more = false;
    bool m_done = false;
    std::vector<uint8_t> m_chunk;
    std::string m_carry;  // ASCII: the start of a line cut by the chunk
    std::vector<std::string_view> m_fields;  // ASCII: the fields of the line read
    std::string m_error;
    std::vector<std::string> m_warnings;
};

/// How frames of a record become samples of a data file: analog channel c
/// is written as code − codeOffset (BINARY cannot hold −32768, which marks a
/// missing value: that one value is written as −32767 and counted), switch
/// channels as the record's switch words with the bits above the last
/// channel cleared.
struct FrameEncoding {
    DataFormat format = DataFormat::Binary;
    int analog = 0;
    int digital = 0;
    int frameWords = 0;
    int32_t codeOffset = 0;
};

/// Appends one sample per frame of `frames` (frameWords words each) to
/// `out`, numbered from `firstNumber`, with the time stamps given.
/// Returns how many values had to be moved off the missing-value mark.
int64_t encodeSamples(const FrameEncoding& e, std::span<const uint16_t> frames,
                      int64_t firstNumber, std::span<const int64_t> timestamps,
                      std::vector<uint8_t>& out);

/// The parts of a .cff.
struct CffParts {
    std::vector<uint8_t> cfg;
    std::vector<uint8_t> inf;
    std::vector<uint8_t> hdr;
    DatRange dat;
    std::optional<DataFormat> datFormat;  // as the DAT part's heading names it
    int64_t datFirstLine = 1;            // line of the .cff where ASCII data begin
    std::string error;                   // "line N: …" when it is not a usable .cff
    std::vector<std::string> warnings;
};
CffParts splitCff(const RecordSource& src);

/// The heading of a part of a .cff: "--- file type: CFG ---", "--- file
/// type: DAT BINARY: 1234 ---" ….
std::string cffHeading(const char* type, std::optional<DataFormat> dat = {},
                       std::optional<uint64_t> bytes = {});

}  // namespace movanta::recording::comtrade
