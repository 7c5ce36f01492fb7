// IOTools.so: the six port entries for a card driver that has none, and for
// the port tool when no card driver is installed. On x86 they use the
// processor's port instructions after asking the kernel for the ports
// (ioperm, which needs the CAP_SYS_RAWIO capability); elsewhere, or without
// permission, PortAvailable says no and the entries touch nothing.
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define IOTOOLS_X86 1
#endif

#define IOTOOLS_EXPORT __attribute__((visibility("default")))

namespace {

bool grant(int32_t port, int32_t bytes) {
#ifdef IOTOOLS_X86
    if (port < 0 || bytes < 1 || bytes > 4 || port > 0x10000 - bytes) return false;
    return ::ioperm(static_cast<unsigned long>(port), static_cast<unsigned long>(bytes), 1) == 0;
#else
    (void)port;
    (void)bytes;
    return false;
#endif
}

int32_t in(int32_t port, int32_t bytes) {
#ifdef IOTOOLS_X86
    if (grant(port, bytes)) {
        const auto p = static_cast<unsigned short>(port);
        if (bytes == 1) return ::inb(p);
        if (bytes == 2) return ::inw(p);
        return static_cast<int32_t>(::inl(p));
    }
#endif
    (void)port;
    (void)bytes;
    return 0;
}

int32_t out(int32_t port, int32_t bytes, int32_t value) {
#ifdef IOTOOLS_X86
    if (grant(port, bytes)) {
        const auto p = static_cast<unsigned short>(port);
        if (bytes == 1)
            ::outb(static_cast<unsigned char>(value), p);
        else if (bytes == 2)
            ::outw(static_cast<unsigned short>(value), p);
        else
            ::outl(static_cast<unsigned int>(value), p);
        return 1;
    }
#endif
    (void)port;
    (void)bytes;
    (void)value;
    return 0;
}

}  // namespace

extern "C" {

IOTOOLS_EXPORT int32_t PortAvailable(int32_t port, int32_t bytes) {
    return grant(port, bytes) ? 1 : 0;
}

// Every entry asks again, so that a caller that skipped PortAvailable gets
// 0 or no write instead of a fault.
IOTOOLS_EXPORT int32_t inportb(int32_t port) {
    return in(port, 1);
}
IOTOOLS_EXPORT int32_t inport(int32_t port) {
    return in(port, 2);
}
IOTOOLS_EXPORT int32_t inportdw(int32_t port) {
    return in(port, 4);
}
IOTOOLS_EXPORT int32_t outportb(int32_t port, int32_t value) {
    return out(port, 1, value);
}
IOTOOLS_EXPORT int32_t outport(int32_t port, int32_t value) {
    return out(port, 2, value);
}
IOTOOLS_EXPORT int32_t outportdw(int32_t port, int32_t value) {
    return out(port, 4, value);
}

}  // extern "C"

#include <type_traits>
#include "acquisition/card_driver_abi.h"
static_assert(std::is_same_v<decltype(&inportb), MovantaInPortFn>);
static_assert(std::is_same_v<decltype(&outportdw), MovantaOutPortFn>);
static_assert(std::is_same_v<decltype(&PortAvailable), MovantaPortAvailableFn>);
