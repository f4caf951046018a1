// Times reading a rational whose numerator and denominator are 150,000-byte integers: the
// reader's lowest-terms check dominates.
#include "core/call.h"
#include "core/failures.h"
#include "serial/serial_format.h"
#include "tool/tool.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace rf;

constexpr size_t kPartBytes = 150000;

// Seven bits go in each byte, lowest group first, with the top bit set on every byte but the last.
// For example, 150000 becomes 0xF0 0x93 0x09.
void put_varint(std::vector<uint8_t>& out, size_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// A positive integer of `n` bytes, two's complement, least significant byte first.
void put_integer(std::vector<uint8_t>& out, std::mt19937& rng, size_t n, bool odd) {
    out.push_back(tag::IntN);
    put_varint(out, n);
    for (size_t i = 0; i < n; ++i) {
        auto b = static_cast<uint8_t>(rng());
        // Only the numerator's lowest bit is forced on. The denominator's bytes are left as the
        // generator gives them.
        if (i == 0 && odd) b |= 1;
        // The top byte has bit 7 clear, so the two's complement value is positive, and bit 6 set,
        // so that byte is never zero.
        if (i + 1 == n) b = static_cast<uint8_t>((b & 0x7F) | 0x40);
        out.push_back(b);
    }
}

void run(void*) {
    init_system();
    // A fixed seed gives the same three rationals on every run.
    std::mt19937 rng(2024);
    for (int round = 0; round < 3; ++round) {
        std::vector<uint8_t> bytes{tag::Ratnum};
        put_integer(bytes, rng, kPartBytes, true);
        put_integer(bytes, rng, kPartBytes, false);
        Value raised = False;
        auto t0 = std::chrono::steady_clock::now();
        // A rational the reader refuses is caught here and reported as refused, with the time it
        // took.
        bool read = catch_raised([&] { deserialize(bytes); }, raised);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("rational with two %zu-byte parts: %s in %.3f s\n", kPartBytes,
                    read ? "read" : "refused", s);
    }
}

} // namespace

int main() {
    run_with_large_stack(run, nullptr);
}
