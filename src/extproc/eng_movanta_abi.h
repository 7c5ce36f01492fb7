/* The numeric-engine bridge's binary interface: the C entry points that
 * EngMovanta.so exports, looked up by name by the program. Plain C so that
 * the program and the library are compiled against one prototype.
 *
 * Conventions
 *  - Every entry returns 1 on success and 0 on failure (GetMatlabVarSize
 *    returns an element count, 0 on failure).
 *  - One engine per process; every entry is called from one thread only.
 *  - Sample ring: frame s starts at word s × stride; channel j of frame s is
 *    word j + stride × s. Point i of a send is frame S + i + B × K, wrapped
 *    once at the ring length L; a range that would need a second wrap is
 *    refused.
 *  - Texts (names, units, commands) are UTF-8 and NUL-terminated. Names and
 *    units reach the engine as data; variable names must match
 *    [A-Za-z][A-Za-z0-9_]*.
 *  - Read entries write rows × columns doubles (column-major); a complex
 *    variable arrives as magnitudes.
 */
#ifndef MOVANTA_ENG_MOVANTA_ABI_H
#define MOVANTA_ENG_MOVANTA_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the engine (once per process); 1 when an engine is open afterwards. */
typedef int32_t (*MovantaInitialEngineFn)(void);
/* 1 when an open engine was closed, 0 when none was open. */
typedef int32_t (*MovantaCloseEngineFn)(void);
/* Scaled values into AD (M × N), Fs, ChnName and ChnUnit:
 * AD(i,j) = offset[j] + coeff[j] × (raw − zero) ÷ (fullScale − zero) × 5. */
typedef int32_t (*MovantaSendADToMatlabFn)(const uint16_t* ring, int32_t viewCounter1,
                                           int32_t viewCounter2, int32_t blockFrames,
                                           int32_t ringFrames, int32_t firstBlock, int32_t stride,
                                           int32_t channels, const char* const* names,
                                           const char* const* units, const float* offsets,
                                           const float* coefficients, int32_t start,
                                           int32_t points, float sampleRate, float zeroCode,
                                           float fullScaleCode);
/* The raw A/D words into AD, with Fs, ChnName and ChnUnit. */
typedef int32_t (*MovantaSendOrigADToMatlabFn)(const uint16_t* ring, int32_t viewCounter1,
                                               int32_t viewCounter2, int32_t blockFrames,
                                               int32_t ringFrames, int32_t firstBlock,
                                               int32_t stride, int32_t channels,
                                               const char* const* names, const char* const* units,
                                               int32_t start, int32_t points, float sampleRate);
/* Evaluates a command line; 1 when the engine is open and answered. */
typedef int32_t (*MovantaSendCmdFn)(const char* command);
/* Rows × columns of a variable; 0 when it does not exist. */
typedef int32_t (*MovantaGetMatlabVarSizeFn)(const char* name);
/* Copies a real double variable, or the magnitudes of a complex one. */
typedef int32_t (*MovantaGetMatlabDoubleVarFn)(double* destination, const char* name);
typedef int32_t (*MovantaGetMatlabComplexVarFn)(double* destination, const char* name);

#ifdef __cplusplus
}
#endif

#endif
