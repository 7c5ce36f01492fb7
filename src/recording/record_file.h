// The record file: one fault record (or one saved stretch of data) as a
// 92-byte header, the sample blocks, the configuration record in force when
// the data were taken and an optional GBK user text.
//
// Everything that reads a record treats it as untrusted input: every range
// is checked against DataBytes and the real file size before anything is
// read or allocated, and offsets are computed in 64 bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "config/config_record.h"

namespace movanta::recording {

inline constexpr std::size_t kRecordHeaderSize = 92;
inline constexpr int16_t kRecordMajor = 2;
inline constexpr int16_t kRecordMinor = 1;
/// Size of the configuration record embedded in a current record file.
inline constexpr std::size_t kRecordConfigSize = 39784;

/// Where a file keeps its parts after the header.
enum class RecordLayout : uint8_t {
    /// A record file: sample data, configuration record, user text.
    Record,
    /// A continuous file (written block by block during a run):
    /// configuration record, sample data, text.
    Continuous,
};

/// The 92-byte header, field by field.
struct RecordHeader {
    int32_t HeaderSize = static_cast<int32_t>(kRecordHeaderSize);
    int16_t Major = kRecordMajor;
    int16_t Minor = kRecordMinor;
    std::array<uint8_t, 2> Magic{'M', 'V'};
    int16_t FrameWords = 0;   // 16-bit words per frame
    int32_t Total_Line = 0;
    int32_t Analog_Num = 0;
    int32_t SW_Num = 0;
    int32_t NumSamp = 0;      // frames per block
    float SampleRate = 0.0f;  // per channel, Hz
    int32_t ADBit = 0;
    double TriggerTime = 0.0;  // days since 1899-12-30
    int32_t PreBlocks = 0;     // blocks before the trigger block
    int32_t TriggerOffset = 0;  // frame of the trigger inside the trigger block
    int32_t TotalBlocks = 0;
    int32_t DataBytes = 0;
    int32_t CompressRatio = 1;
    int32_t CompressType = 0;
    int32_t CompressedBlocks = 0;  // how many of the last blocks are compressed
    int32_t DataGap = 0;
    int32_t TriggerKind = 0;  // 0 manual or saved, 1 switch channel, 2 algorithm
    int32_t TriggerChannel = 0;
    int32_t AlgorithmNo = 0;
    int32_t TriggerType = 0;
    /// Not stored in the header: found in the file by readHeader() and
    /// checkRecord() (recordLayout()), and chosen by the writer of a file.
    RecordLayout layout = RecordLayout::Record;

    bool operator==(const RecordHeader&) const = default;

    /// Where the sample data, the configuration record and the text length
    /// field lie (DataBytes taken as 0 when negative).
    uint64_t dataOffset() const;
    uint64_t configOffset() const;
    uint64_t textOffset() const;

    /// Header size field 92 and magic "MV".
    bool isCurrent() const;
    /// TotalBlocks × NumSamp × FrameWords × 2, computed without overflow.
    int64_t expectedDataBytes() const;
    /// NumSamp × FrameWords × 2 (negative factors give a negative result).
    int64_t blockBytes() const;
};

/// A header whose frame geometry (words per frame, lines, channel counts,
/// frames per block, rate, A/D bits) is that of a configuration record's
/// summary; the writer fills in the rest.
RecordHeader headerForConfiguration(const config::ConfigRecordSummary& s);

std::array<uint8_t, kRecordHeaderSize> packRecordHeader(const RecordHeader& h);
/// The fields of the first 92 bytes, whatever they hold; empty when fewer
/// than 92 bytes are given.
std::optional<RecordHeader> unpackRecordHeader(std::span<const uint8_t> bytes);

/// "F" + trigger time as yyyymmddhhnnss + ".DAT".
std::string recordFileName(double triggerTime);

/// Writes a record file: header, the block data (given in up to two pieces,
/// e.g. a range of the block ring that wraps), the configuration record, the
/// user text length and the user text as GBK. Creates or truncates the file.
/// Refuses (writing nothing) a header that is not a current one, a DataBytes
/// that differs from the pieces' total or a configuration record that is not
/// kRecordConfigSize bytes. Any write error (short write, disk full) is a
/// failure, and the partial file is removed; `why` (when given) then says
/// what failed, in the system's words. Touches no shared state.
bool writeRecordFile(const std::string& path, const RecordHeader& h,
                     std::span<const uint8_t> dataFirst, std::span<const uint8_t> dataSecond,
                     std::span<const uint8_t> configRecord, const std::string& userTextUtf8,
                     std::string* why = nullptr);

/// Writes a record file piece by piece, for a record too large to hold in
/// memory at once: the header at open(), the sample data in any number of
/// pieces, the configuration record and the user text (as GBK) at finish().
/// The same refusals as writeRecordFile(); the file appears under its name
/// only when finish() succeeds, so a failed write leaves nothing behind.
class RecordFileWriter {
public:
    bool open(const std::string& path, const RecordHeader& h);
    bool writeData(std::span<const uint8_t> bytes);
    bool finish(std::span<const uint8_t> configRecord, const std::string& userTextUtf8);
    /// What failed, in the system's words.
    const std::string& error() const { return m_error; }

private:
    bool refuse(const std::string& why);

    base::OutputFile m_out;
    RecordHeader m_header;
    uint64_t m_dataBytes = 0;
    std::string m_error;
};

/// Random access to the bytes of a record: a file or a buffer in memory.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual uint64_t size() const = 0;
    /// Reads exactly out.size() bytes at `offset`; false when they are not all there.
    virtual bool readAt(uint64_t offset, std::span<uint8_t> out) const = 0;
};

class BufferSource final : public RecordSource {
public:
    explicit BufferSource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint64_t size() const override { return m_bytes.size(); }
    bool readAt(uint64_t offset, std::span<uint8_t> out) const override;

private:
    std::span<const uint8_t> m_bytes;
};

/// A record file opened for reading; the size is taken once at opening.
class FileSource final : public RecordSource {
public:
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    /// Why the file could not be opened (empty when open).
    const std::string& error() const { return m_error; }
    uint64_t size() const override { return m_size; }
    bool readAt(uint64_t offset, std::span<uint8_t> out) const override;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    std::string m_error;
};

/// Why a header cannot be the header of a record, whatever the rest of the
/// file holds; empty when it can. Besides the size field 92 and the magic
/// "MV" these are the sizes every record obeys: no negative block count,
/// frames per block or frame words; blocks that hold samples when there are
/// blocks; a DataBytes that the block geometry gives; and channel counts and
/// A/D bits that a configuration record can carry. A header that breaks one
/// of them locates nothing after it, so none of its fields mean anything.
std::optional<std::string> headerProblem(const RecordHeader& h);

/// Which layout a file with this header has: Continuous when a valid
/// configuration record follows the header and the sample data do not end
/// in one (with no blocks counted: when whole blocks follow it and no text
/// accounts for the size), else Record. With no blocks both layouts read
/// the same.
RecordLayout recordLayout(const RecordSource& src, const RecordHeader& h);

/// The header when the file holds 92 bytes that headerProblem() accepts,
/// with the layout the file has.
std::optional<RecordHeader> readHeader(const RecordSource& src);
/// Blocks first … last (inclusive, 0-based) of the sample data; empty when
/// the range lies outside the blocks, outside DataBytes or outside the file.
std::optional<std::vector<uint8_t>> readData(const RecordSource& src, const RecordHeader& h,
                                             int64_t firstBlock, int64_t lastBlock);
/// All DataBytes of sample data.
std::optional<std::vector<uint8_t>> readAllData(const RecordSource& src, const RecordHeader& h);
/// The kRecordConfigSize bytes of the configuration record.
std::optional<std::vector<uint8_t>> readConfiguration(const RecordSource& src,
                                                      const RecordHeader& h);

struct UserText {
    bool lengthPresent = false;
    std::string gbk;  // as stored
};
/// The user text after the configuration record (after the data in a
/// continuous file). A file that ends where the text length would be has no
/// text. A cut length field, a
/// negative length or a length beyond the end of the file is a failure.
std::optional<UserText> readUserText(const RecordSource& src, const RecordHeader& h);

/// The part of a record that the first broken consistency rule concerns.
/// Parts follow each other in the file, so every part after a damaged one
/// is unusable too, and every part before it is whole.
enum class RecordDamage {
    None,           // consistent
    NotARecord,     // the header: cut, not a current one, or impossible sizes
    Blocks,         // the file ends inside the sample data
    Configuration,  // all blocks are there; the configuration record is cut,
                    // invalid or disagrees with the header
    UserText,       // blocks and configuration record are whole; the user
                    // text is cut or followed by bytes it does not account for
};

/// Result of the consistency rules: ok, or a short English reason, the
/// damaged part and how many blocks are wholly in the file.
struct RecordCheck {
    bool ok = false;
    std::string reason;
    RecordDamage damage = RecordDamage::NotARecord;
    /// Blocks wholly inside the file, never more than the header counts
    /// (0 when the file is not a record).
    int64_t wholeBlocks = 0;
    RecordLayout layout = RecordLayout::Record;
    /// A continuous file: the whole blocks after its configuration record,
    /// as many as the file size allows (more than the header counts when
    /// the run ended without closing the file).
    int64_t blocksInFile = 0;
};

/// The four consistency rules: a complete current header with possible
/// sizes (headerProblem), DataBytes that matches the block geometry, a valid
/// configuration record that agrees with the header, and a file size that
/// accounts for every byte. Both layouts are checked, each in its order.
RecordCheck checkRecord(const RecordSource& src);
RecordCheck checkRecordBytes(std::span<const uint8_t> file);

enum class RecordVersion { Current, V1, V0, Unknown };
const char* recordVersionName(RecordVersion v);

/// Names the layout of a file: Current for a 92-byte header with magic
/// "MV" (consistent or not), else V1 or V0 when the file matches an older
/// layout (84-byte header, 37600- or 29200-byte configuration record), else
/// Unknown.
RecordVersion recogniseRecord(const RecordSource& src);
RecordVersion recogniseRecordBytes(std::span<const uint8_t> file);

}  // namespace movanta::recording
