#include <gtest/gtest.h>

#include "acquisition/command_line.h"
#include "config/settings.h"

namespace movanta::acquisition {
namespace {

TEST(CommandLine, SwitchesInTheirListedSpellingsOnly) {
    struct Case {
        std::vector<std::string> args;
        int variant, instance;
        bool pid, reset, lock;
    };
    const Case cases[] = {
        {{}, 1, 0, false, false, false},
        {{"-F"}, 0, 0, false, false, false},
        {{"/f", "-2"}, 0, 2, false, false, false},
        {{"-F", "-r"}, 1, 0, false, false, false},  // the later one wins
        {{"-P", "/a"}, 1, 0, false, false, false},
        {{"/P", "-C", "-L"}, 1, 0, true, true, true},
        {{"-L", "/g"}, 1, 0, false, false, false},
        {{"-FF", "-x", "-3", "/q"}, 1, 0, false, false, false},  // not recognised
        {{"/1"}, 1, 1, false, false, false},
    };
    for (const Case& c : cases) {
        const CommandLine cl = parseCommandLine(c.args);
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        EXPECT_EQ(cl.variant, c.variant) << label;
        EXPECT_EQ(cl.instance, c.instance) << label;
        EXPECT_EQ(cl.pidOption, c.pid) << label;
        EXPECT_EQ(cl.reset, c.reset) << label;
        EXPECT_EQ(cl.configLock, c.lock) << label;
        EXPECT_TRUE(cl.errors.empty()) << label;
    }
}

TEST(CommandLine, ProgramOptions) {
    CommandLine cl = parseCommandLine({"--headless", "--settings-dir", "/tmp/s", "--station-port",
                                       "3000", "--start", "--quit-when-idle", "regserver"});
    EXPECT_TRUE(cl.headless);
    EXPECT_TRUE(cl.start);
    EXPECT_TRUE(cl.quitWhenIdle);
    EXPECT_TRUE(cl.regServer);
    EXPECT_EQ(cl.settingsDir, "/tmp/s");
    EXPECT_EQ(cl.stationPort, 3000);
    EXPECT_EQ(cl.controlPort, 2001);
    EXPECT_EQ(parseCommandLine({"--control-port", "70000"}).errors.size(), 1u);
    EXPECT_EQ(parseCommandLine({"--settings-dir"}).errors.size(), 1u);
    EXPECT_TRUE(parseCommandLine({"--help"}).help);
    EXPECT_TRUE(parseCommandLine({"-h"}).help);
    EXPECT_TRUE(parseCommandLine({"--version"}).version);
    // A mistyped option of the program is an error, not a silent default.
    const CommandLine typo = parseCommandLine({"--setings-dir", "/tmp/s", "--F"});
    ASSERT_EQ(typo.errors.size(), 2u);
    EXPECT_EQ(typo.errors[0], "unknown option --setings-dir");
    EXPECT_TRUE(typo.settingsDir.empty());
}

TEST(CommandLine, TheFileToShow) {
    // Any argument that is no switch or option names it, wherever it stands.
    const CommandLine a = parseCommandLine({"-F", "/data/F20240101120000.DAT", "-2"});
    EXPECT_EQ(a.file, "/data/F20240101120000.DAT");
    EXPECT_EQ(a.variant, 0);
    EXPECT_EQ(a.instance, 2);
    EXPECT_TRUE(a.errors.empty());
    const CommandLine b = parseCommandLine({"--import-to", "F1.DAT", "fault.cfg"});
    EXPECT_EQ(b.file, "fault.cfg");
    EXPECT_EQ(b.importTo, "F1.DAT");
    EXPECT_TRUE(b.errors.empty());
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    for (const Case& c : {Case{{"a.cfg", "b.cfg"}, "more than one file to open: a.cfg and b.cfg"},
                          Case{{"--import-to", "x.DAT"}, "--import-to without a COMTRADE file to open"},
                          Case{{"--headless", "a.cff"},
                               "a.cff: a file is shown in the window, and --headless has none (movanta-rec "
                               "check or movanta-rec import read files without it)"}}) {
        const CommandLine cl = parseCommandLine(c.args);
        ASSERT_EQ(cl.errors.size(), 1u) << c.error;
        EXPECT_EQ(cl.errors[0], c.error);
    }
}

TEST(Instance, NamesFollowTheInstanceAndVariant) {
    config::Instance inst;
    inst.number = 2;
    inst.variant = 0;
    EXPECT_EQ(inst.settingsKeyPath(), "\\SOFTWARE\\Movanta2");
    EXPECT_EQ(inst.driverLibraryName(), "ADCard2.so");
    EXPECT_EQ(inst.titleText(), "2#录波器");
    EXPECT_STREQ(inst.lineKeyName(), "Line");
    inst.pidOption = true;
    EXPECT_EQ(inst.driverLibraryName(), "ADCtrl2.so");
    inst.number = 0;
    inst.variant = 1;
    EXPECT_EQ(inst.titleText(), "记录示波器");
    EXPECT_EQ(inst.settingsKeyPath(), "\\SOFTWARE\\Movanta");
}

}  // namespace
}  // namespace movanta::acquisition
