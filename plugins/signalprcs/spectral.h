// Spectral estimates and correlations on plain vectors of doubles, the
// arithmetic of the signal-processing library (standard library only).
#pragma once

#include <complex>
#include <vector>

namespace movanta::signalprcs {

using Complex = std::complex<double>;

/// In-place discrete Fourier transform of any length (radix 2 where the
/// length is a power of two, else through a chirp convolution).
void fft(std::vector<Complex>& a, bool inverse = false);

/// One-sided Welch averages of one or two signals.
struct WelchSums {
    std::vector<double> pxx, pyy;   ///< |X|² and |Y|² sums, folded one-sided
    std::vector<Complex> pxy;       ///< Y·conj(X) sums, folded one-sided
    std::vector<double> freq;       ///< k · Fs / Nfft, Hz
    double scale = 0;               ///< segments × segment length × Fs × mean window square
};

enum class Taper { Hamming, Hann };

/// Welch sums over segments of `segLen` points with `segLen / 2` overlap,
/// each tapered and transformed with `nfft` points (nfft ≥ segLen); a signal
/// shorter than one segment is padded with zeros. `y` may be empty.
/// False when segLen < 4 or nfft < segLen.
bool welch(const std::vector<double>& x, const std::vector<double>& y, int segLen, int nfft,
           Taper taper, double fs, WelchSums& out);

/// Power spectrum density: eight Hamming segments with half overlap
/// (segment length (n − 3)·2/9), nfft points or the segment length if longer.
bool powerSpectrum(const std::vector<double>& x, int nfft, double fs, std::vector<double>& pxx,
                   std::vector<double>& freq);

enum class CrossKind { CrossSpectrum, Transfer, Coherence };
/// Two-signal estimates over Hann segments of nfft points with half
/// overlap: |Pxy|, |Pxy / Pxx| or |Pxy|² / (Pxx·Pyy).
bool crossEstimate(const std::vector<double>& x, const std::vector<double>& y, int nfft, double fs,
                   CrossKind kind, std::vector<double>& out, std::vector<double>& freq);

/// Correlation over lags −(n−1) … n−1 normalised by √(Σx²·Σy²) (by the
/// zero-lag value for `y` empty: the auto-correlation); lags in seconds.
bool correlation(const std::vector<double>& x, const std::vector<double>& y, double fs,
                 std::vector<double>& r, std::vector<double>& lags);

}  // namespace movanta::signalprcs
