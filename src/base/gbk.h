// Texts are UTF-8 in memory and GBK wherever they are stored or sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace movanta::base {

/// UTF-8 → GBK. Characters GBK cannot hold become '?'; invalid UTF-8 bytes too.
std::string utf8ToGbk(std::string_view utf8);

/// GBK → UTF-8. Invalid or truncated sequences become U+FFFD, never an error.
std::string gbkToUtf8(std::string_view gbk);

/// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
/// values beyond U+10FFFF).
bool validUtf8(std::string_view text);

/// Length of the longest prefix of `gbk` that is at most `maxBytes` long and
/// does not end in the middle of a double-byte character.
std::size_t gbkCutLength(std::string_view gbk, std::size_t maxBytes);

/// UTF-8 text cut so that its GBK form is at most `maxBytes` bytes, on a
/// character boundary.
std::string cutToGbkBytes(std::string_view utf8, std::size_t maxBytes);

/// Writes `utf8` as GBK into a fixed field: at most field.size() − 1 bytes,
/// cut on a character boundary, then NUL, the rest of the field zero-filled.
void putGbkField(std::span<uint8_t> field, std::string_view utf8);

/// Reads a NUL-terminated GBK field (the whole field when there is no NUL)
/// and returns it as UTF-8.
std::string getGbkField(std::span<const uint8_t> field);

}  // namespace movanta::base
