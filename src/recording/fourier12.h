// The 12-point integer Fourier of the trigger engine: the cosine and the
// negated sine component of one harmonic from twelve samples δ apart, in
// integer arithmetic on the codes (√3/2 is 1 − 1/8 − 1/128). The live
// evaluation and the offline "Fourier integer" evaluation use the same
// routines, so that both read a record the same way.
#pragma once

#include <cstdint>

namespace movanta::recording {

/// Peak components of one harmonic: a = X cos θ and b = −X sin θ, with θ
/// the harmonic's phase at the newest sample x[0].
struct Fourier12 {
    int32_t a = 0;
    int32_t b = 0;
};

/// The fundamental of x[0] (newest) … x[11], taken δ apart over one cycle.
inline Fourier12 fourier12Fundamental(const int32_t* x) {
    const int32_t u = x[11] + x[1] - x[7] - x[5];
    const int32_t v = x[10] + x[8] - x[4] - x[2];
    return {(((x[10] + x[2] - x[8] - x[4]) >> 1) + (x[0] - x[6]) + u - (u >> 3) - (u >> 7)) / 6,
            (((x[11] + x[7] - x[5] - x[1]) >> 1) + (x[9] - x[3]) + v - (v >> 3) - (v >> 7)) / 6};
}

/// The third harmonic of the same twelve samples.
inline Fourier12 fourier12Third(const int32_t* x) {
    return {(x[0] + x[4] + x[8] - x[2] - x[6] - x[10]) / 6,
            (x[11] + x[7] + x[3] - x[9] - x[5] - x[1]) / 6};
}

}  // namespace movanta::recording
