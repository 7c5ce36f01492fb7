// SignalPrcs.so bound the way the program binds it, checked against GNU
// Octave as the oracle: the same ring goes to the engine bridge and to the
// library, the engine runs the analysis window's command lines, and both
// series must agree within 1e-9 of the largest value (the comparisons skip
// where octave-cli is absent; the rest runs everywhere).

#include "extproc/eng_movanta_abi.h"
#include "extproc/signal_prcs_abi.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifndef SIGNAL_PRCS_PATH
#error "SIGNAL_PRCS_PATH must name the built SignalPrcs.so"
#endif
#ifndef ENG_MOVANTA_PATH
#error "ENG_MOVANTA_PATH must name the built EngMovanta.so"
#endif

namespace fs = std::filesystem;

namespace {

// Two pi, used to build the 50 Hz and 120 Hz test tones in Ring.
constexpr double kTwoPi = 6.283185307179586476925286766559;

template <typename Fn>
Fn entry(void* handle, const char* name) {
    // dlsym gives nullptr for a missing symbol, so an absent export becomes a null member here
    // rather than a load failure; the first test checks that each of the nine names resolves.
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

// Members are initialised in declaration order, so handle is opened before any lookup uses it.
// RTLD_LOCAL keeps the library's symbols out of the global scope, and the destructor closes only a
// handle that actually opened.
struct Library {
    void* handle = dlopen(SIGNAL_PRCS_PATH, RTLD_NOW | RTLD_LOCAL);
    MovantaSendADToMatlabArrayFn Send = entry<MovantaSendADToMatlabArrayFn>(handle, "SendADToMatlabArray");
    MovantaSaveADFn SaveAD = entry<MovantaSaveADFn>(handle, "SaveAD");
    MovantaCalcOneFn CalcPSD = entry<MovantaCalcOneFn>(handle, "CalcPSD");
    MovantaCalcOneFn CalcPBurg = entry<MovantaCalcOneFn>(handle, "CalcPBurg");
    MovantaCalcOneFn CalcAutoCorr = entry<MovantaCalcOneFn>(handle, "CalcAutoCorr");
    MovantaCalcTwoFn CalcCPSD = entry<MovantaCalcTwoFn>(handle, "CalcCPSD");
    MovantaCalcTwoFn CalcCohere = entry<MovantaCalcTwoFn>(handle, "CalcCohere");
    MovantaCalcTwoFn CalcTFE = entry<MovantaCalcTwoFn>(handle, "CalcTFE");
    MovantaCalcTwoFn CalcCorr = entry<MovantaCalcTwoFn>(handle, "CalcCorr");
    ~Library() {
        if (handle) dlclose(handle);
    }
};

// A recorder-like section: 3 channels of 4 words per frame in a ring of
// `ringFrames`; channel 0 a 50 Hz sine with noise, channel 1 a delayed,
// damped copy with its own noise, channel 2 a slow ramp.
struct Ring {
    // Each frame holds four 16-bit words, but only the first three are channels. The fourth is
    // filled with 0xBEEF, so a reader that takes the wrong stride or channel count picks up an
    // obviously foreign value.
    static constexpr int kStride = 4, kChannels = 3;
    int ringFrames;
    double fs;
    std::vector<uint16_t> words;
    // Scaling follows the check in the MAT test: value = offset + coeff·((code − zero)/(full −
    // zero)·5). For example, code 4095 on channel 1 gives −1 + 0.25·5 = 0.25.
    float offsets[kChannels] = {0.5f, -1.0f, 0.0f};
    float coeffs[kChannels] = {2.0f, 0.25f, 10.0f};
    float zero = 2048.0f, full = 4095.0f;

    // Sample s lies at time s/fs. Channel c rises linearly from code 100 towards 4000 across the
    // ring, so autocorrelation sees a trend rather than a tone. A fixed seed makes each ring
    // reproducible.
    Ring(int frames, double rate, unsigned seed) : ringFrames(frames), fs(rate), words(size_t(frames) * kStride) {
        std::mt19937 gen(seed);
        std::normal_distribution<double> noise(0.0, 40.0);
        for (int s = 0; s < frames; ++s) {
            double t = s / fs;
            double a = 2048 + 1500 * std::sin(kTwoPi * 50 * t) + noise(gen);
            double b = 2048 + 700 * std::sin(kTwoPi * 50 * t - 1.1) + 200 * std::sin(kTwoPi * 120 * t) + noise(gen);
            double c = 100 + 3900.0 * s / frames;
            // lround returns long, so the clamp bounds are long literals. Every value is forced
            // into the 12-bit range 0…4095 before it is stored as a word.
            auto code = [](double v) { return uint16_t(std::clamp(std::lround(v), 0L, 4095L)); };
            words[size_t(s) * kStride + 0] = code(a);
            words[size_t(s) * kStride + 1] = code(b);
            words[size_t(s) * kStride + 2] = code(c);
            words[size_t(s) * kStride + 3] = 0xBEEF;
        }
    }
};

// Returns the largest absolute difference divided by the largest magnitude in want. For example,
// want {2, −4} and got {2.1, −4} give 0.1/4 = 0.025. NaN must sit at the same places in both
// series, otherwise the result is infinity. If want is all zero, the result is the plain absolute
// error. The loop walks want, so got must be at least as long.
double relativeError(const std::vector<double>& got, const std::vector<double>& want) {
    double worst = 0, top = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i]) != std::isnan(got[i])) return INFINITY;
        if (std::isnan(want[i])) continue;
        worst = std::max(worst, std::abs(got[i] - want[i]));
        top = std::max(top, std::abs(want[i]));
    }
    return top > 0 ? worst / top : worst;
}

TEST(SignalPrcs, ExportsTheNineEntriesAndRefusesWhatItCannotDo) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    for (const char* name : {"SendADToMatlabArray", "SaveAD", "CalcPSD", "CalcCPSD", "CalcPBurg",
                             "CalcCohere", "CalcTFE", "CalcAutoCorr", "CalcCorr"})
        EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;

    double *y = nullptr, *x = nullptr;
    int32_t n = -1;
    Ring ring(64, 1000.0, 1);
    // Ring windows that would read outside the ring are refused, and leave
    // nothing prepared.
    struct Case {
        int K, S, M, N;
    } refused[] = {{3, 60, 30, 3}, {0, 0, 129, 3}, {0, -1, 8, 3}, {0, 0, 0, 3}, {0, 0, 8, 5}, {0, 0, 8, 0}};
    for (auto c : refused) {
        EXPECT_EQ(lib.Send(ring.words.data(), 0, 0, 16, ring.ringFrames, c.K, Ring::kStride, c.N, ring.offsets,
                           ring.coeffs, c.S, c.M, 1000.0f, ring.zero, ring.full),
                  0);
        // With nothing prepared, both the analysis and the save must fail. This holds even though
        // the library stays loaded across loop passes.
        EXPECT_EQ(lib.CalcPSD(&y, &x, &n, 0, 32), 0);
        EXPECT_EQ(lib.SaveAD("/nonexistent/never.mat"), 0);
    }
    // First frame 3·16 + 10 = 58, taking all 64 frames of the ring.
    ASSERT_EQ(lib.Send(ring.words.data(), 0, 0, 16, 64, 3, Ring::kStride, 3, ring.offsets, ring.coeffs, 10, 64,
                       1000.0f, ring.zero, ring.full),
              1);  // 58 … 63, then 0 … 57: one wrap
    // Channels are numbered from 0, so index 3 is one past the three that were sent.
    EXPECT_EQ(lib.CalcPSD(&y, &x, &n, 3, 32), 0);    // no such channel
    EXPECT_EQ(lib.CalcCorr(&y, &x, &n, 0, -1, 32), 0);
    EXPECT_EQ(lib.CalcPBurg(&y, &x, &n, 0, 32), 0);  // no Burg estimate here
    // An FFT length of 2 is refused.
    EXPECT_EQ(lib.CalcCPSD(&y, &x, &n, 0, 1, 2), 0); // segments too short to taper
    EXPECT_EQ(n, -1);
    EXPECT_EQ(lib.SaveAD("/nonexistent/folder/x.mat"), 0);
    // The autocorrelation spans lags −63…63, which is 2·64 − 1 = 127 values whatever the FFT
    // argument. Index 63 is lag 0, normalised to 1, and x holds lags in seconds at 1000 Hz.
    ASSERT_EQ(lib.CalcAutoCorr(&y, &x, &n, 0, 32), 1);
    ASSERT_EQ(n, 127);
    EXPECT_DOUBLE_EQ(y[63], 1.0);
    EXPECT_DOUBLE_EQ(x[0], -63.0 / 1000.0);
}

TEST(SignalPrcs, PowerSpectrumPeaksAtTheSignalFrequency) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr);
    Ring ring(4000, 2000.0, 2);
    // The window is the whole ring: block 0, start 0, all 4000 frames at 2000 Hz.
    ASSERT_EQ(lib.Send(ring.words.data(), 0, 0, 100, 4000, 0, Ring::kStride, 3, ring.offsets, ring.coeffs, 0, 4000,
                       2000.0f, ring.zero, ring.full),
              1);
    double *y, *x;
    int32_t n;
    ASSERT_EQ(lib.CalcPSD(&y, &x, &n, 0, 1024), 1);
    // A 1024-point FFT gives 1024/2 + 1 = 513 one-sided bins, from 0 Hz up to the 1000 Hz Nyquist
    // frequency.
    ASSERT_EQ(n, 513);
    EXPECT_EQ(x[n - 1], 1000.0);
    size_t peak = size_t(std::max_element(y, y + n) - y);
    // The bin spacing is 2000/1024 ≈ 1.95 Hz, so the peak must fall within one bin of the 50 Hz
    // tone.
    EXPECT_NEAR(x[peak], 50.0, 2000.0 / 1024);
}

TEST(SignalPrcs, TheMatFileHoldsADAndFsInVersionFourLayout) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr);
    Ring ring(16, 500.0, 3);
    ASSERT_EQ(lib.Send(ring.words.data(), 0, 0, 4, 16, 0, Ring::kStride, 2, ring.offsets, ring.coeffs, 0, 3,
                       500.0f, ring.zero, ring.full),
              1);
    // The process id keeps parallel runs from sharing a file. The file is removed straight after
    // reading, before any assertion can stop the test.
    const fs::path file = fs::temp_directory_path() / ("signalprcs-" + std::to_string(getpid()) + ".MAT");
    ASSERT_EQ(lib.SaveAD(file.c_str()), 1);
    std::ifstream f(file, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
    fs::remove(file);
    // Reads bytes little-endian. The top byte is shifted as uint32_t so the shift never lands in
    // an int's sign bit.
    auto i32 = [&](size_t at) { return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    auto f64 = [&](size_t at) {
        double v;
        std::memcpy(&v, &b[at], 8);
        return v;
    };
    // AD: header, "AD\0", 3 × 2 values; then Fs: header, "Fs\0", one value.
    ASSERT_EQ(b.size(), size_t(20 + 3 + 48 + 20 + 3 + 8));
    // The five header words are type 0, 3 rows (points), 2 columns (channels), no imaginary part,
    // and a name length of 3 including the terminating zero.
    EXPECT_EQ((std::vector<int32_t>{i32(0), i32(4), i32(8), i32(12), i32(16)}), (std::vector<int32_t>{0, 3, 2, 0, 3}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[20]), 3), std::string("AD\0", 3));
    const double ch1frame2 =
        double(ring.offsets[1] + ring.coeffs[1] * ((float(ring.words[2 * 4 + 1]) - 2048.0f) / 2047.0f * 5.0f));
    // Values are stored column by column, so channel 1, frame 2 is value 1·3 + 2 = 5. The test
    // demands the exact float result, widened to double.
    EXPECT_EQ(f64(23 + 5 * 8), ch1frame2);
    EXPECT_EQ((std::vector<int32_t>{i32(71), i32(75), i32(79), i32(83), i32(87)}), (std::vector<int32_t>{0, 1, 1, 0, 3}));
    EXPECT_EQ(f64(94), 500.0);
}

// ---- against the engine ----

bool octaveAvailable() {
    // Only these three fixed directories are searched, not PATH.
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (access((std::string(dir) + "/octave-cli").c_str(), X_OK) == 0) return true;
    return false;
}

struct Engine {
    void* handle = dlopen(ENG_MOVANTA_PATH, RTLD_NOW | RTLD_LOCAL);
    MovantaInitialEngineFn Initial = entry<MovantaInitialEngineFn>(handle, "InitialEngine");
    MovantaSendADToMatlabFn Send = entry<MovantaSendADToMatlabFn>(handle, "SendADToMatlab");
    MovantaSendCmdFn Cmd = entry<MovantaSendCmdFn>(handle, "SendCmd");
    MovantaGetMatlabVarSizeFn Size = entry<MovantaGetMatlabVarSizeFn>(handle, "GetMatlabVarSize");
    MovantaGetMatlabDoubleVarFn Double = entry<MovantaGetMatlabDoubleVarFn>(handle, "GetMatlabDoubleVar");
    MovantaGetMatlabComplexVarFn Complex = entry<MovantaGetMatlabComplexVarFn>(handle, "GetMatlabComplexVar");
    ~Engine() {
        if (handle) dlclose(handle);
    }
    // Size gives the element count. A zero or negative count, or a fetch that does not return 1,
    // yields an empty vector, which callers treat as a missing variable.
    std::vector<double> read(const char* name, bool complex = false) {
        int32_t n = Size(name);
        std::vector<double> v(size_t(std::max(n, 0)));
        if (n <= 0 || (complex ? Complex : Double)(v.data(), name) != 1) v.clear();
        return v;
    }
};

class AgainstOctave : public ::testing::Test {
protected:
    // lib and eng are constructed, and so loaded, before SetUp runs, even when the test is then
    // skipped. InitialEngine must return 1 before any Send or Cmd is issued.
    void SetUp() override {
        if (!octaveAvailable())
            GTEST_SKIP() << "octave-cli is not installed (scripts/setup installs octave and octave-signal): "
                            "no oracle to compare with";
        ASSERT_NE(lib.handle, nullptr);
        ASSERT_NE(eng.handle, nullptr);
        ASSERT_EQ(eng.Initial(), 1);
    }
    Library lib;
    Engine eng;
};

TEST_F(AgainstOctave, EveryAnalysisMatchesTheEngineOnTheSameSamples) {
    // Names and units go only to the engine; the library's Send takes neither.
    const char* names[] = {"通道1", "通道2", "通道3"};
    const char* units[] = {"V", "A", "℃"};
    // Sections: a power-of-two FFT, a segment longer than the FFT (an odd
    // and an even non-power-of-two transform), a section shorter than the
    // FFT (padded), one that wraps the ring.
    struct Section {
        int ringFrames, block, firstBlock, start, points, fft;
    } sections[] = {
        {4096, 64, 0, 0, 1000, 256}, {4096, 64, 2, 5, 2000, 32}, {4096, 64, 1, 0, 3000, 128},
        {4096, 64, 0, 7, 100, 256},  {1024, 128, 7, 40, 900, 64},
    };
    struct Analysis {
        const char* what;
        std::string command;  // with c1, c2, N filled in
        const char *yVar, *xVar;
        bool complex;
    };
    for (const Section& s : sections) {
        // Both the sample rate and the seed depend on points, so each section gets different data.
        Ring ring(s.ringFrames, 1000.0 + s.points, unsigned(s.points));
        const float fs = float(ring.fs);
        ASSERT_EQ(eng.Send(ring.words.data(), 0, 0, s.block, s.ringFrames, s.firstBlock, Ring::kStride, 3, names,
                           units, ring.offsets, ring.coeffs, s.start, s.points, fs, ring.zero, ring.full),
                  1);
        ASSERT_EQ(lib.Send(ring.words.data(), 0, 0, s.block, s.ringFrames, s.firstBlock, Ring::kStride, 3,
                           ring.offsets, ring.coeffs, s.start, s.points, fs, ring.zero, ring.full),
                  1);
        const std::string N = std::to_string(s.fft);
        const Analysis analyses[] = {
            {"psd", "[Pxx,f]=pwelch(AD(:,1),[],[]," + N + ",Fs);", "Pxx", "f", false},
            {"cpsd", "[Pxy,f]=csd(AD(:,1),AD(:,2)," + N + ",Fs);", "Pxy", "f", true},
            {"tfe", "[Txy,f]=tfe(AD(:,2),AD(:,1)," + N + ",Fs);", "Txy", "f", false},
            {"cohere", "[Cxy,f]=cohere(AD(:,1),AD(:,2)," + N + ",Fs);", "Cxy", "f", false},
            {"autocorr", "[c,lags]=xcorr(AD(:,3),'coeff');lags = lags/Fs;", "c", "lags", false},
            {"corr", "[c,lags]=xcorr(AD(:,1),AD(:,2),'coeff');lags = lags/Fs;", "c", "lags", false},
        };
        for (const Analysis& a : analyses) {
            SCOPED_TRACE(std::string(a.what) + " points " + std::to_string(s.points) + " fft " + N);
            // Clearing first means that a command which fails to set its outputs cannot leave the
            // previous analysis's values to be read.
            ASSERT_EQ(eng.Cmd("clear Pxx Pxy Txy Cxy c lags f"), 1);
            ASSERT_EQ(eng.Cmd(a.command.c_str()), 1);
            std::vector<double> wantY = eng.read(a.yVar, a.complex), wantX = eng.read(a.xVar);
            ASSERT_FALSE(wantY.empty()) << a.command;
            double *y = nullptr, *x = nullptr;
            int32_t n = 0;
            int32_t ok = 0;
            const std::string w = a.what;
            if (w == "psd") ok = lib.CalcPSD(&y, &x, &n, 0, s.fft);
            else if (w == "cpsd") ok = lib.CalcCPSD(&y, &x, &n, 0, 1, s.fft);
            else if (w == "tfe") ok = lib.CalcTFE(&y, &x, &n, 1, 0, s.fft);
            else if (w == "cohere") ok = lib.CalcCohere(&y, &x, &n, 0, 1, s.fft);
            else if (w == "autocorr") ok = lib.CalcAutoCorr(&y, &x, &n, 2, s.fft);
            else ok = lib.CalcCorr(&y, &x, &n, 0, 1, s.fft);
            ASSERT_EQ(ok, 1);
            ASSERT_EQ(size_t(n), wantY.size());
            ASSERT_EQ(wantX.size(), wantY.size());
            std::vector<double> gotY(y, y + n), gotX(x, x + n);
            EXPECT_LE(relativeError(gotY, wantY), 1e-9);
            // Frequencies and lags are plain arithmetic on the rate, so they get a tighter bound
            // than the estimates themselves.
            EXPECT_LE(relativeError(gotX, wantX), 1e-12);
        }
    }
}

TEST_F(AgainstOctave, TheEngineLoadsTheSavedFile) {
    Ring ring(512, 800.0, 9);
    const char* names[] = {"a", "b", "c"};
    // First frame 3·32 + 100 = 196, with 400 points at 800 Hz. The names array also serves as the
    // units.
    ASSERT_EQ(eng.Send(ring.words.data(), 0, 0, 32, 512, 3, Ring::kStride, 3, names, names, ring.offsets,
                       ring.coeffs, 100, 400, 800.0f, ring.zero, ring.full),
              1);
    ASSERT_EQ(lib.Send(ring.words.data(), 0, 0, 32, 512, 3, Ring::kStride, 3, ring.offsets, ring.coeffs, 100, 400,
                       800.0f, ring.zero, ring.full),
              1);
    const fs::path dir = fs::temp_directory_path() / ("signalprcs-mat-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The name holds non-ASCII characters, a space and an apostrophe, to exercise path handling.
    const fs::path file = dir / "数据 file's.MAT";
    ASSERT_EQ(lib.SaveAD(file.c_str()), 1);
    EXPECT_FALSE(fs::exists(dir / "数据 file's.MAT.part"));
    // The path reaches the engine as data, through a variable.
    std::ofstream(dir / "name.txt") << file.string();
    const std::string cmd = "p = fileread('" + (dir / "name.txt").string() +
                            "'); S = load(p); same = double([isequal(S.AD, AD), S.Fs == Fs, isequal(size(S.AD), [400 3])]);";
    ASSERT_EQ(eng.Cmd(cmd.c_str()), 1);
    EXPECT_EQ(eng.read("same"), (std::vector<double>{1, 1, 1}));
    fs::remove_all(dir);
}

}  // namespace
