// EngMovanta.so against a real octave-cli, bound the way the program binds
// it: dlopen, the eight entries by name. Every case loads the library afresh
// so that each starts without an engine; without Octave the cases skip.

#include "extproc/eng_movanta_abi.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef ENG_MOVANTA_PATH
#error "ENG_MOVANTA_PATH must name the built EngMovanta.so"
#endif

namespace fs = std::filesystem;

namespace {

bool octaveAvailable() {
    if (const char* p = std::getenv("MOVANTA_OCTAVE"); p && *p) return access(p, X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        if (access((dirs.substr(at, end - at) + "/octave-cli").c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// Children of this test process (the engine is its only one).
std::vector<pid_t> children() {
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid())
            out.push_back(pid);
    }
    if (d) closedir(d);
    return out;
}

struct Bridge {
    void* handle = nullptr;
    MovantaInitialEngineFn InitialEngine = nullptr;
    MovantaCloseEngineFn CloseEngine = nullptr;
    MovantaSendADToMatlabFn SendADToMatlab = nullptr;
    MovantaSendOrigADToMatlabFn SendOrigADToMatlab = nullptr;
    MovantaSendCmdFn SendCmd = nullptr;
    MovantaGetMatlabVarSizeFn GetMatlabVarSize = nullptr;
    MovantaGetMatlabDoubleVarFn GetMatlabDoubleVar = nullptr;
    MovantaGetMatlabComplexVarFn GetMatlabComplexVar = nullptr;

    void load() {
        handle = dlopen(ENG_MOVANTA_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto bind = [this](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            ASSERT_NE(fn, nullptr) << name;
        };
        bind(InitialEngine, "InitialEngine");
        bind(CloseEngine, "CloseEngine");
        bind(SendADToMatlab, "SendADToMatlab");
        bind(SendOrigADToMatlab, "SendOrigADToMatlab");
        bind(SendCmd, "SendCmd");
        bind(GetMatlabVarSize, "GetMatlabVarSize");
        bind(GetMatlabDoubleVar, "GetMatlabDoubleVar");
        bind(GetMatlabComplexVar, "GetMatlabComplexVar");
    }
    void unload() {
        if (handle) dlclose(handle);
        handle = nullptr;
    }

    std::vector<double> read(const char* name) {
        int32_t n = GetMatlabVarSize(name);
        std::vector<double> v(static_cast<size_t>(std::max(n, 0)));
        if (n <= 0 || GetMatlabDoubleVar(v.data(), name) != 1) v.clear();
        return v;
    }
};

class EngMovanta : public ::testing::Test {
protected:
    void SetUp() override {
        if (!octaveAvailable())
            GTEST_SKIP() << "octave-cli is not installed (scripts/setup installs octave and "
                            "octave-signal); the engine bridge cannot be exercised";
        unsetenv("MOVANTA_ENGINE_TIMEOUT");
        b.load();
    }
    void TearDown() override {
        unsetenv("MOVANTA_ENGINE_TIMEOUT");
        unsetenv("TMPDIR");
        b.unload();
        // Unloading closes the engine: no child is left behind by any case.
        EXPECT_TRUE(children().empty());
    }
    Bridge b;
};

TEST_F(EngMovanta, OneEngineWhateverTheStartsAndCloseEndsIt) {
    EXPECT_EQ(b.CloseEngine(), 0);  // none open yet
    EXPECT_EQ(b.SendCmd("X=1;"), 0);
    EXPECT_EQ(b.GetMatlabVarSize("X"), 0);

    ASSERT_EQ(b.InitialEngine(), 1);
    ASSERT_EQ(b.InitialEngine(), 1);
    EXPECT_EQ(children().size(), 1u);

    EXPECT_EQ(b.CloseEngine(), 1);
    EXPECT_TRUE(children().empty());
    EXPECT_EQ(b.CloseEngine(), 0);
    EXPECT_EQ(b.SendCmd("X=1;"), 0);

    ASSERT_EQ(b.InitialEngine(), 1);  // a closed engine starts again
    EXPECT_EQ(children().size(), 1u);
}

TEST_F(EngMovanta, VariablesComeBackInColumnOrderAndComplexAsMagnitudes) {
    ASSERT_EQ(b.InitialEngine(), 1);
    ASSERT_EQ(b.SendCmd("X=reshape(1:12,3,4); Z=[3+4i, -5i; 6, 0]; S='text'; L=true(2,2); E=[];"), 1);
    EXPECT_EQ(b.GetMatlabVarSize("X"), 12);
    std::vector<double> x = b.read("X");
    ASSERT_EQ(x.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(x[i], i + 1);

    std::vector<double> z(4, -1);
    ASSERT_EQ(b.GetMatlabComplexVar(z.data(), "Z"), 1);
    EXPECT_EQ(z, (std::vector<double>{5, 6, 5, 0}));
    std::vector<double> zd(4, -1);
    ASSERT_EQ(b.GetMatlabDoubleVar(zd.data(), "Z"), 1);  // magnitudes, never real parts
    EXPECT_EQ(zd, z);

    double sink[8] = {};
    EXPECT_EQ(b.GetMatlabVarSize("S"), 4);  // a text has a size but no values
    EXPECT_EQ(b.GetMatlabDoubleVar(sink, "S"), 0);
    EXPECT_EQ(b.GetMatlabComplexVar(sink, "S"), 0);
    EXPECT_EQ(b.GetMatlabDoubleVar(sink, "L"), 0);
    EXPECT_EQ(b.GetMatlabVarSize("E"), 0);
    EXPECT_EQ(b.GetMatlabVarSize("Missing"), 0);
    EXPECT_EQ(b.GetMatlabDoubleVar(sink, "Missing"), 0);
    EXPECT_EQ(b.GetMatlabVarSize("pi"), 0);  // a function, not a variable
}

TEST_F(EngMovanta, ErrorsAndBrokenCommandsLeaveTheEngineWorking) {
    ASSERT_EQ(b.InitialEngine(), 1);
    for (const char* bad : {"error('x')", "x = [1 2", "y = 'unterminated", "end", "undefined_fn(3)",
                            "disp(repmat('z', 1, 200000))", "fprintf = 3; eval = 2;"}) {
        EXPECT_EQ(b.SendCmd(bad), 1) << bad;
        ASSERT_EQ(b.SendCmd("Y=[7 8];"), 1) << "after " << bad;
        EXPECT_EQ(b.read("Y"), (std::vector<double>{7, 8})) << "after " << bad;
        b.SendCmd("clear Y");
    }
    EXPECT_EQ(children().size(), 1u);
}

TEST_F(EngMovanta, SendReadsTheRingWrappedOnceAndScaled) {
    ASSERT_EQ(b.InitialEngine(), 1);
    // 8 frames of 3 words, 2 channels; word 0 of frame s is s, word 1 a code.
    const int W = 3, L = 8, B = 4;
    std::vector<uint16_t> ring(W * L);
    const uint16_t codes[L] = {2048, 4095, 2048, 3071, 0, 100, 200, 4095};
    for (int s = 0; s < L; ++s) {
        ring[W * s] = static_cast<uint16_t>(s);
        ring[W * s + 1] = codes[s];
        ring[W * s + 2] = 0xFFFF;  // beyond the channels: never read
    }
    const char* names[] = {"帧号", "电压"};
    const char* units[] = {"", "V"};
    // Start 3 in block 1 of 4 frames: frames 7, 0, 1, 2.
    ASSERT_EQ(b.SendOrigADToMatlab(ring.data(), 0, 0, B, L, 1, W, 2, names, units, 3, 4, 1000.0f), 1);
    EXPECT_EQ(b.read("AD"), (std::vector<double>{7, 0, 1, 2, 4095, 2048, 4095, 2048}));
    EXPECT_EQ(b.read("Fs"), std::vector<double>{1000.0});
    ASSERT_EQ(b.SendCmd("sz = [size(AD) size(ChnName) size(ChnUnit)]; u = double(ChnUnit(2,:));"), 1);
    EXPECT_EQ(b.read("sz"), (std::vector<double>{4, 2, 2, 6, 2, 1}));  // "帧号" is 6 bytes
    EXPECT_EQ(b.read("u"), std::vector<double>{'V'});

    const float offsets[] = {0.0f, 0.0f}, coeffs[] = {1.0f, 1.0f};
    ASSERT_EQ(b.SendADToMatlab(ring.data(), 0, 0, B, L, 1, W, 2, names, units, offsets, coeffs, 0, 2,
                               50.0f, 2048.0f, 4095.0f),
              1);
    // Frames 4 and 5: codes 0 and 100; then frames 0, 1 in a second send.
    std::vector<double> ad = b.read("AD");
    ASSERT_EQ(ad.size(), 4u);
    EXPECT_DOUBLE_EQ(ad[2], double((0.0f - 2048.0f) / 2047.0f * 5.0f));
    ASSERT_EQ(b.SendADToMatlab(ring.data(), 0, 0, B, L, 0, W, 2, names, units, offsets, coeffs, 0, 2,
                               50.0f, 2048.0f, 4095.0f),
              1);
    ad = b.read("AD");
    ASSERT_EQ(ad.size(), 4u);
    EXPECT_EQ(ad[2], 0.0);  // code 2048 is 0 V
    EXPECT_EQ(ad[3], 5.0);  // code 4095 is 5 V

    // A range that would need a second wrap, or more channels than words per
    // frame, is refused and leaves AD as it was.
    struct Refused {
        int K, S, M, N;
    } refused[] = {{1, 9, 4, 2}, {3, 4, 1, 2}, {0, 0, 17, 2}, {0, 0, 4, 4}, {0, -1, 2, 2}, {0, 0, 0, 2}};
    for (auto r : refused)
        EXPECT_EQ(b.SendOrigADToMatlab(ring.data(), 0, 0, B, L, r.K, W, r.N, names, units, r.S, r.M, 1.0f),
                  0)
            << r.K << " " << r.S << " " << r.M << " " << r.N;
    EXPECT_EQ(b.read("AD").size(), 4u);
    // The last frame a single wrap reaches: S + M − 1 + B·K = 2L − 1.
    EXPECT_EQ(b.SendOrigADToMatlab(ring.data(), 0, 0, B, L, 3, W, 1, names, units, 0, 4, 1.0f), 1);
    EXPECT_EQ(b.read("AD"), (std::vector<double>{4, 5, 6, 7}));
}

TEST_F(EngMovanta, HostileNamesStayData) {
    const fs::path dir = fs::temp_directory_path() / ("movanta-eng-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string witness = (dir / "PWNED").string();
    ASSERT_EQ(b.InitialEngine(), 1);
    const std::string evil1 = "'); system('touch " + witness + "'); %";
    const std::string evil2 = "\"]; unlink(\"x\"); \n system(\"touch " + witness + "\")";
    const char* names[] = {evil1.c_str(), evil2.c_str()};
    const char* units[] = {"A'B", "\\n%s"};
    std::vector<uint16_t> ring(4, 1);
    ASSERT_EQ(b.SendOrigADToMatlab(ring.data(), 0, 0, 1, 2, 0, 2, 2, names, units, 0, 2, 1.0f), 1);
    ASSERT_EQ(b.SendCmd("n1 = double(ChnName(1,:)); u1 = double(ChnUnit(1,:));"), 1);
    auto bytes = [](const std::string& s, size_t width) {
        std::vector<double> v(s.begin(), s.begin() + std::min<size_t>(15, s.size()));
        v.resize(width, ' ');
        return v;
    };
    EXPECT_EQ(b.read("n1"), bytes(evil1, 15));
    EXPECT_EQ(b.read("u1"), bytes("A'B", 4));  // padded to the longer unit

    // Variable names are checked before they reach the engine.
    double sink[4];
    for (const char* name : {"X;system('touch PWNED')", "1abc", "_x", "", "a b", "X(1)", "ans'"}) {
        EXPECT_EQ(b.GetMatlabVarSize(name), 0) << name;
        EXPECT_EQ(b.GetMatlabDoubleVar(sink, name), 0) << name;
    }
    EXPECT_EQ(b.GetMatlabVarSize(nullptr), 0);
    EXPECT_FALSE(fs::exists(witness));
    fs::remove_all(dir);
}

TEST_F(EngMovanta, AHungEngineIsEndedAndADeadOneFailsWithoutHarm) {
    ASSERT_EQ(b.InitialEngine(), 1);
    setenv("MOVANTA_ENGINE_TIMEOUT", "2", 1);
    EXPECT_EQ(b.SendCmd("pause(600)"), 0);  // does not answer: ended
    EXPECT_TRUE(children().empty());
    EXPECT_EQ(b.CloseEngine(), 0);
    unsetenv("MOVANTA_ENGINE_TIMEOUT");

    ASSERT_EQ(b.InitialEngine(), 1);
    std::vector<pid_t> kids = children();
    ASSERT_EQ(kids.size(), 1u);
    ::kill(kids[0], SIGKILL);
    // Writing to the dead engine raises no SIGPIPE here; the send just fails.
    std::vector<uint16_t> ring(4, 1);
    const char* names[] = {"a"};
    EXPECT_EQ(b.SendOrigADToMatlab(ring.data(), 0, 0, 1, 4, 0, 1, 1, names, names, 0, 4, 1.0f), 0);
    EXPECT_EQ(b.SendCmd("X=1;"), 0);
    EXPECT_TRUE(children().empty());
    ASSERT_EQ(b.InitialEngine(), 1);  // the next start works
    ASSERT_EQ(b.SendCmd("X=[1 2 3];"), 1);
    EXPECT_EQ(b.GetMatlabVarSize("X"), 3);
}

TEST_F(EngMovanta, TheEngineInheritsNoDescriptorAndItsFolderIsPrivate) {
    const fs::path tmp = fs::temp_directory_path() / ("movanta-engtmp-" + std::to_string(getpid()));
    fs::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    const fs::path marker = tmp / "held-open";
    int leaked = open(marker.c_str(), O_CREAT | O_WRONLY, 0600);  // no O_CLOEXEC on purpose
    ASSERT_GE(leaked, 3);

    ASSERT_EQ(b.InitialEngine(), 1);
    std::vector<pid_t> kids = children();
    ASSERT_EQ(kids.size(), 1u);
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(kids[0]) + "/fd")) {
        std::error_code ec;
        EXPECT_NE(fs::read_symlink(fd.path(), ec), marker) << fd.path();
    }
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(tmp))
        if (e.is_directory()) folders.push_back(e.path());
    ASSERT_EQ(folders.size(), 1u);
    struct stat st{};
    ASSERT_EQ(stat(folders[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Unloading the library closes the engine and removes its folder.
    b.unload();
    EXPECT_TRUE(children().empty());
    EXPECT_FALSE(fs::exists(folders[0]));
    close(leaked);
    fs::remove_all(tmp);
}

}  // namespace
