// The six analyses of the processing windows: their command lines for the
// numeric engine, their texts and how their results are shown.
#pragma once

#include <string>

namespace movanta::extproc {

enum class Analysis : int {
    PowerSpectrum = 1,
    CrossSpectrum = 2,
    Transfer = 4,
    AutoCorrelation = 5,
    CrossCorrelation = 6,
    Coherence = 7,
};

/// How a result is presented in the spectrum window.
struct Presentation {
    int kind = 0;               ///< the result's kind code (the Analysis value)
    std::string title, xLabel, yLabel;
    bool dbAxis = true;         ///< semi-log (dB) axis, else linear
    std::string shown;          ///< status after success
    std::string failed;         ///< status after failure
};

struct EngineCommand {
    std::string progress;       ///< status while it runs
    std::string assigned;       ///< the command with its result assignment
    std::string plotted;        ///< the command for the engine's own figure
    std::string drawing;        ///< correlations: sent after `plotted` to draw it
    std::string retry;          ///< power spectrum only: the second form, assigned
    std::string yVar, xVar;
    bool yComplex = false;      ///< the y variable is read as magnitudes of a complex one
};

bool twoChannels(Analysis a);

/// The command for 0-based channels `c1`, `c2` (names for the texts) and
/// the FFT entry's text.
EngineCommand engineCommand(Analysis a, int c1, int c2, const std::string& name1,
                            const std::string& name2, const std::string& fftText);

/// Status while the standalone library computes (same words, no engine).
std::string progressText(Analysis a, const std::string& name1, const std::string& name2);

Presentation presentation(Analysis a, const std::string& name1, const std::string& name2);

/// The kind label of the number page ("相干函数" for unknown codes).
std::string kindLabel(int kind);

}  // namespace movanta::extproc
