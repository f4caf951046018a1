// The growth of this process's resident memory over a piece of work, for tests that check
// that the heap's ceiling bounds the whole process (Linux; elsewhere it cannot be told).
#pragma once

#include <cstddef>
#include <optional>

namespace rf::test {

// Starts a measurement: the kernel's record of the peak is reset to what is resident now.
class PeakMemory {
  public:
    PeakMemory();
    // How far the peak rose above what was resident at the start, in bytes; nothing where
    // the peak cannot be reset or read.
    std::optional<size_t> growth() const;

  private:
    std::optional<size_t> start_;
};

} // namespace rf::test
