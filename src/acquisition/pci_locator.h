// The PCI locator library (LocatePCI.so) as the port tool uses it: the card
// numbers it finds and a card's I/O base address.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "acquisition/pci_locator_abi.h"
#include "base/dynlib.h"

namespace movanta::acquisition {

class PciLocator {
public:
    /// Loads the library from `folders` (then the system's path) and asks it
    /// for the cards. Usable only when both entries exist and a card was
    /// found; otherwise the library is released again.
    void load(const std::vector<std::filesystem::path>& folders);
    /// Binds given entries (tests).
    void bind(MovantaFinPCICardFn find, MovantaGetIOBaseByCardNoFn base);

    bool usable() const { return m_find && m_base && !m_cards.empty(); }
    const std::vector<uint16_t>& cards() const { return m_cards; }
    std::optional<uint16_t> ioBase(uint16_t card) const;

private:
    void findCards();

    base::DynamicLibrary m_lib;
    MovantaFinPCICardFn m_find = nullptr;
    MovantaGetIOBaseByCardNoFn m_base = nullptr;
    std::vector<uint16_t> m_cards;
};

}  // namespace movanta::acquisition
