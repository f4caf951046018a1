// A child process with a scripted standard input and captured output, for the end-to-end
// tests and the transfer benchmark. Every wait has a deadline: a child that outlives it is
// killed, so a hang fails a test instead of blocking the run.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace e2e {

struct ChildResult {
    std::string out;        // everything written to standard output
    std::string err;        // everything written to standard error
    int exit_code = -1;     // exit status, or -1 when killed by a signal
    int signal = 0;         // the signal that ended it, or 0
    bool timed_out = false; // it did not end in time and was killed
    struct rusage usage {};
    std::chrono::duration<double> elapsed{}; // from start to exit
};

class Child {
  public:
    // Starts `argv[0]` (a path) in `cwd` with this process's environment plus `env`
    // ("NAME=value" entries, replacing variables of the same name). A nonzero
    // `address_space_limit` (bytes) bounds the child's address space, so a child that runs
    // away with memory fails its allocations instead of taking the machine's memory.
    Child(const std::vector<std::string>& argv, const std::string& cwd,
          const std::vector<std::string>& env = {}, std::size_t address_space_limit = 0);
    ~Child(); // kills and reaps a child still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads output until standard output holds `text` at or after `from` (a byte offset);
    // false when the child ends or the timeout passes first.
    bool wait_for(std::string_view text, std::chrono::milliseconds timeout, std::size_t from = 0);
    // Writes to the child's standard input.
    void send(std::string_view text);
    void close_input();
    // Waits for the end (killing the child after `timeout`) and returns what it did.
    ChildResult finish(std::chrono::milliseconds timeout);
    // Output read so far.
    const std::string& out() const { return result_.out; }

  private:
    // Reads what is available, waiting at most `wait`; false once both pipes are closed.
    bool pump(std::chrono::milliseconds wait);
    void reap(bool block);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    bool ended_ = false;
    std::chrono::steady_clock::time_point start_;
    ChildResult result_;
};

// Runs a child to its end with `input` on standard input (then closed).
ChildResult run(const std::vector<std::string>& argv, const std::string& cwd,
                std::string_view input, std::chrono::milliseconds timeout,
                const std::vector<std::string>& env = {}, std::size_t address_space_limit = 0);

} // namespace e2e
