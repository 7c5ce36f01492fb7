#include "base/settings_store.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "base/bytes.h"

namespace movanta::base {

namespace {

constexpr std::string_view kHeaderLine = "MOVANTA SETTINGS 1";

/// A sub-key path as it is kept: the same with or without leading
/// separators, and without line breaks, which would split its section line
/// in the file (sub-key names only ever come from the program).
std::string normalSubKey(std::string_view subKey) {
    while (!subKey.empty() && subKey.front() == '\\') subKey.remove_prefix(1);
    std::string out(subKey);
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

std::string_view trimLine(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

void appendQuoted(std::string& out, std::string_view s) {
    out.push_back('"');
    for (char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out.push_back(c);
        }
    }
    out.push_back('"');
}

/// Reads a quoted string with escapes from the front of `s`, advancing `s`
/// past the closing quote. False when it is not one.
bool takeQuoted(std::string_view& s, std::string& out) {
    out.clear();
    if (s.empty() || s.front() != '"') return false;
    std::size_t i = 1;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= s.size()) return false;
            switch (s[i + 1]) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                default:
                    return false;
            }
            i += 2;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return false;  // no closing quote
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseDword(std::string_view s, int32_t& out) {
    if (s.size() != 8) return false;
    uint32_t v = 0;
    for (char c : s) {
        const int h = hexValue(c);
        if (h < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(h);
    }
    out = static_cast<int32_t>(v);
    return true;
}

bool parseHexBytes(std::string_view s, std::vector<uint8_t>& out) {
    out.clear();
    if (s.empty()) return true;
    // "xx" followed by any number of ",xx".
    if ((s.size() + 1) % 3 != 0) return false;
    for (std::size_t i = 0; i < s.size(); i += 3) {
        const int hi = hexValue(s[i]);
        const int lo = hexValue(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        if (i + 2 < s.size() && s[i + 2] != ',') return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

/// One `"Name"=...` line; false when it does not fit any value form.
bool parseValueLine(std::string_view line, SettingsValue& v) {
    std::string name;
    if (!takeQuoted(line, name)) return false;
    if (line.empty() || line.front() != '=') return false;
    line.remove_prefix(1);
    v = SettingsValue{};
    v.name = std::move(name);
    if (line.starts_with("dword:")) {
        v.kind = ValueKind::Integer;
        return parseDword(line.substr(6), v.integer);
    }
    if (line.starts_with("hex:")) {
        v.kind = ValueKind::Binary;
        return parseHexBytes(line.substr(4), v.bytes);
    }
    if (line.starts_with('"')) {
        v.kind = ValueKind::Text;
        return takeQuoted(line, v.text) && line.empty();
    }
    return false;
}

constexpr char kHexDigits[] = "0123456789abcdef";

void appendValue(std::string& out, const SettingsValue& v) {
    appendQuoted(out, v.name);
    out.push_back('=');
    switch (v.kind) {
        case ValueKind::Integer: {
            out += "dword:";
            const auto u = static_cast<uint32_t>(v.integer);
            for (int shift = 28; shift >= 0; shift -= 4)
                out.push_back(kHexDigits[(u >> shift) & 0xF]);
            break;
        }
        case ValueKind::Text:
            appendQuoted(out, v.text);
            break;
        case ValueKind::Binary:
            out += "hex:";
            for (std::size_t i = 0; i < v.bytes.size(); ++i) {
                if (i) out.push_back(',');
                out.push_back(kHexDigits[v.bytes[i] >> 4]);
                out.push_back(kHexDigits[v.bytes[i] & 0xF]);
            }
            break;
    }
    out.push_back('\n');
}

}  // namespace

std::string foldName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::filesystem::path settingsRoot(const std::string& cliDir) {
    if (!cliDir.empty()) return cliDir;
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    if (auto dir = env("MOVANTA_SETTINGS_DIR"); !dir.empty()) return dir;
    if (auto xdg = env("XDG_CONFIG_HOME"); !xdg.empty())
        return std::filesystem::path(xdg) / "movanta";
    return std::filesystem::path(env("HOME")) / ".config" / "movanta";
}

// ---------------------------------------------------------------------------
// SettingsKey

int32_t SettingsKey::readInt(std::string_view name, int32_t def) const {
    const SettingsValue* v = m_store->find(m_sub, name);
    return v && v->kind == ValueKind::Integer ? v->integer : def;
}

double SettingsKey::readFloat(std::string_view name, double def) const {
    const SettingsValue* v = m_store->find(m_sub, name);
    if (!v || v->kind != ValueKind::Binary || v->bytes.size() != 8) return def;
    return getF64le(v->bytes.data());
}

std::string SettingsKey::readText(std::string_view name, std::string_view def) const {
    const SettingsValue* v = m_store->find(m_sub, name);
    if (!v || v->kind != ValueKind::Text || v->text.empty()) return std::string(def);
    return v->text;
}

std::optional<std::vector<uint8_t>> SettingsKey::readBinary(std::string_view name) const {
    const SettingsValue* v = m_store->find(m_sub, name);
    if (!v || v->kind != ValueKind::Binary) return std::nullopt;
    return v->bytes;
}

void SettingsKey::writeInt(std::string_view name, int32_t v) {
    SettingsValue value;
    value.name = std::string(name);
    value.kind = ValueKind::Integer;
    value.integer = v;
    m_store->set(m_sub, std::move(value));
}

void SettingsKey::writeFloat(std::string_view name, double v) {
    std::vector<uint8_t> bytes(8);
    putF64le(bytes.data(), v);
    writeBinary(name, std::move(bytes));
}

void SettingsKey::writeText(std::string_view name, std::string_view v) {
    SettingsValue value;
    value.name = std::string(name);
    value.kind = ValueKind::Text;
    value.text = std::string(v);
    m_store->set(m_sub, std::move(value));
}

void SettingsKey::writeBinary(std::string_view name, std::vector<uint8_t> v) {
    SettingsValue value;
    value.name = std::string(name);
    value.kind = ValueKind::Binary;
    value.bytes = std::move(v);
    m_store->set(m_sub, std::move(value));
}

bool SettingsKey::has(std::string_view name) const {
    return m_store->find(m_sub, name) != nullptr;
}

void SettingsKey::remove(std::string_view name) {
    m_store->removeValue(m_sub, name);
}

SettingsKey SettingsKey::child(std::string_view name) const {
    if (m_sub.empty()) return SettingsKey(*m_store, std::string(name));
    return SettingsKey(*m_store, m_sub + "\\" + std::string(name));
}

// ---------------------------------------------------------------------------
// SettingsStore

SettingsStore::SettingsStore(std::filesystem::path root, std::string_view keyPath) {
    // Leading separators are dropped so a key can never name a file outside
    // the settings root.
    while (!keyPath.empty() && (keyPath.front() == '\\' || keyPath.front() == '/'))
        keyPath.remove_prefix(1);
    std::string relative(keyPath);
    for (char& c : relative)
        if (c == '\\') c = '/';
    m_file = std::move(root) / (relative + ".reg");
}

SettingsStore::Section* SettingsStore::section(std::string_view subKey, bool create) {
    std::string name = normalSubKey(subKey);
    std::string folded = foldName(name);
    if (auto it = m_sectionIndex.find(folded); it != m_sectionIndex.end())
        return &m_sections[it->second];
    if (!create) return nullptr;
    m_sectionIndex.emplace(std::move(folded), m_sections.size());
    m_sections.push_back(Section{std::move(name), {}, {}});
    return &m_sections.back();
}

const SettingsStore::Section* SettingsStore::section(std::string_view subKey) const {
    const auto it = m_sectionIndex.find(foldName(normalSubKey(subKey)));
    return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

const SettingsValue* SettingsStore::find(std::string_view subKey, std::string_view name) const {
    const Section* s = section(subKey);
    if (!s) return nullptr;
    const auto it = s->index.find(foldName(name));
    return it == s->index.end() ? nullptr : &s->values[it->second];
}

void SettingsStore::set(std::string_view subKey, SettingsValue value) {
    Section* s = section(subKey, true);
    // Only the field that belongs to the kind is kept, so what is in memory
    // is exactly what a save and reload gives back.
    if (value.kind != ValueKind::Integer) value.integer = 0;
    if (value.kind != ValueKind::Text) value.text.clear();
    if (value.kind != ValueKind::Binary) value.bytes.clear();
    std::string folded = foldName(value.name);
    if (auto it = s->index.find(folded); it != s->index.end()) {
        SettingsValue& existing = s->values[it->second];
        value.name = std::move(existing.name);
        existing = std::move(value);
        return;
    }
    s->index.emplace(std::move(folded), s->values.size());
    s->values.push_back(std::move(value));
}

bool SettingsStore::removeValue(std::string_view subKey, std::string_view name) {
    Section* s = section(subKey, false);
    if (!s) return false;
    const auto it = s->index.find(foldName(name));
    if (it == s->index.end()) return false;
    s->values.erase(s->values.begin() + static_cast<std::ptrdiff_t>(it->second));
    s->index.clear();
    for (std::size_t i = 0; i < s->values.size(); ++i)
        s->index.emplace(foldName(s->values[i].name), i);
    return true;
}

void SettingsStore::removeSubKey(std::string_view subKey) {
    const std::string folded = foldName(normalSubKey(subKey));
    const std::string prefix = folded + "\\";
    std::vector<Section> kept;
    kept.reserve(m_sections.size());
    for (auto& s : m_sections) {
        const std::string f = foldName(s.name);
        // The key itself ("") has every sub-key below it.
        const bool below = folded.empty() || f == folded || f.starts_with(prefix);
        if (!below) kept.push_back(std::move(s));
    }
    m_sections = std::move(kept);
    m_sectionIndex.clear();
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        m_sectionIndex.emplace(foldName(m_sections[i].name), i);
}

std::vector<std::string> SettingsStore::subKeys() const {
    std::vector<std::string> out;
    out.reserve(m_sections.size());
    for (const auto& s : m_sections) out.push_back(s.name);
    return out;
}

std::vector<const SettingsValue*> SettingsStore::values(std::string_view subKey) const {
    std::vector<const SettingsValue*> out;
    if (const Section* s = section(subKey)) {
        out.reserve(s->values.size());
        for (const auto& v : s->values) out.push_back(&v);
    }
    return out;
}

int SettingsStore::parse(std::string_view text) {
    m_sections.clear();
    m_sectionIndex.clear();
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // left by some editors

    int skipped = 0;
    bool firstLine = true;
    std::string current;  // the section values go to; "" until a [..] line
    SettingsValue value;
    while (!text.empty() || firstLine) {
        const std::size_t nl = text.find('\n');
        const std::string_view raw = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        const std::string_view line = trimLine(raw);
        const bool isFirst = std::exchange(firstLine, false);

        if (line.empty() || line.front() == ';') continue;
        if (isFirst && line == kHeaderLine) continue;
        if (line.front() == '[') {
            if (line.size() < 2 || line.back() != ']') {
                ++skipped;
                continue;
            }
            Section* s = section(line.substr(1, line.size() - 2), true);
            current = s->name;
            continue;
        }
        if (line.front() == '"' && parseValueLine(line, value)) {
            set(current, std::move(value));
            continue;
        }
        ++skipped;
    }
    return skipped;
}

std::string SettingsStore::serialize() const {
    std::string out(kHeaderLine);
    out.push_back('\n');
    for (const auto& s : m_sections) {
        out.push_back('\n');
        out.push_back('[');
        out += s.name;
        out += "]\n";
        for (const auto& v : s.values) appendValue(out, v);
    }
    return out;
}

bool SettingsStore::load() {
    m_sections.clear();
    m_sectionIndex.clear();
    m_damaged = false;
    std::error_code ec;
    const auto status = std::filesystem::status(m_file, ec);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    if (ec || status.type() != std::filesystem::file_type::regular) return false;
    std::ifstream in(m_file, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    m_damaged = parse(text) > 0;
    return true;
}

bool SettingsStore::save() {
    std::error_code ec;
    if (m_damaged && std::filesystem::exists(m_file, ec)) {
        std::filesystem::path bad = m_file;
        bad += ".bad";
        // Without the copy the skipped lines would be gone for good, so a
        // failed copy stops the save.
        std::filesystem::copy_file(m_file, bad, std::filesystem::copy_options::overwrite_existing,
                                   ec);
        if (ec) return false;
    }

    if (!writeFileAtomically(m_file, serialize())) return false;
    m_damaged = false;
    return true;
}

bool SettingsStore::deleteKey() {
    m_sections.clear();
    m_sectionIndex.clear();
    m_damaged = false;
    std::error_code ec;
    std::filesystem::remove(m_file, ec);
    return !ec;
}

}  // namespace movanta::base
