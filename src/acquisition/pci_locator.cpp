/*
 * Loads the locator library, binds its two entries and keeps the card numbers the library reports,
 * so that callers can then ask for a card's I/O base address. Both load and bind end in findCards,
 * so the card list always matches the entries that are bound at that moment.
 */
#include "acquisition/pci_locator.h"

#include <algorithm>

namespace movanta::acquisition {

namespace {
/// More cards than a machine has slots is a library's mistake, not a list.
constexpr int32_t kMaxCards = 256;
}  // namespace

void PciLocator::load(const std::vector<std::filesystem::path>& folders) {
    m_find = nullptr;
    m_base = nullptr;
    m_cards.clear();
    if (!m_lib.load("LocatePCI.so", folders)) return;
    bind(m_lib.function<MovantaFinPCICardFn>("FinPCICard"),
         m_lib.function<MovantaGetIOBaseByCardNoFn>("GetIOBaseByCardNo"));
    // Both entries bound but no card found also counts as unusable, so the library is released
    // again.
    if (!usable()) {
        m_find = nullptr;
        m_base = nullptr;
        m_lib.unload();
    }
}

void PciLocator::bind(MovantaFinPCICardFn find, MovantaGetIOBaseByCardNoFn base) {
    m_find = find;
    m_base = base;
    findCards();
}

void PciLocator::findCards() {
    m_cards.clear();
    if (!m_find || !m_base) return;
    std::vector<uint16_t> buffer(kMaxCards, 0);
    const int32_t n = m_find(buffer.data(), kMaxCards);
    if (n <= 0) return;
    // The library may report more cards than the buffer holds; with n = 300 only the first 256
    // numbers, the ones actually filled in, are kept.
    buffer.resize(static_cast<std::size_t>(std::min(n, kMaxCards)));
    m_cards = std::move(buffer);
}

std::optional<uint16_t> PciLocator::ioBase(uint16_t card) const {
    if (!m_base) return std::nullopt;
    uint16_t base = 0;
    if (m_base(card, &base, 0) != 1) return std::nullopt;
    return base;
}

}  // namespace movanta::acquisition
