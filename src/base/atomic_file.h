// Replacing a file so that a reader, or a power cut, sees the old text or
// the new one, never a mixture: write a temporary file beside it, flush it
// to disk, rename it over the old one, flush the folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace movanta::base {

/// Creates the folder when needed. False when anything fails; the old file
/// is then left as it was and no temporary file remains.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view text);

}  // namespace movanta::base
