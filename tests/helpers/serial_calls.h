// Decoding and encoding through the registered serialisation procedures, so that raised
// failures reach the handler of the caller.
#pragma once

#include "core/value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rf::test {

// The object the bytes decode to (with the transform procedure, when one is given).
Value decode(const std::vector<uint8_t>& b, Value transform = False);
// The bytes the object encodes to.
std::vector<uint8_t> encode(Value obj, Value transform = False);

// The same with the bytes written as hex digits.
Value read_hex(std::string_view h, Value transform = False);
std::string write_hex(Value v, Value transform = False);

// The exact integer of a two's-complement byte string (in hex, in the serial format's
// byte order).
Value integer(std::string_view twos_complement_hex);

} // namespace rf::test
