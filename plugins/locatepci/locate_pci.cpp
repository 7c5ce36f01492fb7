// LocatePCI.so: finds the acquisition cards on the PCI bus and the I/O base
// address of each, for the port tool. It reads the kernel's description of
// the bus (/sys/bus/pci/devices, or $MOVANTA_PCI_ROOT for tests): a card is
// a device of class 0x11 (data acquisition and signal processing
// controllers) or one whose vendor:device pair is listed in
// $MOVANTA_PCI_IDS ("10b5:9050,1234:5678"). A card's number is its bus and
// slot as the bus gives them, bus × 256 + device × 8 + function, so that it
// matches what the system's PCI listing shows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acquisition/pci_locator_abi.h"

#define LOCATEPCI_EXPORT __attribute__((visibility("default")))

namespace {

namespace fs = std::filesystem;

struct Card {
    uint16_t number = 0;
    fs::path dir;
};

fs::path root() {
    const char* r = std::getenv("MOVANTA_PCI_ROOT");
    return (r != nullptr && *r != '\0') ? fs::path(r) : fs::path("/sys/bus/pci/devices");
}

/// The first number of a sysfs attribute file ("0x118000\n"), or -1.
long long readNumber(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text)) return -1;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    return (end != nullptr && *end == '\0') ? v : -1;
}

bool listed(long long vendor, long long device) {
    const char* ids = std::getenv("MOVANTA_PCI_IDS");
    if (ids == nullptr) return false;
    std::string list(ids);
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        unsigned v = 0, d = 0;
        if (std::sscanf(list.substr(at, end - at).c_str(), "%x:%x", &v, &d) == 2 && v == vendor &&
            d == device)
            return true;
        at = end + 1;
    }
    return false;
}

/// "0000:03:02.0" → bus × 256 + device × 8 + function; only domain 0.
bool slotNumber(const std::string& name, uint16_t& number) {
    unsigned domain = 0, bus = 0, device = 0, function = 0;
    if (std::sscanf(name.c_str(), "%x:%x:%x.%x", &domain, &bus, &device, &function) != 4)
        return false;
    if (domain != 0 || bus > 0xFF || device > 0x1F || function > 7) return false;
    number = static_cast<uint16_t>(bus * 256 + device * 8 + function);
    return true;
}

std::vector<Card> cards() {
    std::vector<Card> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root(), ec)) {
        Card c;
        if (!slotNumber(entry.path().filename().string(), c.number)) continue;
        const long long cls = readNumber(entry.path() / "class");
        const bool acquisition = cls >= 0 && ((cls >> 16) & 0xFF) == 0x11;
        if (!acquisition &&
            !listed(readNumber(entry.path() / "vendor"), readNumber(entry.path() / "device")))
            continue;
        c.dir = entry.path();
        out.push_back(c);
    }
    std::sort(out.begin(), out.end(),
              [](const Card& a, const Card& b) { return a.number < b.number; });
    return out;
}

}  // namespace

extern "C" {

LOCATEPCI_EXPORT int32_t FinPCICard(uint16_t* numbers, int32_t capacity) {
    const std::vector<Card> found = cards();
    const auto n = static_cast<int32_t>(std::min<std::size_t>(found.size(), 0x7FFF));
    if (numbers != nullptr)
        for (int32_t i = 0; i < std::min(n, capacity); ++i)
            numbers[i] = found[static_cast<std::size_t>(i)].number;
    return n;
}

LOCATEPCI_EXPORT int32_t GetIOBaseByCardNo(int32_t number, uint16_t* ioBase, int32_t reserved) {
    (void)reserved;
    if (ioBase == nullptr) return 0;
    for (const Card& c : cards()) {
        if (c.number != number) continue;
        // The first I/O region among the card's base address registers:
        // lines "start end flags", I/O regions flagged 0x100.
        std::ifstream in(c.dir / "resource");
        unsigned long long start = 0, end = 0, flags = 0;
        std::string line;
        while (std::getline(in, line)) {
            if (std::sscanf(line.c_str(), "%llx %llx %llx", &start, &end, &flags) != 3) continue;
            if ((flags & 0x100) != 0 && start != 0 && start <= 0xFFFF) {
                *ioBase = static_cast<uint16_t>(start);
                return 1;
            }
        }
        return 0;
    }
    return 0;
}

}  // extern "C"

#include <type_traits>
static_assert(std::is_same_v<decltype(&FinPCICard), MovantaFinPCICardFn>);
static_assert(std::is_same_v<decltype(&GetIOBaseByCardNo), MovantaGetIOBaseByCardNoFn>);
