/* The PCI locator library's binary interface (LocatePCI.so), looked up by
 * name by the port tool. Plain C, like the card driver's interface. */
#ifndef MOVANTA_PCI_LOCATOR_ABI_H
#define MOVANTA_PCI_LOCATOR_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills up to `capacity` card numbers into `numbers` and returns how many
 * cards there are (possibly more than `capacity`). */
typedef int32_t (*MovantaFinPCICardFn)(uint16_t* numbers, int32_t capacity);
/* The I/O base address of card `number` into `*ioBase`; 1 when found.
 * `reserved` is 0. */
typedef int32_t (*MovantaGetIOBaseByCardNoFn)(int32_t number, uint16_t* ioBase, int32_t reserved);

#ifdef __cplusplus
}
#endif

#endif
