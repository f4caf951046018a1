/*
 * Encrypts byte lists with TEA. The native routine works on one 8-byte block, and TEAEncrypt wraps
 * it for a block and key given as byte lists. TEAEncryptAll cuts a longer list into 8-byte blocks
 * and sends each one through the global TEAEncrypt.
 */
#include "commands/tea.h"

#include "card/bytearray.h"
#include "core/args.h"
#include "core/failures.h"
#include "core/list.h"

namespace rf {
namespace {

// The bytes 01 02 03 04 give 0x04030201.
uint32_t load_le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void store_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

void TEAEncrypt(const uint8_t* InputCode, uint8_t* OutputCode, const uint8_t* SecretKey) {
    constexpr uint32_t Delta = 0x9E3779B9;
    constexpr uint32_t End = 0xC6EF3720; // 32 * Delta mod 2^32
    uint32_t V[2] = {load_le32(InputCode), load_le32(InputCode + 4)};
    uint32_t K[4];
    for (int i = 0; i < 4; ++i)
        K[i] = load_le32(SecretKey + 4 * i);
    uint32_t Sum = 0;
    // Sum gains Delta before each cycle and reaches End after the 32nd, so the loop runs 32
    // cycles.
    do {
        Sum += Delta;
        V[0] += ((V[1] << 4) + K[0]) ^ (V[1] + Sum) ^ ((V[1] >> 5) + K[1]);
        V[1] += ((V[0] << 4) + K[2]) ^ (V[0] + Sum) ^ ((V[0] >> 5) + K[3]);
    } while (Sum != End);
    store_le32(OutputCode, V[0]);
    store_le32(OutputCode + 4, V[1]);
}

Value prim_TEAEncrypt(Call& c) {
    // Bytes past the first 8 of the block or the first 16 of the key are ignored.
    ByteArray block = arg_byte_list(c, 1);
    ByteArray key = arg_byte_list(c, 2);
    // The routine reads 8 and 16 bytes; shorter lists are refused, never read past.
    if (block.count() < 8) raise_length_error(c, 1);
    if (key.count() < 16) raise_length_error(c, 2);
    uint8_t out[8];
    TEAEncrypt(block.bytes(), out, key.bytes());
    ListBuilder result;
    for (uint8_t b : out)
        result.push(Value::fixnum(b));
    return result.result();
}

Value prim_TEAEncryptAll(Call& c) {
    Value data = c.arg(1);
    Value key = c.arg(2);
    long n = arg_list_length(c, 1);
    // Checked before the walk, so the eight cdr steps per block never run past the list's end; 16
    // bytes give two blocks, and 12 bytes raise with 12.
    if (n % 8 != 0) raise_error("TEAEncryptAll::not *8", {Value::fixnum(n)});
    ListBuilder result;
    for (Value rest = data; is_pair(rest);) {
        // Each block goes through the global TEAEncrypt, so its length checks apply to every
        // block.
        Value block = call_global("slice", {rest, Value::fixnum(0), Value::fixnum(8)});
        for (Value l = call_global("TEAEncrypt", {block, key}); is_pair(l); l = cdr(l))
            result.push(car(l));
        for (int i = 0; i < 8; ++i)
            rest = cdr(rest);
    }
    return result.result();
}

} // namespace rf
