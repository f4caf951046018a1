// TEA block encryption of byte lists (32 cycles, encryption only).
#pragma once

#include "core/call.h"

#include <cstdint>

namespace rf {

// Encrypts one 8-byte block with a 16-byte key. Block and key words are packed
// little-endian: V[0] from in[0..3], V[1] from in[4..7], K[i] from key[4i..4i+3].
void TEAEncrypt(const uint8_t* InputCode, uint8_t* OutputCode, const uint8_t* SecretKey);

Value prim_TEAEncrypt(Call& c);    // (block key) -> 8 encrypted bytes
Value prim_TEAEncryptAll(Call& c); // (data key) -> each 8-byte block encrypted on its own

} // namespace rf
