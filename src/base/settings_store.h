// The settings store: one text file per settings key, in the settings root.
// Key "\SOFTWARE\Movanta2" is the file <root>/SOFTWARE/Movanta2.reg; its
// sub-keys are sections of that file. Syntax (a line starting with ';' is a
// comment):
//
//   [ADCard]
//   "IOBase"=dword:00000140
//   "SimulateFile"="/data/F20240101120000.DAT"
//   [ADCard\Group]
//   "ACFrq"=hex:00,00,00,00,00,00,49,40
//
// `[]` is the key itself. Value and sub-key names compare without regard to
// (ASCII) letter case and keep the spelling they were first written with.
// A file is replaced atomically on save. Lines that cannot be parsed are
// skipped; a file that had such lines is copied aside as "<file>.bad" before
// it is next rewritten, so nothing a person wrote is silently lost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace movanta::base {

enum class ValueKind : uint8_t { Integer = 1, Text = 2, Binary = 3 };

struct SettingsValue {
    std::string name;  // first spelling
    ValueKind kind = ValueKind::Integer;
    int32_t integer = 0;
    std::string text;            // UTF-8
    std::vector<uint8_t> bytes;  // binary; a float is its 8-byte little-endian double
};

class SettingsStore;

/// A view of one sub-key of a store. Readers take a default whenever the value
/// is missing or of another kind; writers create the sub-key on demand.
class SettingsKey {
public:
    SettingsKey(SettingsStore& store, std::string subKey) : m_store(&store), m_sub(std::move(subKey)) {}

    int32_t readInt(std::string_view name, int32_t def) const;
    /// A float is stored as an 8-byte binary double; any other kind gives `def`.
    double readFloat(std::string_view name, double def) const;
    /// An empty text also gives `def`.
    std::string readText(std::string_view name, std::string_view def) const;
    std::optional<std::vector<uint8_t>> readBinary(std::string_view name) const;

    void writeInt(std::string_view name, int32_t v);
    void writeFloat(std::string_view name, double v);
    void writeText(std::string_view name, std::string_view v);
    void writeBinary(std::string_view name, std::vector<uint8_t> v);
    bool has(std::string_view name) const;
    void remove(std::string_view name);

    /// The sub-key below this one ("Line" below "ADCard" is "ADCard\Line").
    SettingsKey child(std::string_view name) const;
    const std::string& path() const { return m_sub; }

private:
    SettingsStore* m_store;
    std::string m_sub;
};

class SettingsStore {
public:
    /// `keyPath` as the system names it, e.g. "\SOFTWARE\Movanta1".
    SettingsStore(std::filesystem::path root, std::string_view keyPath);

    /// Reads the file; a missing file is an empty key (true). False only when
    /// the file exists and cannot be read; the store is then empty.
    bool load();
    /// Writes the file atomically (temporary file, fsync, rename), creating
    /// folders as needed. Copies a damaged original aside first.
    bool save();
    /// Deletes the key with all its sub-keys and values, on disk and in memory.
    bool deleteKey();

    const std::filesystem::path& filePath() const { return m_file; }
    /// True when the last load skipped lines it could not parse.
    bool damaged() const { return m_damaged; }

    SettingsKey key(std::string_view subKey = {}) { return SettingsKey(*this, std::string(subKey)); }

    // Raw access, used by SettingsKey and tests.
    const SettingsValue* find(std::string_view subKey, std::string_view name) const;
    void set(std::string_view subKey, SettingsValue value);
    bool removeValue(std::string_view subKey, std::string_view name);
    /// Removes a sub-key with everything below it.
    void removeSubKey(std::string_view subKey);
    /// Sub-key paths in first-written order ("" for the key itself).
    std::vector<std::string> subKeys() const;
    std::vector<const SettingsValue*> values(std::string_view subKey) const;

    /// Parses the text of a store file into this store (replacing its contents);
    /// returns the number of lines skipped. Exposed for tests and fuzzing.
    int parse(std::string_view text);
    /// The text `save()` writes.
    std::string serialize() const;

private:
    struct Section {
        std::string name;  // first spelling, without leading '\'
        std::vector<SettingsValue> values;
        std::unordered_map<std::string, std::size_t> index;  // folded name → values[]
    };
    Section* section(std::string_view subKey, bool create);
    const Section* section(std::string_view subKey) const;

    std::filesystem::path m_file;
    std::vector<Section> m_sections;
    std::unordered_map<std::string, std::size_t> m_sectionIndex;  // folded path → m_sections[]
    bool m_damaged = false;
};

/// ASCII case folding used for value and key names.
std::string foldName(std::string_view name);

/// The settings root: `cliDir` when given, else $MOVANTA_SETTINGS_DIR, else
/// $XDG_CONFIG_HOME/movanta, else ~/.config/movanta.
std::filesystem::path settingsRoot(const std::string& cliDir);

}  // namespace movanta::base
