// The block unpacker on untrusted bytes, and the packer's round trip: the
// input is unpacked into a fixed buffer (which it must never overrun), then
// packed and unpacked again, which must give the input back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "net/lzss.h"

using namespace movanta::net;

namespace {

constexpr std::size_t kLargestBlock = (112u * 600u + 1u) * 2u;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > kLargestBlock) return 0;
    const std::span<const uint8_t> in(data, size);

    static std::array<uint8_t, kLargestBlock> unpacked;
    const auto n = lzssUnpack(in, unpacked);
    if (n && *n > unpacked.size()) std::abort();

    static LzssPacker packer;
    static std::vector<uint8_t> packed(lzssMaxPackedSize(kLargestBlock));
    const auto len = packer.pack(in, packed);
    if (!len || *len > packed.size()) std::abort();
    static std::vector<uint8_t> back(kLargestBlock);
    const auto m = lzssUnpack(std::span(packed).first(*len), std::span(back).first(size));
    if (!m || *m != size || (size != 0 && std::memcmp(back.data(), data, size) != 0)) std::abort();
    return 0;
}
