#include "base/settings_store.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace movanta::base {
namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& p, std::string_view text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class SettingsStoreTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_root = std::filesystem::temp_directory_path() /
                 ("movanta-settings-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(m_root);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    std::filesystem::path m_root;
};

/// Values of one sub-key as comparable tuples.
struct Flat {
    std::string name;
    ValueKind kind;
    int32_t integer;
    std::string text;
    std::vector<uint8_t> bytes;
    bool operator==(const Flat&) const = default;
};

std::vector<std::pair<std::string, std::vector<Flat>>> contents(const SettingsStore& s) {
    std::vector<std::pair<std::string, std::vector<Flat>>> out;
    for (const auto& sub : s.subKeys()) {
        std::vector<Flat> values;
        for (const auto* v : s.values(sub))
            values.push_back({v->name, v->kind, v->integer, v->text, v->bytes});
        out.emplace_back(sub, std::move(values));
    }
    return out;
}

TEST_F(SettingsStoreTest, FilePathFollowsTheKeyPath) {
    EXPECT_EQ(SettingsStore(m_root, "\\SOFTWARE\\Movanta1").filePath(),
              m_root / "SOFTWARE" / "Movanta1.reg");
    EXPECT_EQ(SettingsStore(m_root, "SOFTWARE\\Movanta2").filePath(),
              m_root / "SOFTWARE" / "Movanta2.reg");
    // However many separators lead, the file stays inside the root.
    EXPECT_EQ(SettingsStore(m_root, "\\\\/x").filePath(), m_root / "x.reg");
}

TEST_F(SettingsStoreTest, EveryKindSurvivesSaveAndLoad) {
    SettingsStore store(m_root, "\\SOFTWARE\\Movanta1");
    auto root = store.key();
    root.writeInt("Positive", 0x140);
    root.writeInt("Negative", -2);
    root.writeInt("Min", std::numeric_limits<int32_t>::min());
    auto card = store.key("ADCard");
    card.writeText("Tricky", "say \"hi\" C:\\data\\x\r\nnext line\\");
    card.writeText("Chinese", "网络录波器/示波器");
    card.writeText("Empty", "");
    card.writeBinary("NoBytes", {});
    card.writeBinary("Bytes", {0x00, 0x7F, 0x80, 0xFF});
    card.writeFloat("ACFrq", 50.0);
    card.writeFloat("Tiny", -1.25e-300);
    card.child("Group").writeInt("Count", 3);
    store.key("Empty\\Section");  // a key object alone creates nothing
    ASSERT_TRUE(store.save());
    EXPECT_FALSE(std::filesystem::exists(store.filePath().string() + ".tmp"));

    SettingsStore loaded(m_root, "\\SOFTWARE\\Movanta1");
    ASSERT_TRUE(loaded.load());
    EXPECT_FALSE(loaded.damaged());
    EXPECT_EQ(contents(loaded), contents(store));
    EXPECT_EQ(loaded.subKeys(), (std::vector<std::string>{"", "ADCard", "ADCard\\Group"}));

    auto r = loaded.key();
    EXPECT_EQ(r.readInt("negative", 0), -2);
    EXPECT_EQ(r.readInt("Min", 0), std::numeric_limits<int32_t>::min());
    auto c = loaded.key("adcard");
    EXPECT_EQ(c.readText("Tricky", ""), "say \"hi\" C:\\data\\x\r\nnext line\\");
    EXPECT_EQ(c.readText("Chinese", ""), "网络录波器/示波器");
    EXPECT_EQ(c.readBinary("NoBytes"), std::vector<uint8_t>{});
    EXPECT_EQ(c.readFloat("ACFrq", 0), 50.0);
    EXPECT_EQ(c.readFloat("Tiny", 0), -1.25e-300);
    EXPECT_EQ(loaded.key("ADCARD\\group").readInt("count", 0), 3);
    EXPECT_EQ(loaded.key("\\ADCard\\Group").readInt("Count", 0), 3);

    // The serialised text is stable: what was loaded writes the same file.
    EXPECT_EQ(loaded.serialize(), readFile(store.filePath()));
}

TEST_F(SettingsStoreTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    SettingsStore store(m_root, "k");
    auto form = store.key("FormSet");
    form.writeInt("FormSetPath_Height", 300);
    form.writeText("FormSetpath_Height", "now text");
    ASSERT_EQ(store.values("FormSet").size(), 1u);
    const SettingsValue* v = store.find("formset", "FORMSETPATH_HEIGHT");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->name, "FormSetPath_Height");
    EXPECT_EQ(v->kind, ValueKind::Text);
    EXPECT_EQ(form.readInt("FormSetPath_Height", -1), -1);  // no longer an integer
    EXPECT_EQ(form.readText("formsetpath_height", ""), "now text");

    store.key("formset").writeInt("Other", 1);
    EXPECT_EQ(store.subKeys(), std::vector<std::string>{"FormSet"});

    EXPECT_TRUE(form.has("OTHER"));
    form.remove("other");
    EXPECT_FALSE(form.has("Other"));
    EXPECT_EQ(form.readText("FormSetPath_Height", ""),
              "now text");  // index still right after removal
}

TEST_F(SettingsStoreTest, ReadersTakeTheDefaultForAnotherKind) {
    SettingsStore store(m_root, "k");
    auto k = store.key("Line");
    k.writeInt("FloatAsInt", 50);
    k.writeText("Empty", "");
    k.writeText("Text", "7");
    k.writeBinary("FourBytes", {0, 0, 0x48, 0x42});
    k.writeFloat("Float", 2.5);

    struct Case {
        const char* name;
        int32_t intValue;
        double floatValue;
        std::string textValue;
        bool binary;
    };
    const Case cases[] = {
        {"FloatAsInt", 50, -1.0, "def", false}, {"Empty", -1, -1.0, "def", false},
        {"Text", -1, -1.0, "7", false},         {"FourBytes", -1, -1.0, "def", true},
        {"Float", -1, 2.5, "def", true},        {"Missing", -1, -1.0, "def", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(k.readInt(c.name, -1), c.intValue);
        EXPECT_EQ(k.readFloat(c.name, -1.0), c.floatValue);
        EXPECT_EQ(k.readText(c.name, "def"), c.textValue);
        EXPECT_EQ(k.readBinary(c.name).has_value(), c.binary);
    }
    EXPECT_EQ(store.key("NoSuchKey").readInt("x", 9), 9);
}

TEST_F(SettingsStoreTest, ChildJoinsPaths) {
    SettingsStore store(m_root, "k");
    EXPECT_EQ(store.key().child("ADCard").path(), "ADCard");
    EXPECT_EQ(store.key("ADCard").child("Line").child("3").path(), "ADCard\\Line\\3");
}

TEST_F(SettingsStoreTest, HandEditedFileKeepsGoodValuesAndIsCopiedAsideOnSave) {
    const std::string original =
        "; edited by hand\r\n"
        "\"Top\"=dword:0000000a\r\n"
        "this line is garbage\n"
        "\n"
        "[ADCard]\n"
        "  \"IOBase\"=dword:00000140  \n"
        "\"Short\"=dword:140\n"
        "\"Unterminated\"=\"abc\n"
        "\"Bad escape\"=\"a\\tb\"\n"
        "\"Trailing\"=\"a\"b\"\n"
        "\"OddHex\"=hex:0,01\n"
        "\"Name\"=\"good\"\n"
        "[Broken\n"
        "\"Bytes\"=hex:01,AB,ff\n"
        "MOVANTA SETTINGS 1\n";
    SettingsStore store(m_root, "\\SOFTWARE\\Movanta1");
    writeFile(store.filePath(), original);

    ASSERT_TRUE(store.load());
    EXPECT_TRUE(store.damaged());
    EXPECT_EQ(store.key().readInt("top", 0), 10);
    auto card = store.key("ADCard");
    EXPECT_EQ(card.readInt("IOBase", 0), 0x140);
    EXPECT_EQ(card.readText("Name", ""), "good");
    EXPECT_EQ(card.readBinary("Bytes"), (std::vector<uint8_t>{0x01, 0xAB, 0xFF}));
    EXPECT_EQ(store.values("ADCard").size(), 3u);
    EXPECT_EQ(store.parse(original), 8);

    card.writeInt("IOBase", 0x150);
    ASSERT_TRUE(store.save());
    EXPECT_FALSE(store.damaged());
    const std::string bad = store.filePath().string() + ".bad";
    EXPECT_EQ(readFile(bad), original);

    // The rewritten file is clean, so the next save leaves the copy alone.
    SettingsStore again(m_root, "\\SOFTWARE\\Movanta1");
    ASSERT_TRUE(again.load());
    EXPECT_FALSE(again.damaged());
    EXPECT_EQ(again.key("ADCard").readInt("IOBase", 0), 0x150);
    writeFile(bad, "older copy");
    ASSERT_TRUE(again.save());
    EXPECT_EQ(readFile(bad), "older copy");
}

TEST_F(SettingsStoreTest, FileWithoutHeaderIsNotDamaged) {
    SettingsStore store(m_root, "k");
    EXPECT_EQ(store.parse("[]\n\"a\"=dword:ffffffff\n"), 0);
    EXPECT_EQ(store.key().readInt("a", 0), -1);
    EXPECT_EQ(store.parse("\xEF\xBB\xBFMOVANTA SETTINGS 1\r\n\"a\"=\"x\"\r\n"), 0);
    EXPECT_EQ(store.key().readText("a", ""), "x");
    EXPECT_EQ(store.parse(""), 0);
    EXPECT_TRUE(store.subKeys().empty());
}

TEST_F(SettingsStoreTest, MissingFileIsAnEmptyKeyAndUnreadableIsAnError) {
    SettingsStore missing(m_root, "Nothing\\Here");
    EXPECT_TRUE(missing.load());
    EXPECT_TRUE(missing.subKeys().empty());

    SettingsStore folder(m_root, "Dir");
    std::filesystem::create_directories(folder.filePath());  // a folder where the file should be
    folder.key().writeInt("stale", 1);
    EXPECT_FALSE(folder.load());
    EXPECT_TRUE(folder.subKeys().empty());
}

TEST_F(SettingsStoreTest, RemoveSubKeyTakesItsChildrenButNotNamesakes) {
    SettingsStore store(m_root, "k");
    store.key().writeInt("root", 1);
    store.key("ADCard").writeInt("a", 1);
    store.key("ADCard\\Line").writeInt("b", 2);
    store.key("adcard\\LINE\\3").writeInt("c", 3);
    store.key("ADCard2").writeInt("d", 4);
    store.key("Other\\ADCard").writeInt("e", 5);

    store.removeSubKey("\\adCARD");
    EXPECT_EQ(store.subKeys(), (std::vector<std::string>{"", "ADCard2", "Other\\ADCard"}));
    EXPECT_EQ(store.key("ADCard2").readInt("d", 0), 4);
    EXPECT_EQ(store.key("Other\\ADCard").readInt("e", 0), 5);
    EXPECT_EQ(store.find("ADCard\\Line", "b"), nullptr);

    // The index still finds the sections that moved up.
    store.key("Other\\ADCard").writeInt("e", 6);
    EXPECT_EQ(store.subKeys().size(), 3u);
    EXPECT_EQ(store.key("other\\adcard").readInt("e", 0), 6);

    EXPECT_TRUE(store.removeValue("", "ROOT"));
    EXPECT_FALSE(store.removeValue("", "root"));
    EXPECT_FALSE(store.removeValue("NoSuch", "x"));
}

TEST_F(SettingsStoreTest, DeleteKeyRemovesFileAndMemory) {
    SettingsStore store(m_root, "\\SOFTWARE\\Movanta1");
    store.key("A").writeInt("x", 1);
    ASSERT_TRUE(store.save());
    const std::string bad = store.filePath().string() + ".bad";
    writeFile(bad, "kept");

    EXPECT_TRUE(store.deleteKey());
    EXPECT_FALSE(std::filesystem::exists(store.filePath()));
    EXPECT_EQ(readFile(bad), "kept");
    EXPECT_TRUE(store.subKeys().empty());
    EXPECT_TRUE(store.deleteKey());  // nothing left to delete is fine

    SettingsStore reloaded(m_root, "\\SOFTWARE\\Movanta1");
    EXPECT_TRUE(reloaded.load());
    EXPECT_TRUE(reloaded.subKeys().empty());
}

TEST_F(SettingsStoreTest, SerializeWritesEmptySectionsAndOrder) {
    SettingsStore store(m_root, "k");
    store.set("Z", SettingsValue{"b", ValueKind::Integer, 1, {}, {}});
    store.set("A", SettingsValue{"only", ValueKind::Integer, 2, {}, {}});
    store.set("Z", SettingsValue{"a", ValueKind::Integer, 3, {}, {}});
    store.removeValue("A", "only");  // the section stays, now empty
    EXPECT_EQ(store.serialize(),
              "MOVANTA SETTINGS 1\n"
              "\n[Z]\n\"b\"=dword:00000001\n\"a\"=dword:00000003\n"
              "\n[A]\n");

    SettingsStore copy(m_root, "k");
    EXPECT_EQ(copy.parse(store.serialize()), 0);
    EXPECT_EQ(copy.subKeys(), (std::vector<std::string>{"Z", "A"}));
    EXPECT_EQ(contents(copy), contents(store));
}

TEST_F(SettingsStoreTest, SettingsRootPrecedence) {
    struct Env {
        const char* name;
        std::string saved;
        bool had;
    };
    Env env[] = {
        {"MOVANTA_SETTINGS_DIR", {}, false}, {"XDG_CONFIG_HOME", {}, false}, {"HOME", {}, false}};
    for (auto& e : env) {
        const char* v = getenv(e.name);
        e.had = v != nullptr;
        if (v) e.saved = v;
    }
    setenv("HOME", "/home/u", 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("MOVANTA_SETTINGS_DIR");
    EXPECT_EQ(settingsRoot(""), std::filesystem::path("/home/u/.config/movanta"));
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(settingsRoot(""), std::filesystem::path("/xdg/movanta"));
    setenv("MOVANTA_SETTINGS_DIR", "/custom", 1);
    EXPECT_EQ(settingsRoot(""), std::filesystem::path("/custom"));
    EXPECT_EQ(settingsRoot("/cli"), std::filesystem::path("/cli"));
    setenv("MOVANTA_SETTINGS_DIR", "", 1);  // empty counts as unset
    EXPECT_EQ(settingsRoot(""), std::filesystem::path("/xdg/movanta"));
    for (const auto& e : env) {
        if (e.had)
            setenv(e.name, e.saved.c_str(), 1);
        else
            unsetenv(e.name);
    }
}

TEST_F(SettingsStoreTest, ArbitraryBytesNeverCrashAndReparseStably) {
    // Whatever a file holds, parsing is safe, and what survives is written
    // back in a form that reads back identically with nothing skipped.
    std::mt19937 rng(12345);
    const std::string alphabet = "[]\"\\=:,;\r\n\t dwordhex0123456789abcdefABCDEF\xE7\xBD\x91";
    const std::string seed =
        "MOVANTA SETTINGS "
        "1\n[ADCard]\n\"IOBase\"=dword:00000140\n\"T\"=\"a\\\"b\"\n\"B\"=hex:00,ff\n";
    std::uniform_int_distribution<int> length(0, 300), byte(0, 255), pick(0, 2);
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        switch (pick(rng)) {
            case 0:  // raw bytes, including NUL and invalid UTF-8
                text.resize(static_cast<std::size_t>(length(rng)));
                for (char& c : text) c = static_cast<char>(byte(rng));
                break;
            case 1:  // characters that matter to the syntax
                text.resize(static_cast<std::size_t>(length(rng)));
                for (char& c : text)
                    c = alphabet[static_cast<std::size_t>(byte(rng)) % alphabet.size()];
                break;
            default:  // a valid file with a few bytes changed or cut off
                text = seed;
                for (int k = 0; k < 3; ++k)
                    text[static_cast<std::size_t>(byte(rng)) % text.size()] =
                        static_cast<char>(byte(rng));
                text.resize(static_cast<std::size_t>(byte(rng)) % (text.size() + 1));
        }
        SettingsStore store(m_root, "k");
        store.parse(text);
        const std::string once = store.serialize();
        SettingsStore again(m_root, "k");
        ASSERT_EQ(again.parse(once), 0) << testing::PrintToString(text);
        ASSERT_EQ(again.serialize(), once) << testing::PrintToString(text);
    }
    // A very long line and an unterminated quote at the very end.
    SettingsStore store(m_root, "k");
    EXPECT_EQ(store.parse(std::string(1 << 20, '"')), 1);
    EXPECT_EQ(store.parse("\"a\"=\"x\\"), 1);
    EXPECT_EQ(store.parse("\"a\"=hex:"), 0);
}

}  // namespace
}  // namespace movanta::base
