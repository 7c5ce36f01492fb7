/* The signal-processing library's binary interface: the C entry points that
 * SignalPrcs.so exports, looked up by name by the program (with "-S").
 *
 * Conventions
 *  - Results: non-zero on success, 0 on failure.
 *  - SendADToMatlabArray prepares the sample array every other entry works
 *    on: the displayed section of the view ring, scaled per channel as
 *    offset + coefficient × (raw − zero) ÷ (fullScale − zero) × 5. Ring
 *    addressing as in eng_movanta_abi.h (one wrap at most).
 *  - Channels are 0-based analog channel indexes into the prepared array.
 *  - A Calc entry fills *y and *x with pointers to `*count` doubles each.
 *    The series stay owned by the library and valid until the next Calc
 *    call or until the library is unloaded; the caller copies them.
 *  - Spectra are one-sided over 0 … Fs/2 in Hz: power spectrum by Welch's
 *    method (eight Hamming segments, 50 % overlap, `fftPoints` FFT points or
 *    the segment length if longer); cross spectrum (as magnitudes), transfer
 *    function (as magnitudes) and coherence over Hann segments of
 *    `fftPoints` points with 50 % overlap. Correlations are normalised so
 *    that the zero-lag auto-correlation is 1, over lags in seconds.
 */
#ifndef MOVANTA_SIGNAL_PRCS_ABI_H
#define MOVANTA_SIGNAL_PRCS_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*MovantaSendADToMatlabArrayFn)(const uint16_t* ring, int32_t viewCounter1,
                                                int32_t viewCounter2, int32_t blockFrames,
                                                int32_t ringFrames, int32_t firstBlock,
                                                int32_t stride, int32_t channels,
                                                const float* offsets, const float* coefficients,
                                                int32_t start, int32_t points, float sampleRate,
                                                float zeroCode, float fullScaleCode);
/* Writes the prepared array as a MAT file (version 4 layout): AD (points ×
 * channels, doubles) and Fs (1 × 1). UTF-8 file name. */
typedef int32_t (*MovantaSaveADFn)(const char* fileName);
typedef int32_t (*MovantaCalcOneFn)(double** y, double** x, int32_t* count, int32_t channel,
                                    int32_t fftPoints);
typedef int32_t (*MovantaCalcTwoFn)(double** y, double** x, int32_t* count, int32_t channel1,
                                    int32_t channel2, int32_t fftPoints);

/* Entry names and kinds:
 *   CalcPSD, CalcPBurg, CalcAutoCorr       MovantaCalcOneFn
 *   CalcCPSD, CalcCohere, CalcTFE, CalcCorr MovantaCalcTwoFn
 * CalcPBurg has no estimate behind it and always returns 0. */

#ifdef __cplusplus
}
#endif

#endif
