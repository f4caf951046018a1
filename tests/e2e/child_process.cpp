/*
 * Starts a program with its three standard streams piped to this process, feeds its input,
 * collects its output and waits for it under deadlines. The constructor builds the environment and
 * arguments, forks and execs; send and close_input write the child's input; pump polls both output
 * pipes and appends what arrives to result_. wait_for and finish call pump in slices of at most 50
 * ms until the text appears, the deadline passes or reap records the exit. The destructor kills
 * and reaps a child not yet ended, and run chains constructor, send, close_input and finish.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

void make_pipe(int fds[2]) {
    // O_CLOEXEC keeps these descriptors out of the exec'd program; dup2 clears the flag only on
    // the copies made at 0, 1 and 2.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
}

std::string env_name(const std::string& entry) {
    // With no '=', find gives npos and the whole entry is the name; "HOME=/x" gives "HOME".
    return entry.substr(0, entry.find('='));
}

} // namespace

Child::Child(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::string>& env, std::size_t address_space_limit) {
    // A child that stops reading must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    // Everything the child needs is prepared before fork: only async-signal-safe calls
    // happen between fork and exec (the test process has threads).
    std::vector<std::string> env_strings;
    // An inherited entry is dropped when any added entry has the same name, so env
    // {"WINEDEBUG=-all"} replaces an inherited WINEDEBUG and then appears once, at the end.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& add : env)
            if (env_name(add) == env_name(entry)) replaced = true;
        if (!replaced) env_strings.push_back(entry);
    }
    env_strings.insert(env_strings.end(), env.begin(), env.end());
    // These point into env_strings and arg_strings, which must stay unchanged until execve.
    std::vector<char*> envp, args;
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings = argv;
    for (auto& s : arg_strings)
        args.push_back(s.data());
    args.push_back(nullptr);

    int in[2], out[2], err[2];
    make_pipe(in);
    make_pipe(out);
    make_pipe(err);
    struct rlimit address_space {};
    address_space.rlim_cur = address_space.rlim_max = address_space_limit;
    // Taken just before fork, so elapsed covers the child's whole life.
    start_ = Clock::now();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The distinct exit codes 126, 125 and 127 tell a failed chdir, setrlimit or execve apart
        // in exit_code.
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        if (address_space_limit != 0 && ::setrlimit(RLIMIT_AS, &address_space) != 0) ::_exit(125);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

Child::~Child() {
    // Closing input first lets a child blocked on reading it see end of file.
    if (in_ >= 0) ::close(in_);
    if (!ended_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Blocking, so no zombie is left behind.
        reap(true);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
}

bool Child::pump(milliseconds wait) {
    pollfd fds[2];
    int n = 0;
    if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
    if (n == 0) return false;
    const int ready = ::poll(fds, n, static_cast<int>(wait.count()));
    // A timeout, or a poll interrupted by a signal, reads nothing and reports the pipes as still
    // open.
    if (ready <= 0) return true;
    for (int i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[65536];
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        // A reference to the member, so closing it here also drops it from later polls and from
        // the return value.
        int& fd = fds[i].fd == out_ ? out_ : err_;
        std::string& sink = fds[i].fd == out_ ? result_.out : result_.err;
        if (got > 0) {
            sink.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(fd);
            fd = -1;
        }
    }
    return out_ >= 0 || err_ >= 0;
}

bool Child::wait_for(std::string_view text, milliseconds timeout, std::size_t from) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (result_.out.size() >= from && result_.out.find(text, from) != std::string::npos)
            return true;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        // Once both pipes are closed, no more text can arrive.
        if (!pump(std::min(left, milliseconds(50))) && out_ < 0) return false;
    }
}

void Child::send(std::string_view text) {
    while (!text.empty() && in_ >= 0) {
        // Partial writes are continued from the remaining text; with SIGPIPE ignored, a closed
        // pipe gives an error here instead of a signal.
        const ssize_t n = ::write(in_, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return; // the child closed its input; what it printed tells the test why
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Child::close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

void Child::reap(bool block) {
    int status = 0;
    struct rusage usage {};
    // With WNOHANG, a child still running gives 0, which leaves ended_ false.
    const pid_t r = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
    if (r != pid_) return;
    ended_ = true;
    result_.elapsed = Clock::now() - start_;
    result_.usage = usage;
    // A signalled child keeps exit_code at -1.
    if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
}

ChildResult Child::finish(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!ended_) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result_.timed_out = true;
            ::kill(pid_, SIGKILL);
            reap(true);
            break;
        }
        if (!pump(std::min(left, milliseconds(50)))) {
            // Both pipes closed: the child has ended or is about to.
            reap(false);
            // A 1 ms sleep keeps the loop from spinning while the exited child is not yet
            // reapable.
            if (!ended_) ::usleep(1000);
        } else {
            reap(false);
        }
    }
    // Whatever is still in the pipes (bounded: a grandchild could hold them open).
    const auto drain_end = Clock::now() + milliseconds(2000);
    // Draining stops after 2 s even if a pipe stays open.
    while ((out_ >= 0 || err_ >= 0) && Clock::now() < drain_end)
        pump(milliseconds(50));
    return result_;
}

ChildResult run(const std::vector<std::string>& argv, const std::string& cwd,
                std::string_view input, milliseconds timeout, const std::vector<std::string>& env,
                std::size_t address_space_limit) {
    Child child(argv, cwd, env, address_space_limit);
    child.send(input);
    child.close_input();
    return child.finish(timeout);
}

} // namespace e2e
