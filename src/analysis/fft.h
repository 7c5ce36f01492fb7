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

/// The transform of a real signal of length n (4 … 32768, a power of two)
/// through one complex transform of half the length: `re` holds the n
/// samples on the way in; on the way out re[k] + j·im[k] is X[k] for
/// k = 0 … n/2 (the rest follows as X[n−k] = conj X[k]; entries past n/2
/// are left as scratch). `im` needs n/2 + 1 entries. False, and nothing
/// changed, for another length.
bool fftReal(float* re, float* im, int n);

}  // namespace movanta::analysis
