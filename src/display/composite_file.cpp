#include "display/composite_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/atomic_file.h"
#include "base/bytes.h"
#include "base/gbk.h"

namespace movanta::display {

namespace {
constexpr uint8_t kMagic[4] = {'C', 'P', 'D', 'F'};
constexpr std::size_t kLabelOffset = 16;
constexpr std::size_t kLabelField = 16;
/// Files larger than this are no definition (512 items are 24 596 bytes).
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

int32_t i32(const uint8_t* p) { return static_cast<int32_t>(base::getU32le(p)); }
}  // namespace

std::optional<CompositeDefinition> parseCompositeFile(std::span<const uint8_t> bytes) {
    if (bytes.size() < kCpdHeaderBytes || std::memcmp(bytes.data(), kMagic, 4) != 0) return std::nullopt;
    const int32_t count = i32(bytes.data() + 4);
    if (count <= 0) return std::nullopt;
    const uint64_t need = kCpdHeaderBytes + kCpdItemBytes * static_cast<uint64_t>(count);
    if (static_cast<uint64_t>(bytes.size()) < need) return std::nullopt;

    CompositeDefinition d;
    d.columns = i32(bytes.data() + 8);
    d.fontSize = i32(bytes.data() + 12);
    d.charCount = i32(bytes.data() + 16);
    if (d.columns <= 0) d.columns = 1;
    if (d.charCount <= 0) d.charCount = 7;
    const int32_t taken = std::min(count, kMaxCompositeItems);
    d.items.reserve(static_cast<std::size_t>(taken));
    for (int32_t i = 0; i < taken; ++i) {
        const uint8_t* p = bytes.data() + kCpdHeaderBytes + kCpdItemBytes * static_cast<std::size_t>(i);
        CompositeItem it;
        it.channel = i32(p);
        it.decimals = i32(p + 4);
        it.valueKind = i32(p + 8);
        it.alarmKind = i32(p + 12);
        std::copy_n(p + kLabelOffset, kLabelField, it.labelField.begin());
        it.labelFieldRead = true;
        it.label = base::getGbkField(std::span<const uint8_t>(p + kLabelOffset, kCompositeLabelBytes));
        it.value1 = base::getF64le(p + 32);
        it.value2 = base::getF64le(p + 40);
        d.items.push_back(std::move(it));
    }
    limitCompositeDefinition(d);
    return d;
}

namespace {
/// The label field an item is written with: the one read from its file when
/// it still says the item's label and ends with a terminator, else a fresh one.
std::array<uint8_t, kLabelField> labelField(const CompositeItem& it) {
    std::array<uint8_t, kLabelField> fresh{};
    base::putGbkField(fresh, it.label);
    if (!it.labelFieldRead) return fresh;
    const auto* nul = std::find(it.labelField.begin(), it.labelField.begin() + kCompositeLabelBytes, uint8_t{0});
    if (nul == it.labelField.begin() + kCompositeLabelBytes) return fresh;
    const std::size_t len = static_cast<std::size_t>(nul - it.labelField.begin());
    const std::size_t freshLen = static_cast<std::size_t>(
        std::find(fresh.begin(), fresh.end(), uint8_t{0}) - fresh.begin());
    if (len != freshLen || !std::equal(fresh.begin(), fresh.begin() + len, it.labelField.begin())) return fresh;
    return it.labelField;
}
}  // namespace

std::vector<uint8_t> serializeCompositeFile(const CompositeDefinition& d) {
    std::vector<uint8_t> out(kCpdHeaderBytes + kCpdItemBytes * d.items.size());
    base::ByteWriter w(out);
    w.bytes(kMagic);
    w.i32(static_cast<int32_t>(d.items.size()));
    w.i32(d.columns);
    w.i32(d.fontSize);
    w.i32(d.charCount);
    for (const CompositeItem& it : d.items) {
        w.i32(it.channel);
        w.i32(it.decimals);
        w.i32(it.valueKind);
        w.i32(it.alarmKind);
        w.bytes(labelField(it));
        w.f64(it.value1);
        w.f64(it.value2);
    }
    return out;
}

CompositeLoad loadCompositeFile(const std::filesystem::path& file) {
    CompositeLoad r;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        r.status = CompositeLoadStatus::Missing;
        return r;
    }
    std::vector<uint8_t> bytes;
    bool readable = false;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (!ec && size <= kMaxFileBytes) {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            readable = !in.bad();
        }
    }
    if (readable) {
        if (auto d = parseCompositeFile(bytes)) {
            r.status = CompositeLoadStatus::Loaded;
            r.definition = std::move(*d);
            return r;
        }
    }
    // Too large, unreadable or not a definition: keep a copy for whoever made it.
    r.status = readable ? CompositeLoadStatus::Damaged : CompositeLoadStatus::Unreadable;
    std::filesystem::path bad = file;
    bad += ".bad";
    if (std::filesystem::copy_file(file, bad, std::filesystem::copy_options::overwrite_existing, ec)) r.keptAside = bad;
    return r;
}

bool saveCompositeFile(const std::filesystem::path& file, const CompositeDefinition& d) {
    const std::vector<uint8_t> bytes = serializeCompositeFile(d);
    return base::writeFileAtomically(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::filesystem::path compositeFilePath(const std::string& stored, const std::string& programDir) {
    const std::string name = stored.empty() ? std::string(kDefaultCompositeFile) : stored;
    std::filesystem::path p(name);
    if (p.is_absolute() || programDir.empty()) return p;
    return std::filesystem::path(programDir) / p;
}

}  // namespace movanta::display
