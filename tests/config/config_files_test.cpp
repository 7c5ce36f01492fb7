#include <gtest/gtest.h>

#include <fstream>

#include "base/bytes.h"
#include "config/config_files.h"
#include "test_support.h"

namespace movanta::config {
namespace {

using movanta::testing::TempDir;

/// Records what a command showed and answers its questions.
class RecordingUi : public CommandUi {
public:
    void message(const DialogMessage& m) override { messages.push_back(m); }
    bool askYesNo(const DialogMessage& m) override {
        questions.push_back(m);
        return answer;
    }
    std::vector<DialogMessage> messages;
    std::vector<DialogMessage> questions;
    bool answer = true;
};

Configuration defaults() {
    Configuration cfg;
    cfg.setDefaults(CardCapacity{}, Instance{});
    return cfg;
}

void writeBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

TEST(ConfigFile, BadFilesAreRefusedWithTheirMessageAndChangeNothing) {
    TempDir dir;
    Configuration other = defaults();
    other.channels.Analog_Num = 12;
    const std::vector<uint8_t> good = makeConfigFile(packConfigRecord(other, 0));
    ASSERT_EQ(good.size(), kConfigFileSize);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> shortFile(good.begin(), good.end() - 1);
    std::vector<uint8_t> longFile = good;
    longFile.push_back(0);
    std::vector<uint8_t> badMagic = good;
    badMagic[3] = 'G';
    std::vector<uint8_t> invalid = good;
    base::putU32le(&invalid[4 + 72], 7);  // ADBit 7
    const Case cases[] = {
        {"39787 bytes", shortFile, "文件大小不对!"},
        {"39789 bytes", longFile, "文件大小不对!"},
        {"magic", badMagic, "文件头标志错误!"},
        {"invalid record", invalid, "配置信息非法!"},
    };
    for (const Case& c : cases) {
        const auto path = dir.path() / "x.FCG";
        writeBytes(path, c.bytes);
        Configuration cfg = defaults();
        RecordingUi ui;
        EXPECT_FALSE(loadConfigFileCommand(path.string(), cfg, false, ui, nullptr)) << c.name;
        ASSERT_EQ(ui.messages.size(), 1u) << c.name;
        EXPECT_EQ(ui.messages[0], (DialogMessage{c.message, "打开配置文件错误"})) << c.name;
        EXPECT_EQ(cfg.channels.Analog_Num, 4) << c.name;
    }
    Configuration cfg = defaults();
    RecordingUi ui;
    EXPECT_FALSE(loadConfigFileCommand((dir.path() / "missing.FCG").string(), cfg, false, ui, nullptr));
    EXPECT_TRUE(ui.messages.empty());  // a file that cannot be opened ends silently
}

TEST(ConfigFile, AnotherCardsFileAsksAndBorrowsOnYes) {
    TempDir dir;
    Configuration source = defaults();
    source.cardName = "OtherCard";
    source.channels.Analog_Num = 7;
    const auto path = (dir.path() / "other.FCG").string();
    RecordingUi saveUi;
    ASSERT_TRUE(saveConfigFileCommand(path, source, 0, saveUi));
    EXPECT_EQ(saveUi.messages.back(), (DialogMessage{"现在用户可以把配置信息文件妥善保管!", "配置信息已存盘"}));

    for (bool yes : {false, true}) {
        Configuration cfg = defaults();
        RecordingUi ui;
        ui.answer = yes;
        int borrowed = 0;
        const bool applied = loadConfigFileCommand(path, cfg, false, ui, [&] { ++borrowed; });
        ASSERT_EQ(ui.questions.size(), 1u);
        EXPECT_EQ(ui.questions[0], (DialogMessage{"请确认 仍使用新配置？", "配置文件与当前AD板可能不兼容"}));
        EXPECT_EQ(applied, yes);
        EXPECT_EQ(borrowed, yes ? 1 : 0);
        EXPECT_EQ(cfg.channels.Analog_Num, yes ? 7 : 4);
        EXPECT_EQ(cfg.cardName, yes ? "OtherCard" : "ADCard");
        if (yes) {
            EXPECT_EQ(ui.messages.back(), (DialogMessage{"新配置已生效!", "读取配置文件成功"}));
        }
    }
    // While borrowed, no question is asked.
    Configuration cfg = defaults();
    RecordingUi ui;
    EXPECT_TRUE(loadConfigFileCommand(path, cfg, true, ui, nullptr));
    EXPECT_TRUE(ui.questions.empty());
}

TEST(ConfigFile, UncreatableFileIsReported) {
    RecordingUi ui;
    EXPECT_FALSE(saveConfigFileCommand("/nonexistent-dir/x.FCG", defaults(), 0, ui));
    EXPECT_EQ(ui.messages.back(), (DialogMessage{"不能创建新文件!", "打开配置文件错误"}));
}

TEST(ConfigFile, DefaultFileAfterReset) {
    TempDir dir;
    Configuration source = defaults();
    source.channels.Analog_Num = 9;
    writeBytes(dir.path() / "Default.FCG", makeConfigFile(packConfigRecord(source, 0)));
    Configuration cfg = defaults();
    EXPECT_TRUE(applyDefaultConfigFile(dir.path().string(), cfg));
    EXPECT_EQ(cfg.channels.Analog_Num, 9);

    // The card's own file comes first, even when it is damaged.
    writeBytes(dir.path() / "ADCard.FCG", {1, 2, 3});
    cfg = defaults();
    EXPECT_FALSE(applyDefaultConfigFile(dir.path().string(), cfg));
    EXPECT_EQ(cfg.channels.Analog_Num, 4);
}

TEST(GridOrderFile, RoundTripAndErrors) {
    TempDir dir;
    GridOrder order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint16_t>(291 - i);
    const auto path = (dir.path() / "o.grd").string();
    RecordingUi ui;
    ASSERT_TRUE(saveGridOrderCommand(path, order, ui));
    EXPECT_EQ(std::filesystem::file_size(path), kGridOrderFileSize);
    EXPECT_EQ(loadGridOrderCommand(path, ui), order);

    std::vector<uint8_t> bytes = makeGridOrderFile(order);
    bytes[0] = 'X';
    writeBytes(path, bytes);
    EXPECT_EQ(loadGridOrderCommand(path, ui), std::nullopt);
    EXPECT_EQ(ui.messages.back(), (DialogMessage{"文件头标志错误!", "打开显示顺序文件错误"}));
    bytes.pop_back();
    writeBytes(path, bytes);
    EXPECT_EQ(loadGridOrderCommand(path, ui), std::nullopt);
    EXPECT_EQ(ui.messages.back(), (DialogMessage{"文件大小不对!", "打开显示顺序文件错误"}));
}

TEST(GridOrderFile, Normalisation) {
    struct Case {
        std::vector<int16_t> in;
        std::vector<uint16_t> out;
    };
    const Case cases[] = {
        {{0, 0, 2}, {0, 2, 1}},
        {{5, 5, 5}, {2, 1, 0}},
        {{-3, 1, 1, 9}, {0, 1, 3, 2}},
        {{2, 1, 0}, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        GridOrder order{};
        for (std::size_t i = 0; i < c.in.size(); ++i) order[i] = static_cast<uint16_t>(c.in[i]);
        order[c.in.size()] = 777;  // beyond the count: untouched
        normaliseGridOrder(order, static_cast<int>(c.in.size()));
        EXPECT_EQ(std::vector<uint16_t>(order.begin(), order.begin() + c.in.size()), c.out);
        EXPECT_EQ(order[c.in.size()], 777);
    }
}

TEST(VPageFile, WriteReadAndTakeOnlyExistingChannels) {
    const std::string text = makeVpcText("3", "1", {"2", "7", "0"}, {"1"});
    EXPECT_EQ(text, "VPC\r\n3 1\r\n2\r\n7\r\n0\r\n1\r\n");
    const auto vpc = parseVpcText(text);
    ASSERT_TRUE(vpc);
    EXPECT_EQ(vpc->analog, (std::vector<int32_t>{2, 7, 0}));

    ChannelModel m;
    m.setDefaults(2048.0f);
    m.Analog_Num = 4;
    m.SW_Num = 2;
    const VPageRows rows = applyVpc(*vpc, m, VPageRows{{3, 3}, {}});
    EXPECT_EQ(rows.analog, (std::vector<int32_t>{2, 3, 0}));  // 7 does not exist: row kept
    EXPECT_EQ(rows.sw, (std::vector<int32_t>{1}));

    EXPECT_TRUE(parseVpcText("VPC\n2 0\n1\n"));  // LF only, fewer lines than counted
    EXPECT_FALSE(parseVpcText("VPX\r\n1 1\r\n"));
    EXPECT_FALSE(parseVpcText("VPC\r\n-1 0\r\n"));
    EXPECT_FALSE(parseVpcText("VPC\r\n"));
    EXPECT_EQ(parseVpcText("VPC\r\n2000000000 2000000000\r\n0\r\n")->analog.size(), 1u);
}

TEST(VPageFile, SaveAndLoadCommands) {
    TempDir dir;
    RecordingUi ui;
    const std::string path = (dir.path() / "a.vpc").string();
    ASSERT_TRUE(saveVpcCommand(path, makeVpcText("2", "1", {"3", "1"}, {"0"}), ui));
    EXPECT_TRUE(ui.messages.empty());
    const auto vpc = loadVpcCommand(path);
    ASSERT_TRUE(vpc);
    EXPECT_EQ(vpc->analog, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(vpc->sw, (std::vector<int32_t>{0}));

    EXPECT_FALSE(saveVpcCommand((dir.path() / "no" / "b.vpc").string(), "VPC\r\n", ui));
    EXPECT_EQ(ui.messages, (std::vector<DialogMessage>{{"不能创建新文件!", "打开配置文件错误"}}));

    EXPECT_FALSE(loadVpcCommand((dir.path() / "missing.vpc").string()));
    {
        std::ofstream big(dir.path() / "big.vpc", std::ios::binary);
        big << "VPC\r\n1 0\r\n" << std::string(100000, '1');
    }
    EXPECT_FALSE(loadVpcCommand((dir.path() / "big.vpc").string()));
}

TEST(VPageFile, RecentFilesKeepTheSixNewest) {
    std::vector<std::string> recent;
    for (int i = 0; i < 8; ++i) addRecentPageFile(recent, "f" + std::to_string(i));
    EXPECT_EQ(recent, (std::vector<std::string>{"f7", "f6", "f5", "f4", "f3", "f2"}));
    addRecentPageFile(recent, "f4");
    EXPECT_EQ(recent, (std::vector<std::string>{"f4", "f7", "f6", "f5", "f3", "f2"}));
}

}  // namespace
}  // namespace movanta::config
