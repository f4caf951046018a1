// Listing of a directory's entry names in the order the platform returns them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rf {

// The entry names of `dir` (files and sub-directories), without "." and ".."; on Windows
// also without entries marked hidden. Nothing when the directory cannot be listed.
std::optional<std::vector<std::u32string>> list_directory(const std::string& dir);

} // namespace rf
