#include "helpers/peak_memory.h"

#include <fstream>
#include <string>

namespace rf::test {
namespace {

// A "Vm...:  N kB" line of /proc/self/status, in bytes.
std::optional<size_t> status_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    size_t kb = 0;
    while (status >> name) {
        if (name == field + ":" && status >> kb) return kb * 1024;
        status.ignore(4096, '\n');
    }
    return std::nullopt;
}

} // namespace

PeakMemory::PeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    if (!(clear << "5" << std::flush)) return; // 5: reset the peak resident size
    start_ = status_bytes("VmRSS");
}

std::optional<size_t> PeakMemory::growth() const {
    if (!start_) return std::nullopt;
    std::optional<size_t> peak = status_bytes("VmHWM");
    if (!peak) return std::nullopt;
    return *peak > *start_ ? *peak - *start_ : 0;
}

} // namespace rf::test
