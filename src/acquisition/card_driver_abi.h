/* The card driver's binary interface: the C entry points a card driver
 * shared object (ADCard.so, ADCard1.so, ADCtrl.so, …) exports, looked up by
 * name. Plain C so that a driver can be written in any language with a C ABI.
 *
 * Conventions
 *  - 16-bit values travel in 32-bit parameters.
 *  - Results: non-zero (usually 1) is success unless said otherwise; after a
 *    failure GetLastADError() gives the reason (see the codes below).
 *  - Notification: the "window handle" given to RegisterNotify is a file
 *    descriptor (an eventfd or the write end of a pipe). The driver writes an
 *    8-byte little-endian 1 to it for every block that becomes ready; the
 *    program reads the descriptor and fetches blocks with ADResult.
 *  - Blocks: a block is one 16-bit sequence number followed by the frames,
 *    frame after frame, NumChn 16-bit words each. ADResult copies one block
 *    (1 + NumChn × frames words) into the caller's buffer.
 *  - Threads: every entry is called from the program's main thread; a driver
 *    that produces blocks on a thread of its own must hand them over safely.
 *
 * Mandatory: Initial and ChannelFrq (without both the program uses its
 * simulated source). Everything else is optional; a missing entry hides its
 * command or takes the documented default.
 */
#ifndef MOVANTA_CARD_DRIVER_ABI_H
#define MOVANTA_CARD_DRIVER_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Card name (up to 15 characters + NUL into a 16-byte buffer) and capacity:
 * maximum words per frame, two unused values, minimum words per block, the
 * A/D codes of 0 V and +5 V, maximum switch channels. */
typedef int32_t (*MovantaConfigInfoFn)(char* name16, int32_t* maxFrameWords, int32_t* unused1,
                                       int32_t* unused2, int32_t* minBlockWords, float* zeroCode,
                                       float* fullScaleCode, int32_t* maxSwitch);
/* (IOBase, IRQNum, PhysAddr, 0) → non-zero when the card is ready. */
typedef int32_t (*MovantaInitialFn)(int32_t ioBase, int32_t irq, int32_t physAddr, int32_t zero);
/* (analog channels, FrqSamp) → frames per second and channel the card delivers. */
typedef float (*MovantaChannelFrqFn)(int32_t analogChannels, int32_t frqSamp);
/* (1, notify fd, 0x101, 0x30, 0) registers; (1, 0, 0, 0, 0) unregisters. */
typedef int32_t (*MovantaRegisterNotifyFn)(int32_t one, int32_t handle, int32_t message,
                                           int32_t key, int32_t zero);
/* Ring acquisition: (NumBuf, frames per block, BegChn, NumChn, FrqSamp,
 * start parameter, AmpGain) → non-zero when running. */
typedef int32_t (*MovantaStartIntrFn)(int32_t numBuf, int32_t frames, int32_t begChn,
                                      int32_t numChn, int32_t frqSamp, int32_t param,
                                      int32_t ampGain);
/* Snapshot acquisition: (NumBuf, 4 × frames per block, BegChn, NumChn,
 * FrqSamp, start parameter, AmpGain, 0). */
typedef int32_t (*MovantaStartSnapshotFn)(int32_t numBuf, int32_t frames, int32_t begChn,
                                          int32_t numChn, int32_t frqSamp, int32_t param,
                                          int32_t ampGain, int32_t zero);
/* Number of blocks waiting (0 … 65535). */
typedef int32_t (*MovantaQueryBufFn)(void);
/* Copies the oldest waiting block; 1 when one was copied. */
typedef int32_t (*MovantaADResultFn)(uint16_t* block);
/* Copies the latest `frames` frames after a header word; 1 when copied. */
typedef int32_t (*MovantaGetSnapshotFn)(uint16_t* block, int32_t frames, int32_t* count);
typedef int32_t (*MovantaStopIntrFn)(void);
typedef int32_t (*MovantaGetLastADErrorFn)(void);
/* Device-specific data: (send size, send bytes, reply size, reply buffer) → 1 when done. */
typedef int32_t (*MovantaIOCtlFn)(int32_t inSize, const uint8_t* in, int32_t outSize, uint8_t* out);
typedef int32_t (*MovantaGetADPropStrSizeFn)(void);
typedef int32_t (*MovantaGetADPropStringFn)(char* buffer);
typedef int32_t (*MovantaCardSpecSettingFn)(void);
typedef int32_t (*MovantaGetCardSpecSettingNameFn)(char* buffer);
/* D/A and PID (with the PID option). */
typedef int32_t (*MovantaInitialDAFn)(int32_t ioBaseDA, int32_t daChannels, int32_t daBits,
                                      int32_t ioBaseIO);
typedef int32_t (*MovantaSetupPIDFn)(int32_t mode, int32_t daEnable, int32_t adChannel,
                                     int32_t daChannel, float sv, float m, float kp, float t,
                                     float ti, float td);
typedef int32_t (*MovantaDisablePIDFn)(void);
/* Port I/O (also offered by IOTools.so). */
typedef int32_t (*MovantaInPortFn)(int32_t port);
typedef int32_t (*MovantaOutPortFn)(int32_t port, int32_t value);
/* Optional, of the port library: 1 when this process may use `bytes`
 * consecutive ports from `port` (a library without it is taken at its word). */
typedef int32_t (*MovantaPortAvailableFn)(int32_t port, int32_t bytes);

/* Error codes of GetLastADError. */
enum MovantaCardError {
    MOVANTA_ERR_NONE = 0,
    MOVANTA_ERR_NO_DLL = 1,
    MOVANTA_ERR_NO_KERNEL_DRIVER = 2,
    MOVANTA_ERR_NOT_INITIALISED = 3,
    MOVANTA_ERR_NOT_STARTED = 4,
    MOVANTA_ERR_NUMBUF_TOO_SMALL = 10,
    MOVANTA_ERR_NUMSAMP_TOO_SMALL = 11,
    MOVANTA_ERR_NUMCHN_TOO_SMALL = 12,
    MOVANTA_ERR_NOTIFY_NO = 13,
    MOVANTA_ERR_NUMCHN_TOO_LARGE = 14,
    MOVANTA_ERR_BEGCHN = 15,
    MOVANTA_ERR_FRQ_TOO_SMALL = 16,
    MOVANTA_ERR_FRQ_TOO_LARGE = 17,
    MOVANTA_ERR_BUFFER_EMPTY = 18,
    MOVANTA_ERR_AMPGAIN = 19,
    MOVANTA_ERR_INIT_BLOCK_SIZE = 101,
    MOVANTA_ERR_ALREADY_STARTED = 102,
    MOVANTA_ERR_NO_IO = 103,
    MOVANTA_ERR_NO_MEM = 104,
    MOVANTA_ERR_NO_IRQ = 105,
    MOVANTA_ERR_NO_HARDWARE = 106,
    MOVANTA_ERR_KERNEL_NOT_INITIALISED = 107,
    MOVANTA_ERR_COMMAND_BLOCK_SIZE = 108,
    MOVANTA_ERR_ALLOC = 109,
    MOVANTA_ERR_NOT_RUNNING = 110,
    MOVANTA_ERR_NOT_MULTI_BUFFER = 111,
    MOVANTA_ERR_RECEIVE_BUFFER_SMALL = 112,
    MOVANTA_ERR_NOT_SINGLE_BUFFER = 113,
    MOVANTA_ERR_IOCTL_UNSUPPORTED = 114,
    MOVANTA_ERR_NOTIFY_BLOCK_SIZE = 115,
    MOVANTA_ERR_STRUCT_MISMATCH = 116,
    MOVANTA_ERR_OTHER = 1000
};

#ifdef __cplusplus
}
#endif

#endif
