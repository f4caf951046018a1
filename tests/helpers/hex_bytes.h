// Byte strings written as hex digits, both ways.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rf::test {

// The bytes of pairs of hex digits; anything that is not a hex digit is skipped.
std::vector<uint8_t> hex(std::string_view s);
// The bytes as upper-case hex pairs separated by blanks ("0A FF").
std::string to_hex(const std::vector<uint8_t>& b);

} // namespace rf::test
