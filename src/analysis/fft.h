// The spectrum window's transform: a complex FFT in single precision over
// separate real and imaginary arrays, radix 8 with one radix-4 or radix-2
// stage where the length needs it, decimation in frequency. Plain C++.
#pragma once

#include <cstdint>

namespace movanta::analysis {

inline constexpr int kFftMinLength = 2;
inline constexpr int kFftMaxLength = 32768;

/// True for the lengths the transform takes: the powers of two 2 … 32768.
bool fftLengthValid(int n);

/// Transforms `re` and `im` (n entries each) in place.
/// Forward: X[k] = Σ x[n]·e^(−j2πnk/N). Inverse: the kernel's sign reversed
/// and both parts divided by N. A length the transform does not take leaves
/// the data untouched and returns false. Allocates nothing (its twiddle
/// tables are built once, on the first call, for every length); any thread
/// may call it.
bool fft(float* re, float* im, int n, bool inverse = false);

}  // namespace movanta::analysis
