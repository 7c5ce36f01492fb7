// The history dialog: check report, acceptance check, block range, delete,
// user-text update and repair.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/bytes.h"
#include "base/gbk.h"
#include "base/numbers.h"
#include "base/ole_date.h"
#include "config/config_files.h"
#include "config/config_record.h"
#include "recording/history.h"

namespace movanta::recording {

namespace {

constexpr uint64_t kHeader = kRecordHeaderSize;
constexpr uint64_t kConfig = kRecordConfigSize;

constexpr const char* kNoValidFile = "未选定有效文件";
constexpr const char* kRepairTextUtf8 = "修复的历史数据文件";

// Thrown inside the check when a read fails on bytes the file does hold.
struct ReadFailed {};

void readOrThrow(const RecordSource& src, uint64_t offset, std::span<uint8_t> out) {
    if (!src.readAt(offset, out)) throw ReadFailed{};
}

bool fits(const RecordSource& src, uint64_t offset, uint64_t count) {
    const uint64_t size = src.size();
    return offset <= size && count <= size - offset;
}

std::string triggerKindName(int32_t kind) {
    switch (kind) {
        case 0:
            return "手动";
        case 1:
            return "开关量通道";
        case 2:
            return "模拟量通道";
        default:
            return "未知(警告!)";
    }
}

// Writes all of `data` at `offset`; false on any error.
bool pwriteAll(int fd, std::span<const uint8_t> data, uint64_t offset) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace

// ---------------------------------------------------------------- dates

std::string historyDate(double t) {
    const auto f = base::fromOleDate(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", f.year, f.month, f.day);
    return buf;
}

std::string historyTime(double t) {
    const auto f = base::fromOleDate(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", f.hour, f.minute, f.second);
    return buf;
}

std::string historyDateTime(double t) {
    return historyDate(t) + " " + historyTime(t);
}

// ---------------------------------------------------------------- check report

HistoryCheck checkHistoryFile(const RecordSource* src, const std::string& fileName) {
    // A null source stops at once with BadName and no conclusion line; only failures from the
    // magic test on get the format conclusion in front of the report.
    HistoryCheck c;
    if (!src) {
        c.report = "非法的文件名!";
        c.result = CheckResult::BadName;
        return c;
    }
    // Every failure from the magic on ends with the conclusion naming an
    // older layout when the file is one.
    auto conclude = [&] {
        // The conclusion is prepended, so the report window shows the verdict first and the
        // details gathered so far below it; recogniseRecord only chooses which older layout to
        // name.
        const char* what = "未知格式";
        switch (recogniseRecord(*src)) {
            case RecordVersion::V1:
                what = "版本V1的旧文件";
                break;
            case RecordVersion::V0:
                what = "版本V0的旧文件";
                break;
            default:
                break;
        }
        c.report = std::string("结论: 本历史数据文件不可用(") + what + ")!\r\n\r\n" + c.report;
    };
    // Any ReadFailed or bad_alloc thrown below skips every remaining rule and lands in the
    // read-error tail after the catch blocks.
    try {
        c.report = "历史数据库:" + fileName;
        std::array<uint8_t, kRecordHeaderSize> bytes{};
        // The header is read only when the file holds all 92 bytes; a shorter file keeps zero
        // bytes, so its bytes 8 and 9 fail the magic test.
        const bool complete = fits(*src, 0, kHeader);
        if (complete) readOrThrow(*src, 0, bytes);
        if (!complete || bytes[8] != 'M' || bytes[9] != 'V') {
            c.report += "\r\n文件头标志错误!";
            c.result = CheckResult::BadMagic;
            conclude();
            return c;
        }
        const RecordHeader h = *unpackRecordHeader(bytes);
        // The report lines are built from the raw header before its consistency is checked, so a
        // BadHeader report still shows the values that disagree.
        c.report +=
            "\r\n记录日期为:" + historyDate(h.TriggerTime) + "," + historyTime(h.TriggerTime);
        c.report += "\r\n 文件版本为:" + std::to_string(h.Major) + "." + std::to_string(h.Minor);
        c.report +=
            "\r\n AD板总通道数=" + std::to_string(h.FrameWords) +
            ",每块采样数=" + std::to_string(h.NumSamp) + ",AD芯片位数=" + std::to_string(h.ADBit) +
            ",通道组数=" + std::to_string(h.Total_Line) +
            ",模拟通道=" + std::to_string(h.Analog_Num) + ",开关通道=" + std::to_string(h.SW_Num);
        c.report += "\r\n 数据块数=" + std::to_string(h.TotalBlocks) +
                    ",其中压缩块=" + std::to_string(h.CompressedBlocks);
        if (h.CompressedBlocks != 0) c.report += ",压缩比=" + std::to_string(h.CompressRatio);
        c.report += ",频率=" + base::formatFixed(h.SampleRate, 2) + " Hz";
        c.report += "\r\n 记录触发类型: " + triggerKindName(h.TriggerKind);
        // Integer division truncates: DataBytes 1234567 is shown as 1234KB.
        c.report += "\r\n 要求数据容量=" + std::to_string(h.DataBytes / 1000) + "KB\r\n";
        // Set before the consistency rules, so the browser also receives the count of a BadHeader
        // or Repairable file.
        c.blockCount = h.TotalBlocks;

        // The geometry must account for DataBytes. A header size other than
        // 92, a negative factor or blocks without samples are as
        // inconsistent as a wrong product: nothing after the header could be
        // found with them, and no whole block could be loaded or repaired.
        if (h.HeaderSize != static_cast<int32_t>(kHeader) || h.TotalBlocks < 0 || h.NumSamp < 0 ||
            h.FrameWords < 0 || (h.TotalBlocks > 0 && h.blockBytes() == 0) ||
            h.expectedDataBytes() != h.DataBytes) {
            c.report += "\r\n错误:文件头格式错误";
            c.result = CheckResult::BadHeader;
            conclude();
            return c;
        }

        // Only this path sets fixEnabled, so Repairable is the one result the repair accepts; it
        // returns a copy of the report as it stands.
        auto repairable = [&](const char* line) {
            c.report += line;
            c.result = CheckResult::Repairable;
            c.fixEnabled = true;
            conclude();
            return c;
        };
        // A continuous file keeps its configuration record in front of the data.
        RecordHeader placed = h;
        // The copy gets its layout from the file, so configOffset and textOffset below follow the
        // continuous or the record placement while h stays as read.
        placed.layout = recordLayout(*src, h);
        c.layout = placed.layout;
        if (placed.layout == RecordLayout::Continuous) c.report += "\r\n 连续记录文件(配置信息在数据之前)";
        const uint64_t configOffset = placed.configOffset();
        // A configuration record that is cut short counts as repairable rather than a header
        // error, because a repair supplies a configuration record.
        if (!fits(*src, configOffset, kConfig)) return repairable("\r\n错误:文件配置信息格式错误");
        std::vector<uint8_t> rec(kConfig);
        readOrThrow(*src, configOffset, rec);
        const auto s = config::summarizeConfigRecord(rec);
        // The record must pass its own check and agree with the header on channel count, analog
        // and switch counts, A/D bits and samples per block; any single mismatch makes the file
        // repairable.
        if (!config::checkConfigRecord(rec) || s.numChn != h.FrameWords ||
            s.analogNum != h.Analog_Num || s.swNum != h.SW_Num || s.adBit != h.ADBit ||
            s.numSamp != h.NumSamp)
            return repairable("\r\n错误:文件配置信息格式错误");

        // The user text: what follows the configuration record (the data in
        // a continuous file) decides the size the file must have.
        const uint64_t configEnd = placed.textOffset();
        // A file that ends inside the part before the user text cannot have the required size.
        if (configEnd > src->size()) return repairable("\r\n错误:文件尺寸不匹配");
        const uint64_t rest = src->size() - configEnd;
        uint64_t tail = 0;
        // With fewer than 4 bytes left there is no length field; tail stays 0, so the file is
        // valid only if it ends exactly at configEnd.
        if (rest < 4) {
            c.userText = "\r\n无用户自定义信息!";
        } else {
            std::array<uint8_t, 4> lb{};
            readOrThrow(*src, configEnd, lb);
            // The length field is read as signed, so values above 2^31 − 1 become negative.
            const int32_t L = static_cast<int32_t>(base::getU32le(lb.data()));
            if (L > 0) {
                // The tail counts the whole declared text even when the file is shorter, so the
                // size test below rejects a truncated text.
                tail = static_cast<uint64_t>(L) + 4;
                // A length beyond the end of the file is not read: the size
                // rule below fails for it anyway.
                if (static_cast<uint64_t>(L) <= rest - 4) {
                    std::string text(static_cast<std::size_t>(L), '\0');
                    readOrThrow(*src, configEnd + 4,
                                {reinterpret_cast<uint8_t*>(text.data()), text.size()});
                    c.userText = base::gbkToUtf8(text);
                } else {
                    c.userText = "\r\n无有效的用户自定义信息!";
                }
            } else {
                // A zero length needs only the 4-byte field; a negative length leaves tail 0, and
                // since at least 4 bytes remain the size test always fails for it.
                tail = L == 0 ? 4 : 0;
                c.userText = "\r\n无有效的用户自定义信息!";
            }
        }
        // Exact equality: configEnd 40000 with L = 10 needs a size of 40014; any trailing byte
        // makes the file repairable.
        if (src->size() == configEnd + tail) {
            c.report += "\r\nOK! 文件内部格式正确!\r\n";
            c.valid = true;
            c.report = "结论: 可使用本历史数据文件!\r\n\r\n" + c.report;
            return c;
        }
        return repairable("\r\n错误:文件尺寸不匹配");
    } catch (const ReadFailed&) {
    } catch (const std::bad_alloc&) {
    }
    // A read failure clears valid, result and fixEnabled, so neither confirm nor repair can act on
    // a half-finished check; the partial report is kept below the error line.
    c.valid = false;
    c.fixEnabled = false;
    c.result = CheckResult::None;
    c.readError = true;
    c.report = "错误: 读文件内容失败!\r\n\r\n" + c.report;
    return c;
}

// ---------------------------------------------------------------- acceptance check

bool acceptRecord(const RecordSource& src, std::span<uint8_t, kRecordConfigSize> configOut) {
    std::array<uint8_t, kRecordHeaderSize> bytes{};
    if (!src.readAt(0, bytes)) return false;
    RecordHeader h = *unpackRecordHeader(bytes);
    // A header that is not current, or one with a negative DataBytes, is refused before any layout
    // or offset is derived from it.
    if (!h.isCurrent() || h.DataBytes < 0) return false;
    h.layout = recordLayout(src, h);
    const uint64_t offset = h.configOffset();
    const uint64_t size = src.size();
    // The number of configuration bytes the file really holds, capped at 39784 and 0 when the
    // offset is at or beyond the end; reading just those fills configOut as far as the file goes
    // before a short record is rejected.
    const uint64_t avail = offset < size ? std::min<uint64_t>(size - offset, kConfig) : 0;
    if (avail > 0 && !src.readAt(offset, configOut.first(static_cast<std::size_t>(avail))))
        return false;
    if (avail < kConfig) return false;
    // The record's first 4 bytes, little-endian, must equal its own size.
    if (base::getU32le(configOut.data()) != kConfig) return false;
    const auto s = config::summarizeConfigRecord(configOut);
    // b is checked to lie in 8 … 32 and F to be finite before ldexp and trunc use them; for b =
    // 12, 4096 must equal trunc(F) + 1, so F must lie in [4095, 4096).
    if (s.adBit < 8 || s.adBit > 32 || !std::isfinite(s.fullScaleCode)) return false;
    if (std::ldexp(1.0, s.adBit) != std::trunc(static_cast<double>(s.fullScaleCode)) + 1.0)
        return false;
    // A negative length counts as a missing one, as in the consistency rules.
    const uint64_t configEnd = h.textOffset();
    if (configEnd > size) return false;
    uint64_t expected = configEnd;
    std::array<uint8_t, 4> lb{};
    // A length field that cannot be read leaves expected at configEnd, which fails anyway because
    // at least 4 bytes remain after it.
    if (size - configEnd >= 4 && src.readAt(configEnd, lb)) {
        const int32_t L = static_cast<int32_t>(base::getU32le(lb.data()));
        if (L >= 0) expected = configEnd + 4 + static_cast<uint64_t>(L);
    }
    return size == expected;
}

bool acceptRecordFile(const std::string& path, std::span<uint8_t, kRecordConfigSize> configOut) {
    FileSource src(path);
    // An unopened file is refused without touching configOut.
    if (!src.isOpen()) return false;
    return acceptRecord(src, configOut);
}

// ---------------------------------------------------------------- block range

int64_t readBlockField(const std::string& text) {
    // When parseInt fails, the text is trimmed of spaces and of one leading sign; an all-digit
    // remainder saturates by sign ("99999999999" gives INT32_MAX, "-99999999999" gives INT32_MIN),
    // while anything else, the empty text included, gives 0.
    if (const auto v = base::parseInt(text)) return *v;
    // A long run of digits is a number too large for the field, not text.
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty() ||
        !std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return 0;
    return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
}

BlockRange clampBlockRange(const std::string& firstText, const std::string& lastText,
                           int32_t blockCount) {
    // The highest block index, computed in 64 bits; a count of 0 or less gives 0, so the range
    // collapses to 0 … 0.
    const int64_t top = std::max<int64_t>(0, static_cast<int64_t>(blockCount) - 1);
    BlockRange r;
    // First is clamped to 0 … top. Last is then clamped to first … top, since first never exceeds
    // top. With 10 blocks, "5" and "3" give 5 … 5, and "-2" and "20" give 0 … 9.
    r.first = static_cast<int32_t>(std::clamp<int64_t>(readBlockField(firstText), 0, top));
    r.last = static_cast<int32_t>(
        std::clamp<int64_t>(readBlockField(lastText), r.first, std::max<int64_t>(top, r.first)));
    // A replacement text is returned only when the field differs from the canonical number: " 7"
    // or "007" becomes "7", while "7" is left alone.
    if (firstText != std::to_string(r.first)) r.firstText = std::to_string(r.first);
    if (lastText != std::to_string(r.last)) r.lastText = std::to_string(r.last);
    return r;
}

// ---------------------------------------------------------------- history dialog

HistoryBrowser::HistoryBrowser(std::string directory) : m_dir(std::move(directory)) {}

std::string HistoryBrowser::selectedPath() const {
    return joinPath(m_dir, m_fileName);
}

// Repair is disabled whatever the last check said, and the whole range is forced. The returned
// name is "F*.DAT" until a confirm remembers a real file.
std::string HistoryBrowser::open() {
    m_check.fixEnabled = false;
    m_wholeRange = true;
    runRangeRules();
    return m_remembered;
}

const HistoryCheck& HistoryBrowser::setFileName(const std::string& name) {
    m_fileName = name;
    const std::string path = selectedPath();
    std::optional<FileSource> file;
    file.emplace(path);
    // A file that fails to open is passed as null, so the check reports BadName.
    m_check = checkHistoryFile(file->isOpen() ? &*file : nullptr, name);
    // The count is replaced only when the header could be read; otherwise the previous file's
    // count stays.
    if (m_check.blockCount) m_blockCount = *m_check.blockCount;
    if (m_check.valid) {
        m_firstText = "0";
        // Computed in 64 bits. A valid file with 0 blocks shows "-1" here: the whole-range rule
        // then sets m_last to 0 but leaves this text, while the partial rule rewrites it to "0".
        m_lastText = std::to_string(static_cast<int64_t>(m_blockCount) - 1);
        m_hint = "范围为0~" + std::to_string(static_cast<int64_t>(m_blockCount) - 1);
        runRangeRules();
    }
    return m_check;
}

void HistoryBrowser::runRangeRules() {
    // In whole-range mode the fields are reset only after a valid check; after an invalid one,
    // texts and bounds stay as they were.
    if (m_wholeRange) {
        if (m_check.valid) {
            m_firstText = "0";
            m_lastText = std::to_string(static_cast<int64_t>(m_blockCount) - 1);
            m_first = 0;
            m_last = std::max(0, m_blockCount - 1);
        }
        return;
    }
    // In partial mode the typed texts are clamped against the count, and only the fields whose
    // canonical text differs are rewritten.
    if (!m_check.valid) return;
    const BlockRange r = clampBlockRange(m_firstText, m_lastText, m_blockCount);
    m_first = r.first;
    m_last = r.last;
    if (r.firstText) m_firstText = *r.firstText;
    if (r.lastText) m_lastText = *r.lastText;
}

void HistoryBrowser::setWholeRange(bool on) {
    // Every setter reruns the range rules, so m_first and m_last always follow the fields.
    m_wholeRange = on;
    runRangeRules();
}

void HistoryBrowser::setFirstText(const std::string& t) {
    m_firstText = t;
    runRangeRules();
}

void HistoryBrowser::setLastText(const std::string& t) {
    m_lastText = t;
    runRangeRules();
}

std::optional<DialogMessage> HistoryBrowser::confirm() {
    // The name is remembered only on a valid check, and the rules run again so that first and last
    // match the texts at the moment of OK.
    if (!m_check.valid) return DialogMessage{kNoValidFile, "确定操作无效"};
    m_remembered = m_fileName;
    runRangeRules();
    return std::nullopt;
}

std::optional<DialogMessage> HistoryBrowser::deleteFile() {
    if (!m_check.valid) return DialogMessage{kNoValidFile, "删除操作无效"};
    std::error_code ec;
    // Removal errors are swallowed in ec, so a failed delete shows no message and still
    // invalidates the check.
    std::filesystem::remove(selectedPath(), ec);
    // The checked file is gone: nothing may be confirmed, updated or deleted
    // on the strength of its old check.
    m_check.valid = false;
    m_check.fixEnabled = false;
    return std::nullopt;
}

std::optional<DialogMessage> HistoryBrowser::updateUserText(const std::string& textUtf8) {
    if (!m_check.valid) return DialogMessage{kNoValidFile, "更新说明信息无效"};
    const DialogMessage failed{"更新说明信息失败!", "更新说明信息无效"};
    const std::string text = base::utf8ToGbk(textUtf8);
    // The text length must fit the signed 32-bit length field together with its 4-byte prefix.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) - 4)
        return failed;

    const int fd = ::open(selectedPath().c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return failed;
    bool ok = false;
    struct stat st {};
    // Only a regular file is written; fstat on the open descriptor checks the file that will
    // actually be written.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The file may have changed since the check: the header and the
        // configuration record must still be where the text goes after.
        std::array<uint8_t, kRecordHeaderSize> hb{};
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        if (size >= kHeader &&
            ::pread(fd, hb.data(), hb.size(), 0) == static_cast<ssize_t>(hb.size())) {
            RecordHeader h = *unpackRecordHeader(hb);
            // The layout is worked out through a second FileSource opened on the same path, not
            // through fd.
            h.layout = recordLayout(FileSource(selectedPath()), h);
            const uint64_t configEnd = h.textOffset();
            std::array<uint8_t, 4> sizeField{};
            // The text goes after the configuration record only when the header is current, the
            // text offset lies inside the file and the record's size field still reads 39784.
            if (h.isCurrent() && h.DataBytes >= 0 && configEnd <= size &&
                ::pread(fd, sizeField.data(), 4, static_cast<off_t>(h.configOffset())) == 4 &&
                base::getU32le(sizeField.data()) == kConfig) {
                std::vector<uint8_t> tail(4 + text.size());
                base::putU32le(tail.data(), static_cast<uint32_t>(text.size()));
                std::copy(text.begin(), text.end(), tail.begin() + 4);
                // The length field and text overwrite the old tail, and ftruncate cuts whatever
                // was longer: replacing a 100-byte text with a 10-byte one shrinks the file by 90
                // bytes.
                ok = pwriteAll(fd, tail, configEnd) &&
                     ::ftruncate(fd, static_cast<off_t>(configEnd + tail.size())) == 0;
            }
        }
    }
    // A failing close also counts as a failed update.
    if (::close(fd) != 0) ok = false;
    if (!ok) return failed;
    return std::nullopt;
}

std::optional<DialogMessage> HistoryBrowser::repairAllowed() const {
    // Repair is refused for a valid file and for every result other than Repairable, read errors
    // included.
    if (m_check.valid || m_check.result != CheckResult::Repairable)
        return DialogMessage{"此文件不能修复", "修复操作无效"};
    return std::nullopt;
}

bool HistoryBrowser::repairNeedsConfigFile() const {
    return m_check.layout != RecordLayout::Continuous;
}

std::optional<DialogMessage> HistoryBrowser::repair(const std::string& configFilePath) {
    if (auto m = repairAllowed()) return m;
    if (!repairNeedsConfigFile()) {
        // A continuous file carries its configuration record in front of
        // its data, where a cut file still has it.
        const std::string newName = repairedFileName(m_fileName);
        // The chosen configuration file path is not used on this branch. A failure replaces the
        // report with the error text and returns no box, so the report window carries the outcome.
        if (auto err = repairContinuousFile(selectedPath(), joinPath(m_dir, newName))) {
            m_check.report = *err;
            return std::nullopt;
        }
        // On success the repaired file becomes the selection and is checked at once, replacing
        // m_check and the range fields.
        setFileName(newName);
        return std::nullopt;
    }
    constexpr const char* kCaption = "打开配置文件错误";
    // The file is read against the expected configuration file size, and an unreadable file ends
    // silently.
    const auto file = config::readSmallFile(configFilePath, config::kConfigFileSize);
    if (!file) return std::nullopt;  // unreadable: ends like the configuration file command
    switch (config::checkConfigFile(*file)) {
        case config::ConfigFileError::Size:
            return DialogMessage{"文件大小不对!", kCaption};
        case config::ConfigFileError::Magic:
            return DialogMessage{"文件头标志错误!", kCaption};
        case config::ConfigFileError::Invalid:
            return DialogMessage{"配置信息非法!", kCaption};
        case config::ConfigFileError::None:
            break;
    }
    const std::string newName = repairedFileName(m_fileName);
    // Only the configuration record part of the chosen file goes into the repair.
    if (auto err = repairRecordFile(selectedPath(), config::configFileRecord(*file),
                                    joinPath(m_dir, newName))) {
        m_check.report = *err;
        return std::nullopt;
    }
    setFileName(newName);
    return std::nullopt;
}

std::string repairedFileName(const std::string& name) {
    // "-Fix" goes before the last dot of the final path part: "A.DAT" becomes "A-Fix.DAT". A name
    // without a dot, with its dot only in a directory part, or starting with its dot gets "-Fix"
    // appended, so ".DAT" becomes ".DAT-Fix".
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return name + "-Fix";
    return name.substr(0, dot) + "-Fix" + name.substr(dot);
}

namespace {

/// Writes the repaired record file: `h` with `blocks` blocks, the blocks
/// from `dataOffset` of `src`, the configuration record and the repair text.
bool writeRepaired(const RecordSource& src, RecordHeader h, uint64_t dataOffset, int64_t blocks,
                   std::span<const uint8_t> configRecord, int out) {
    const int64_t B = h.blockBytes();
    // The output is always a record file: header, blocks, configuration record, text. Callers cap
    // blocks at INT32_MAX / B, so the DataBytes product fits 32 bits.
    h.layout = RecordLayout::Record;
    h.TotalBlocks = static_cast<int32_t>(blocks);
    h.DataBytes = static_cast<int32_t>(blocks * B);
    const auto header = packRecordHeader(h);
    bool ok = pwriteAll(out, header, 0);
    const uint64_t total = static_cast<uint64_t>(h.DataBytes);
    // Data is copied through a buffer of at most 1 MiB; zero blocks give an empty buffer and no
    // loop.
    std::vector<uint8_t> chunk(static_cast<std::size_t>(std::min<uint64_t>(total, 1u << 20)));
    for (uint64_t done = 0; ok && done < total;) {
        const std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), total - done));
        const std::span<uint8_t> piece(chunk.data(), step);
        // The first failed read or write stops the copy, and the configuration record and text are
        // then not written.
        ok = src.readAt(dataOffset + done, piece) && pwriteAll(out, piece, kHeader + done);
        done += step;
    }
    const uint64_t configOffset = kHeader + total;
    const std::string text = base::utf8ToGbk(kRepairTextUtf8);
    std::vector<uint8_t> tail(4 + text.size());
    base::putU32le(tail.data(), static_cast<uint32_t>(text.size()));
    std::copy(text.begin(), text.end(), tail.begin() + 4);
    // The configuration record goes right after the data and the text after it. With 3 blocks of
    // 1000 bytes the record starts at 3092, and the file ends at 42876 + 4 + the text length.
    return ok && pwriteAll(out, configRecord, configOffset) && pwriteAll(out, tail, configOffset + kConfig) &&
           ::ftruncate(out, static_cast<off_t>(configOffset + kConfig + tail.size())) == 0;
}

/// Creates `outPath` and lets `write` fill it; a failed repair leaves no file.
template <typename Write>
std::optional<std::string> repairInto(const std::string& outPath, Write write) {
    // O_TRUNC replaces an existing file of the repaired name. write is called only for a regular
    // file, and only a regular file is unlinked after a failure.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
    if (out < 0) return std::string("提示：建立新文件失败!");
    struct stat ost {};
    const bool regular = ::fstat(out, &ost) == 0 && S_ISREG(ost.st_mode);
    bool ok = false;
    try {
        ok = regular && write(out);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (::close(out) != 0) ok = false;
    if (!ok) {
        // A half-written repair would only be found later as another damaged file.
        if (regular) ::unlink(outPath.c_str());
        return std::string("提示：修复数据文件失败!");
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> repairRecordFile(const std::string& damagedPath,
                                            std::span<const uint8_t> configRecord,
                                            const std::string& outPath) {
    // A configuration record of any size but 39784 fails before any file is created.
    if (configRecord.size() != kConfig) return std::string("提示：修复数据文件失败!");
    return repairInto(outPath, [&](int out) {
        FileSource src(damagedPath);
        std::array<uint8_t, kRecordHeaderSize> hb{};
        if (!src.isOpen() || !src.readAt(0, hb)) return false;
        const RecordHeader h = *unpackRecordHeader(hb);
        const int64_t B = h.blockBytes();
        if (!h.isCurrent() || B <= 0) return false;
        // The whole blocks present, but no more than the header counts: a
        // file that is complete apart from its tail must not get its
        // configuration record and text as blocks.
        int64_t n = static_cast<int64_t>((src.size() - kHeader) / static_cast<uint64_t>(B));
        if (h.TotalBlocks >= 0) n = std::min<int64_t>(n, h.TotalBlocks);
        // Capped so that blocks × B still fits the 32-bit DataBytes field.
        n = std::min<int64_t>(n, std::numeric_limits<int32_t>::max() / B);
        return writeRepaired(src, h, kHeader, n, configRecord, out);
    });
}

int64_t continuousBlocksToKeep(const RecordSource& src, const RecordHeader& h) {
    const int64_t B = h.blockBytes();
    if (B <= 0 || h.DataBytes < 0) return 0;
    // In a continuous file the data starts after the header and the configuration record; a file
    // shorter than that keeps no blocks.
    const uint64_t start = kHeader + kConfig;
    if (src.size() < start) return 0;
    const int64_t whole = static_cast<int64_t>((src.size() - start) / static_cast<uint64_t>(B));
    // A file closed at the end of its run says how many blocks it holds; a
    // file whose run ended otherwise has whole blocks after the count of its
    // last backup, each of which is kept.
    if (checkRecord(src).ok) return std::min<int64_t>(whole, h.TotalBlocks);
    return std::min<int64_t>(whole, std::numeric_limits<int32_t>::max() / B);
}

std::optional<std::string> repairContinuousFile(const std::string& damagedPath, const std::string& outPath) {
    return repairInto(outPath, [&](int out) {
        FileSource src(damagedPath);
        const auto h = readHeader(src);
        // Only a file whose header reads as continuous takes this path; its own configuration
        // record is reused, and its data is read from offset 92 + 39784.
        if (!h || h->layout != RecordLayout::Continuous) return false;
        const auto config = readConfiguration(src, *h);
        if (!config) return false;
        return writeRepaired(src, *h, kHeader + kConfig, continuousBlocksToKeep(src, *h), *config, out);
    });
}

std::vector<std::string> listHistoryFiles(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // An empty directory means the working directory. An iteration error ends the loop quietly,
    // and the names gathered so far are still sorted and returned.
    for (std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code fe;
        if (!it->is_regular_file(fe)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() < 4) continue;
        std::string ext = name.substr(name.size() - 4);
        // Only ASCII letters are upper-cased, so ".dat" and ".Dat" both match ".DAT".
        std::transform(ext.begin(), ext.end(), ext.begin(), [](char ch) {
            return static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        });
        if (ext == ".DAT") names.push_back(name);
    }
    // The sort compares bytes, so upper-case names come before lower-case ones.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace movanta::recording
