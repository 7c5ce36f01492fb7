#include "recording/record_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/bytes.h"
#include "base/gbk.h"
#include "base/ole_date.h"
#include "config/channel_model.h"
#include "config/config_record.h"

namespace movanta::recording {

static_assert(kRecordConfigSize == config::kConfigRecordSize);

namespace {

constexpr uint64_t kHeader = kRecordHeaderSize;
constexpr uint64_t kConfig = kRecordConfigSize;
// The A/D bits a configuration record may carry.
constexpr int32_t kMinAdBit = 8;
constexpr int32_t kMaxAdBit = 16;

// The older layouts: an 84-byte header equal to bytes 8..91 of the current
// one, then the data, then a shorter configuration record.
constexpr uint64_t kOldHeader = 84;
constexpr uint64_t kOldDataBytesOffset = 48;
constexpr uint64_t kV0Config = 29200;
constexpr uint64_t kV1Config = 37600;
constexpr uint64_t kOldFullScaleOffset = 60;
constexpr uint64_t kOldAdBitOffset = 64;

bool magicOk(const RecordHeader& h) { return h.Magic[0] == 'M' && h.Magic[1] == 'V'; }

// Reads an int32 at `offset`; empty when the four bytes are not there.
std::optional<int32_t> readI32(const RecordSource& src, uint64_t offset) {
    std::array<uint8_t, 4> b{};
    if (!src.readAt(offset, b)) return std::nullopt;
    return static_cast<int32_t>(base::getU32le(b.data()));
}

// Reads `count` bytes at `offset` after making sure the file holds them, so
// that a lying length never turns into a huge allocation.
std::optional<std::vector<uint8_t>> readRange(const RecordSource& src, uint64_t offset,
                                              uint64_t count) {
    const uint64_t size = src.size();
    if (offset > size || count > size - offset) return std::nullopt;
    std::vector<uint8_t> out(static_cast<std::size_t>(count));
    if (!src.readAt(offset, out)) return std::nullopt;
    return out;
}

// Writes all of `data`, retrying partial writes; false on any error.
bool writeAll(int fd, std::span<const uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;  // no progress: treat as a full device
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Where the user text length field would be, and how many bytes follow the
// configuration record; empty when the configuration record does not fit.
struct Tail {
    uint64_t configEnd = 0;
    uint64_t rest = 0;
};
std::optional<Tail> tailOf(uint64_t fileSize, uint64_t configOffset, uint64_t configSize) {
    if (configOffset > fileSize || configSize > fileSize - configOffset) return std::nullopt;
    Tail t;
    t.configEnd = configOffset + configSize;
    t.rest = fileSize - t.configEnd;
    return t;
}

// The file size the length field (if any) asks for: configEnd when there is
// no field or it is negative (so such a file can only be consistent without
// extra bytes), else configEnd + 4 + L.
uint64_t expectedSize(const RecordSource& src, const Tail& t) {
    if (t.rest < 4) return t.configEnd;
    const auto L = readI32(src, t.configEnd);
    if (!L || *L < 0) return t.configEnd;
    return t.configEnd + 4 + static_cast<uint64_t>(*L);
}

bool matchesOldLayout(const RecordSource& src, uint64_t configSize) {
    std::array<uint8_t, kOldHeader> head{};
    if (!src.readAt(0, head)) return false;
    if (head[0] != 'M' || head[1] != 'V') return false;
    const int32_t dataBytes = static_cast<int32_t>(base::getU32le(&head[kOldDataBytesOffset]));
    if (dataBytes < 0) return false;
    const auto tail = tailOf(src.size(), kOldHeader + static_cast<uint64_t>(dataBytes), configSize);
    if (!tail) return false;
    const uint64_t configOffset = tail->configEnd - configSize;
    std::array<uint8_t, 8> scale{};
    if (!src.readAt(configOffset + kOldFullScaleOffset, scale)) return false;
    const double fullScale = base::getF32le(&scale[0]);
    const int32_t bits = static_cast<int32_t>(base::getU32le(&scale[kOldAdBitOffset - kOldFullScaleOffset]));
    if (bits < 8 || bits > 32) return false;
    // 2^b is exact in a double for b ≤ 32; a NaN full scale never matches.
    if (std::ldexp(1.0, bits) != fullScale + 1.0) return false;
    return src.size() == expectedSize(src, *tail);
}

}  // namespace

// --- Header -----------------------------------------------------------------

bool RecordHeader::isCurrent() const {
    return HeaderSize == static_cast<int32_t>(kRecordHeaderSize) && magicOk(*this);
}

uint64_t RecordHeader::dataOffset() const {
    return layout == RecordLayout::Continuous ? kHeader + kConfig : kHeader;
}

uint64_t RecordHeader::configOffset() const {
    return layout == RecordLayout::Continuous ? kHeader
                                              : kHeader + static_cast<uint64_t>(std::max(DataBytes, 0));
}

uint64_t RecordHeader::textOffset() const {
    return kHeader + kConfig + static_cast<uint64_t>(std::max(DataBytes, 0));
}

int64_t RecordHeader::blockBytes() const {
    return static_cast<int64_t>(NumSamp) * FrameWords * 2;
}

int64_t RecordHeader::expectedDataBytes() const {
    // |TotalBlocks × NumSamp| < 2^62 and × FrameWords × 2 could overflow, so
    // go through a double first to keep the product in range.
    const double approx = static_cast<double>(TotalBlocks) * NumSamp * FrameWords * 2.0;
    if (std::fabs(approx) > 9.0e18) return approx > 0 ? std::numeric_limits<int64_t>::max()
                                                       : std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(TotalBlocks) * NumSamp * FrameWords * 2;
}

std::array<uint8_t, kRecordHeaderSize> packRecordHeader(const RecordHeader& h) {
    std::array<uint8_t, kRecordHeaderSize> out{};
    base::ByteWriter w(out);
    w.i32(h.HeaderSize);
    w.i16(h.Major);
    w.i16(h.Minor);
    w.u8(h.Magic[0]);
    w.u8(h.Magic[1]);
    w.i16(h.FrameWords);
    w.i32(h.Total_Line);
    w.i32(h.Analog_Num);
    w.i32(h.SW_Num);
    w.i32(h.NumSamp);
    w.f32(h.SampleRate);
    w.i32(h.ADBit);
    w.f64(h.TriggerTime);
    w.i32(h.PreBlocks);
    w.i32(h.TriggerOffset);
    w.i32(h.TotalBlocks);
    w.i32(h.DataBytes);
    w.i32(h.CompressRatio);
    w.i32(h.CompressType);
    w.i32(h.CompressedBlocks);
    w.i32(h.DataGap);
    w.i32(h.TriggerKind);
    w.i32(h.TriggerChannel);
    w.i32(h.AlgorithmNo);
    w.i32(h.TriggerType);
    return out;
}

std::optional<RecordHeader> unpackRecordHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < kRecordHeaderSize) return std::nullopt;
    base::ByteReader r(bytes.first(kRecordHeaderSize));
    RecordHeader h;
    h.HeaderSize = r.i32();
    h.Major = r.i16();
    h.Minor = r.i16();
    h.Magic[0] = r.u8();
    h.Magic[1] = r.u8();
    h.FrameWords = r.i16();
    h.Total_Line = r.i32();
    h.Analog_Num = r.i32();
    h.SW_Num = r.i32();
    h.NumSamp = r.i32();
    h.SampleRate = r.f32();
    h.ADBit = r.i32();
    h.TriggerTime = r.f64();
    h.PreBlocks = r.i32();
    h.TriggerOffset = r.i32();
    h.TotalBlocks = r.i32();
    h.DataBytes = r.i32();
    h.CompressRatio = r.i32();
    h.CompressType = r.i32();
    h.CompressedBlocks = r.i32();
    h.DataGap = r.i32();
    h.TriggerKind = r.i32();
    h.TriggerChannel = r.i32();
    h.AlgorithmNo = r.i32();
    h.TriggerType = r.i32();
    if (!r.ok()) return std::nullopt;
    return h;
}

std::string recordFileName(double triggerTime) {
    return "F" + base::formatCompact(triggerTime) + ".DAT";
}

// --- Writing ----------------------------------------------------------------

bool writeRecordFile(const std::string& path, const RecordHeader& h,
                     std::span<const uint8_t> dataFirst, std::span<const uint8_t> dataSecond,
                     std::span<const uint8_t> configRecord, const std::string& userTextUtf8,
                     std::string* why) {
    auto refuse = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (!h.isCurrent() || h.DataBytes < 0) return refuse("invalid record header");
    if (static_cast<uint64_t>(h.DataBytes) !=
        static_cast<uint64_t>(dataFirst.size()) + dataSecond.size())
        return refuse("record data size mismatch");
    if (configRecord.size() != kRecordConfigSize) return refuse("invalid configuration record");
    const std::string text = base::utf8ToGbk(userTextUtf8);
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return refuse("user text too long");

    // The record is written under a temporary name and renamed when whole,
    // so that a program that ends while writing never leaves a cut file under
    // a record's name. A path that names something else than a regular file
    // (a device) is written directly.
    struct stat existing {};
    const bool direct = ::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode);
    const std::string target = direct ? path : path + ".part";
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return refuse(std::strerror(errno));
    const auto header = packRecordHeader(h);
    std::array<uint8_t, 4> length{};
    base::putU32le(length.data(), static_cast<uint32_t>(text.size()));
    errno = 0;
    bool ok = writeAll(fd, header) && writeAll(fd, dataFirst) && writeAll(fd, dataSecond) &&
              writeAll(fd, configRecord) && writeAll(fd, length) &&
              writeAll(fd, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    // A short write without an error is a full device.
    int error = ok ? 0 : (errno != 0 ? errno : ENOSPC);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // On the disk before it takes the record's name.
    if (ok && regular && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    // A delayed write error (e.g. on a network file system) shows up at close.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !direct && ::rename(target.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    // A half-written record would only be found later as a corrupt file.
    // Only a regular file is removed: the path may name a device.
    if (!ok && regular) ::unlink(target.c_str());
    if (!ok && why) *why = std::strerror(error);
    return ok;
}

bool RecordFileWriter::refuse(const std::string& why) {
    if (m_error.empty()) m_error = why;
    m_out.abandon();
    return false;
}

bool RecordFileWriter::open(const std::string& path, const RecordHeader& h) {
    m_error.clear();
    m_dataBytes = 0;
    m_header = h;
    if (!h.isCurrent() || h.DataBytes < 0) return refuse("invalid record header");
    if (!m_out.open(path)) return refuse(m_out.error());
    const auto header = packRecordHeader(h);
    if (!m_out.write(header)) return refuse(m_out.error());
    return true;
}

bool RecordFileWriter::writeData(std::span<const uint8_t> bytes) {
    if (!m_error.empty()) return false;
    m_dataBytes += bytes.size();
    if (m_dataBytes > static_cast<uint64_t>(m_header.DataBytes))
        return refuse("record data size mismatch");
    if (!m_out.write(bytes)) return refuse(m_out.error());
    return true;
}

bool RecordFileWriter::finish(std::span<const uint8_t> configRecord,
                              const std::string& userTextUtf8) {
    if (!m_error.empty()) return false;
    if (m_dataBytes != static_cast<uint64_t>(m_header.DataBytes))
        return refuse("record data size mismatch");
    if (configRecord.size() != kRecordConfigSize) return refuse("invalid configuration record");
    const std::string text = base::utf8ToGbk(userTextUtf8);
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return refuse("user text too long");
    std::array<uint8_t, 4> length{};
    base::putU32le(length.data(), static_cast<uint32_t>(text.size()));
    if (!m_out.write(configRecord) || !m_out.write(length) || !m_out.write(text) || !m_out.commit())
        return refuse(m_out.error());
    return true;
}

// --- Sources ----------------------------------------------------------------

bool BufferSource::readAt(uint64_t offset, std::span<uint8_t> out) const {
    if (offset > m_bytes.size() || out.size() > m_bytes.size() - offset) return false;
    if (!out.empty()) std::memcpy(out.data(), m_bytes.data() + offset, out.size());
    return true;
}

FileSource::FileSource(const std::string& path) {
    // Non-blocking so that a FIFO named by mistake cannot hang the opener;
    // it is refused below as not a regular file.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        m_error = std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_size = static_cast<uint64_t>(st.st_size);
}

FileSource::~FileSource() {
    if (m_fd >= 0) ::close(m_fd);
}

bool FileSource::readAt(uint64_t offset, std::span<uint8_t> out) const {
    if (m_fd < 0) return false;
    if (offset > m_size || out.size() > m_size - offset) return false;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(m_fd, out.data() + done, out.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;  // the file shrank under us
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// --- Reading ----------------------------------------------------------------

std::optional<std::string> headerProblem(const RecordHeader& h) {
    if (h.HeaderSize != static_cast<int32_t>(kRecordHeaderSize))
        return "header size " + std::to_string(h.HeaderSize);
    if (!magicOk(h)) return std::string("bad magic");
    // Negative factors could multiply out to a matching positive product,
    // so they are refused before the product is compared.
    if (h.TotalBlocks < 0 || h.NumSamp < 0 || h.FrameWords < 0)
        return std::string("negative block count, frames per block or frame words");
    if (h.TotalBlocks > 0 && h.blockBytes() == 0)
        return "blocks hold no samples (" + std::to_string(h.NumSamp) + " frames of " +
               std::to_string(h.FrameWords) + " words)";
    if (h.expectedDataBytes() != h.DataBytes)
        return std::string("DataBytes does not match blocks x frames x words x 2");
    // The header repeats the configuration record's counts, which the
    // configuration's own validity check bounds.
    if (h.Analog_Num < 0 || h.Analog_Num > config::kMaxAnalog)
        return "analog channels " + std::to_string(h.Analog_Num) + " outside 0.." +
               std::to_string(config::kMaxAnalog);
    if (h.SW_Num < 0 || h.SW_Num > config::kMaxSwitch)
        return "switch channels " + std::to_string(h.SW_Num) + " outside 0.." +
               std::to_string(config::kMaxSwitch);
    if (h.ADBit < kMinAdBit || h.ADBit > kMaxAdBit)
        return "A/D bits " + std::to_string(h.ADBit) + " outside " + std::to_string(kMinAdBit) +
               ".." + std::to_string(kMaxAdBit);
    return std::nullopt;
}

std::optional<RecordHeader> readHeader(const RecordSource& src) {
    std::array<uint8_t, kRecordHeaderSize> bytes{};
    if (!src.readAt(0, bytes)) return std::nullopt;
    auto h = unpackRecordHeader(bytes);
    if (!h || headerProblem(*h)) return std::nullopt;
    h->layout = recordLayout(src, *h);
    return h;
}

RecordLayout recordLayout(const RecordSource& src, const RecordHeader& h) {
    if (h.DataBytes < 0) return RecordLayout::Record;
    auto configAt = [&src](uint64_t offset) {
        // Most files fail on the size field; only a likely one is read whole.
        const auto size = readI32(src, offset);
        if (!size || *size != static_cast<int32_t>(kConfig)) return false;
        const auto rec = readRange(src, offset, kConfig);
        return rec && config::checkConfigRecord(*rec);
    };
    if (!configAt(kHeader)) return RecordLayout::Record;
    if (h.DataBytes > 0)
        return configAt(kHeader + static_cast<uint64_t>(h.DataBytes)) ? RecordLayout::Record
                                                                       : RecordLayout::Continuous;
    // No blocks counted: the two layouts differ only in a continuous file
    // that has blocks its header does not count yet (its run ended before
    // the first backup), and whose text therefore does not account for the
    // size.
    const int64_t B = h.blockBytes();
    if (B <= 0 || src.size() < kHeader + kConfig + static_cast<uint64_t>(B)) return RecordLayout::Record;
    const Tail t{kHeader + kConfig, src.size() - kHeader - kConfig};
    return src.size() == expectedSize(src, t) ? RecordLayout::Record : RecordLayout::Continuous;
}

std::optional<std::vector<uint8_t>> readData(const RecordSource& src, const RecordHeader& h,
                                             int64_t firstBlock, int64_t lastBlock) {
    const int64_t blockBytes = h.blockBytes();
    if (h.DataBytes < 0 || blockBytes <= 0) return std::nullopt;
    if (firstBlock < 0 || lastBlock < firstBlock || lastBlock >= h.TotalBlocks) return std::nullopt;
    // After this blockBytes < 2^31 and lastBlock < 2^31, so the products
    // below stay well inside 64 bits.
    if (blockBytes > h.DataBytes) return std::nullopt;
    const int64_t begin = firstBlock * blockBytes;
    const int64_t end = (lastBlock + 1) * blockBytes;
    if (end > h.DataBytes) return std::nullopt;
    return readRange(src, h.dataOffset() + static_cast<uint64_t>(begin), static_cast<uint64_t>(end - begin));
}

std::optional<std::vector<uint8_t>> readAllData(const RecordSource& src, const RecordHeader& h) {
    if (h.DataBytes < 0) return std::nullopt;
    return readRange(src, h.dataOffset(), static_cast<uint64_t>(h.DataBytes));
}

std::optional<std::vector<uint8_t>> readConfiguration(const RecordSource& src,
                                                      const RecordHeader& h) {
    if (h.DataBytes < 0) return std::nullopt;
    return readRange(src, h.configOffset(), kConfig);
}

std::optional<UserText> readUserText(const RecordSource& src, const RecordHeader& h) {
    if (h.DataBytes < 0) return std::nullopt;
    const uint64_t at = h.textOffset();
    if (at > src.size()) return std::nullopt;
    UserText out;
    if (src.size() == at) return out;
    const auto L = readI32(src, at);
    if (!L || *L < 0) return std::nullopt;
    out.lengthPresent = true;
    const auto text = readRange(src, at + 4, static_cast<uint64_t>(*L));
    if (!text) return std::nullopt;
    out.gbk.assign(text->begin(), text->end());
    return out;
}

// --- Consistency --------------------------------------------------------------

RecordCheck checkRecord(const RecordSource& src) {
    RecordCheck c;
    auto fail = [&c](RecordDamage damage, std::string reason) {
        c.damage = damage;
        c.reason = std::move(reason);
        if (damage == RecordDamage::NotARecord) c.wholeBlocks = 0;
        return c;
    };

    // Rule 1 and rule 2: a complete current header whose sizes a record can
    // have, DataBytes included.
    std::array<uint8_t, kRecordHeaderSize> bytes{};
    if (!src.readAt(0, bytes)) return fail(RecordDamage::NotARecord, "header incomplete");
    RecordHeader h = *unpackRecordHeader(bytes);
    if (h.HeaderSize != static_cast<int32_t>(kRecordHeaderSize) || !magicOk(h)) {
        const RecordVersion v = recogniseRecord(src);
        if (v == RecordVersion::V0 || v == RecordVersion::V1)
            return fail(RecordDamage::NotARecord,
                        std::string("older record layout ") + recordVersionName(v));
    }
    if (auto problem = headerProblem(h)) return fail(RecordDamage::NotARecord, std::move(*problem));
    h.layout = recordLayout(src, h);
    c.layout = h.layout;

    // The blocks the file holds whole. A file cut while it was written ends
    // inside the data; what is there stays readable block by block.
    const uint64_t size = src.size();
    const int64_t blockBytes = h.blockBytes();
    const uint64_t dataStart = h.dataOffset();
    const uint64_t present = size > dataStart ? size - dataStart : 0;
    c.wholeBlocks = h.TotalBlocks;
    if (h.layout == RecordLayout::Continuous)
        c.blocksInFile = static_cast<int64_t>(present / static_cast<uint64_t>(blockBytes));
    auto blocksCut = [&] {
        if (present >= static_cast<uint64_t>(h.DataBytes)) return false;
        c.wholeBlocks = blockBytes > 0 ? static_cast<int64_t>(present / static_cast<uint64_t>(blockBytes)) : 0;
        return true;
    };
    auto cutReason = [&] {
        return "data cut: " + std::to_string(c.wholeBlocks) + " of " + std::to_string(h.TotalBlocks) +
               " blocks whole";
    };
    if (h.layout == RecordLayout::Record && blocksCut()) return fail(RecordDamage::Blocks, cutReason());

    // Rule 3: a valid configuration record that agrees with the header.
    const auto rec = readConfiguration(src, h);
    if (!rec) return fail(RecordDamage::Configuration, "configuration record incomplete");
    if (!config::checkConfigRecord(*rec))
        return fail(RecordDamage::Configuration, "configuration record invalid");
    const auto s = config::summarizeConfigRecord(*rec);
    auto disagrees = [&](const char* what) {
        if (h.layout == RecordLayout::Continuous) blocksCut();
        return fail(RecordDamage::Configuration,
                    std::string("configuration disagrees with header (") + what + ")");
    };
    if (s.numChn != h.FrameWords) return disagrees("frame words");
    if (s.analogNum != h.Analog_Num) return disagrees("analog channels");
    if (s.swNum != h.SW_Num) return disagrees("switch channels");
    if (s.adBit != h.ADBit) return disagrees("A/D bits");
    if (s.numSamp != h.NumSamp) return disagrees("frames per block");
    if (h.layout == RecordLayout::Continuous && blocksCut()) return fail(RecordDamage::Blocks, cutReason());

    // Rule 4: the size accounts for every byte, user text included.
    const Tail tail{h.textOffset(), size - h.textOffset()};
    const uint64_t expected = expectedSize(src, tail);
    if (size != expected) {
        std::string reason = "file size " + std::to_string(size) + " expected " + std::to_string(expected);
        if (h.layout == RecordLayout::Continuous && c.blocksInFile > h.TotalBlocks)
            reason += "; continuous file with " + std::to_string(c.blocksInFile) +
                      " whole blocks (a repair counts them)";
        return fail(RecordDamage::UserText, std::move(reason));
    }
    c.ok = true;
    c.damage = RecordDamage::None;
    return c;
}

RecordCheck checkRecordBytes(std::span<const uint8_t> file) {
    return checkRecord(BufferSource(file));
}

const char* recordVersionName(RecordVersion v) {
    switch (v) {
        case RecordVersion::Current: return "current";
        case RecordVersion::V1: return "V1";
        case RecordVersion::V0: return "V0";
        case RecordVersion::Unknown: break;
    }
    return "unknown";
}

RecordVersion recogniseRecord(const RecordSource& src) {
    std::array<uint8_t, kRecordHeaderSize> bytes{};
    if (src.readAt(0, bytes) && unpackRecordHeader(bytes)->isCurrent()) return RecordVersion::Current;
    if (matchesOldLayout(src, kV1Config)) return RecordVersion::V1;
    if (matchesOldLayout(src, kV0Config)) return RecordVersion::V0;
    return RecordVersion::Unknown;
}

RecordVersion recogniseRecordBytes(std::span<const uint8_t> file) {
    return recogniseRecord(BufferSource(file));
}

RecordHeader headerForConfiguration(const config::ConfigRecordSummary& s) {
    RecordHeader h;
    h.FrameWords = s.numChn;
    h.Total_Line = s.totalLine;
    h.Analog_Num = s.analogNum;
    h.SW_Num = s.swNum;
    h.NumSamp = s.numSamp;
    h.SampleRate = s.chnFrq;
    h.ADBit = s.adBit;
    return h;
}

}  // namespace movanta::recording
