// EngMovanta.so: the numeric engine behind eight flat C entries. The engine is
// GNU Octave with its signal package, run as an octave-cli child; arrays go
// to it and come back as binary files in a private folder, names and units
// as data, never as source.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "extproc/eng_movanta_abi.h"

#define ENG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using movanta::engbridge::EngineProcess;

EngineProcess& engine() {
    static EngineProcess e;
    return e;
}

// Load the signal package and take the defaults of the convention the
// window's commands were written for: pwelch with an empty window and
// overlap cuts eight Hamming segments with 50 % overlap.
constexpr const char* kSetup =
    "more off;\n"
    "page_screen_output(false);\n"
    "pkg load signal;\n"
    "pwelch('R12+');";

bool validName(const char* name) {
    if (!name || !*name) return false;
    size_t n = std::strlen(name);
    if (n > 63) return false;  // longer names are no Octave variables
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!alpha(name[0])) return false;
    for (size_t i = 1; i < n; ++i) {
        char c = name[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

// At most 15 characters of a UTF-8 text, never cutting a character.
std::string cut15(const char* text) {
    std::string out;
    if (!text) return out;
    int chars = 0;
    for (const char* p = text; *p && chars < 15;) {
        size_t len = 1;
        auto b = static_cast<unsigned char>(*p);
        if (b >= 0xF0) len = 4;
        else if (b >= 0xE0) len = 3;
        else if (b >= 0xC0) len = 2;
        size_t have = 0;
        while (have < len && p[have]) ++have;
        out.append(p, have);
        p += have;
        ++chars;
    }
    return out;
}

// The names of a channel table as one block of bytes: N rows, each padded
// with blanks to the widest (the transfer of a character matrix).
std::string charMatrixBytes(const char* const* texts, int32_t n, size_t& width) {
    std::vector<std::string> rows(static_cast<size_t>(n));
    width = 0;
    for (int32_t j = 0; j < n; ++j) {
        rows[j] = cut15(texts ? texts[j] : nullptr);
        width = std::max(width, rows[j].size());
    }
    std::string bytes;
    bytes.reserve(width * rows.size());
    for (auto& r : rows) {
        r.resize(width, ' ');
        bytes += r;
    }
    return bytes;
}

struct RingWindow {
    const uint16_t* ring;
    int32_t blockFrames, ringFrames, firstBlock, stride, channels, start, points;

    // Refuses what would read outside the ring: a window needing a second
    // wrap, more channels than words per frame, negative counts.
    bool valid() const {
        if (!ring || blockFrames < 0 || ringFrames <= 0 || firstBlock < 0 || stride <= 0 ||
            channels <= 0 || channels > stride || start < 0 || points <= 0)
            return false;
        int64_t last = int64_t(start) + points - 1 + int64_t(blockFrames) * firstBlock;
        return last < 2 * int64_t(ringFrames);
    }
    // Frame of point i, wrapped once.
    int64_t frame(int32_t i) const {
        int64_t u = int64_t(start) + i + int64_t(blockFrames) * firstBlock;
        if (u >= ringFrames) u -= ringFrames;
        return u;
    }
    uint16_t word(int32_t i, int32_t j) const { return ring[j + int64_t(stride) * frame(i)]; }
};

template <typename Value>
int32_t sendToEngine(const RingWindow& w, const char* const* names, const char* const* units,
                     float sampleRate, Value value) {
    EngineProcess& e = engine();
    if (!e.running() || !w.valid()) return 0;

    std::string data;
    const size_t count = size_t(w.points) * size_t(w.channels);
    data.resize((1 + count) * sizeof(double));
    double fs = sampleRate;
    std::memcpy(data.data(), &fs, sizeof fs);
    size_t at = sizeof(double);
    for (int32_t j = 0; j < w.channels; ++j)  // column-major: a channel per column
        for (int32_t i = 0; i < w.points; ++i) {
            double v = value(w.word(i, j), j);
            std::memcpy(data.data() + at, &v, sizeof v);
            at += sizeof v;
        }
    size_t nameWidth = 0, unitWidth = 0;
    std::string nameBytes = charMatrixBytes(names, w.channels, nameWidth);
    std::string unitBytes = charMatrixBytes(units, w.channels, unitWidth);

    auto write = [&](const char* file, const std::string& bytes) {
        std::ofstream f(e.folder() / file, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
        return bool(f.flush());
    };
    if (!write("ad.bin", data) || !write("names.bin", nameBytes) || !write("units.bin", unitBytes))
        return 0;

    const std::string n = std::to_string(w.channels), m = std::to_string(w.points);
    auto charMatrix = [&](const char* var, const char* file, size_t width) {
        return std::string("__movanta_fid__ = fopen(") + EngineProcess::quoted(e.folder() / file) +
               ", 'r');\n" + var + " = reshape(fread(__movanta_fid__, [1, Inf], '*char'), " +
               std::to_string(width) + ", " + n + ").';\nfclose(__movanta_fid__);\n";
    };
    std::string src = "__movanta_fid__ = fopen(" + EngineProcess::quoted(e.folder() / "ad.bin") +
                      ", 'r');\n"
                      "Fs = fread(__movanta_fid__, 1, 'double');\n"
                      "AD = fread(__movanta_fid__, [" + m + ", " + n + "], 'double');\n"
                      "fclose(__movanta_fid__);\n" +
                      charMatrix("ChnName", "names.bin", nameWidth) +
                      charMatrix("ChnUnit", "units.bin", unitWidth) +
                      "clear __movanta_fid__;\n"
                      "if ~isequal(size(AD), [" + m + ", " + n + "]), error('short transfer'); end";
    return e.runTrusted(src) == EngineProcess::Reply::Ok ? 1 : 0;
}

// Asks the engine to write a variable as doubles into out.bin; returns its
// element count (values false) or its values (values true): the read entries' rule
// (complex as magnitudes, real double as is, anything else refused).
bool fetch(const char* name, bool values, std::vector<double>& out) {
    EngineProcess& e = engine();
    if (!e.running() || !validName(name)) return false;
    const std::string file = EngineProcess::quoted(e.folder() / "out.bin");
    const std::string var = name;
    std::string src = "if exist('" + var + "', 'var') ~= 1, error('no such variable'); end\n";
    if (values)
        src += "__movanta_v__ = " + var + ";\n"
               "if isnumeric(__movanta_v__) && iscomplex(__movanta_v__)\n"
               "  __movanta_v__ = abs(__movanta_v__);\n"
               "elseif ~(isa(__movanta_v__, 'double') && isreal(__movanta_v__))\n"
               "  clear __movanta_v__; error('not a double array');\n"
               "end\n"
               "__movanta_fid__ = fopen(" + file + ", 'w');\n"
               "fwrite(__movanta_fid__, full(double(__movanta_v__(:))), 'double');\n"
               "fclose(__movanta_fid__);\n"
               "clear __movanta_v__ __movanta_fid__;";
    else
        src += "__movanta_fid__ = fopen(" + file + ", 'w');\n"
               "fwrite(__movanta_fid__, numel(" + var + "), 'double');\n"
               "fclose(__movanta_fid__);\n"
               "clear __movanta_fid__;";
    std::error_code ec;
    std::filesystem::remove(e.folder() / "out.bin", ec);
    if (e.runTrusted(src) != EngineProcess::Reply::Ok) return false;
    std::ifstream f(e.folder() / "out.bin", std::ios::binary | std::ios::ate);
    if (!f) return false;
    auto bytes = static_cast<size_t>(f.tellg());
    if (bytes % sizeof(double)) return false;
    out.resize(bytes / sizeof(double));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(out.data()), std::streamsize(bytes));
    return bool(f);
}

int32_t readVariable(double* destination, const char* name) {
    if (!destination) return 0;
    std::vector<double> v;
    if (!fetch(name, true, v)) return 0;
    std::memcpy(destination, v.data(), v.size() * sizeof(double));
    return 1;
}

// The engine goes with the library: unloading it (or the program's end)
// never leaves an octave-cli behind.
__attribute__((destructor)) void closeOnUnload() { engine().stop(); }

}  // namespace

ENG_EXPORT int32_t InitialEngine(void) {
    EngineProcess& e = engine();
    if (e.running()) return 1;
    return e.start(kSetup) ? 1 : 0;
}

ENG_EXPORT int32_t CloseEngine(void) {
    EngineProcess& e = engine();
    if (!e.running()) return 0;
    e.stop();
    return 1;
}

ENG_EXPORT int32_t SendADToMatlab(const uint16_t* ring, int32_t, int32_t, int32_t blockFrames,
                                  int32_t ringFrames, int32_t firstBlock, int32_t stride,
                                  int32_t channels, const char* const* names, const char* const* units,
                                  const float* offsets, const float* coefficients, int32_t start,
                                  int32_t points, float sampleRate, float zeroCode, float fullScaleCode) {
    if (!offsets || !coefficients) return 0;
    RingWindow w{ring, blockFrames, ringFrames, firstBlock, stride, channels, start, points};
    // Computed from the 32-bit inputs as the card's tables give them, kept
    // as a double.
    return sendToEngine(w, names, units, sampleRate, [&](uint16_t raw, int32_t j) {
        float volts = (float(raw) - zeroCode) / (fullScaleCode - zeroCode) * 5.0f;
        return double(offsets[j] + coefficients[j] * volts);
    });
}

ENG_EXPORT int32_t SendOrigADToMatlab(const uint16_t* ring, int32_t, int32_t, int32_t blockFrames,
                                      int32_t ringFrames, int32_t firstBlock, int32_t stride,
                                      int32_t channels, const char* const* names,
                                      const char* const* units, int32_t start, int32_t points,
                                      float sampleRate) {
    RingWindow w{ring, blockFrames, ringFrames, firstBlock, stride, channels, start, points};
    return sendToEngine(w, names, units, sampleRate, [](uint16_t raw, int32_t) { return double(raw); });
}

ENG_EXPORT int32_t SendCmd(const char* command) {
    EngineProcess& e = engine();
    if (!e.running() || !command) return 0;
    // An error inside the command is the engine's own affair (it shows as a
    // missing result); only a lost engine fails here.
    return e.evaluate(command) == EngineProcess::Reply::Lost ? 0 : 1;
}

ENG_EXPORT int32_t GetMatlabVarSize(const char* name) {
    std::vector<double> v;
    if (!fetch(name, false, v) || v.size() != 1) return 0;
    if (!(v[0] >= 0) || v[0] > 2147483647.0) return 0;
    return static_cast<int32_t>(v[0]);
}

ENG_EXPORT int32_t GetMatlabDoubleVar(double* destination, const char* name) {
    return readVariable(destination, name);
}

ENG_EXPORT int32_t GetMatlabComplexVar(double* destination, const char* name) {
    return readVariable(destination, name);
}
