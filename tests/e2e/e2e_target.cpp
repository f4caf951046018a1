#include "e2e_target.h"

#include <cstdlib>

namespace e2e {

namespace {

std::string env_or(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

Target linux_target() {
    return {{READERFLASH},
            {},
            env_or("RF_E2E_MAKE_SAMPLE_PACKAGE", MAKE_SAMPLE_PACKAGE),
            simreader::EscapeCode::PcscLite,
            {}};
}

// Wine's loader has aborted at start when TMPDIR was set, so the runs drop it (the test
// program keeps its own TMPDIR for its files). WINEDEBUG=-all keeps Wine's own messages
// (among them the line about the WoW64 mode at every 32-bit start) out of the program's
// standard error, which the runs compare. pcscd 2 asks polkit whether a client may
// connect, and without a polkit service it refuses every client; the system the Windows runs
// use has none.
Target windows_target(const std::string& program) {
    return {{"/usr/bin/env", "-u", "TMPDIR",
             env_or("RF_E2E_WINE", "/usr/lib/x86_64-linux-gnu/wine/wine"), program},
            {"WINEDEBUG=-all"},
            env_or("RF_E2E_MAKE_SAMPLE_PACKAGE", MAKE_SAMPLE_PACKAGE),
            simreader::EscapeCode::Windows,
            {"--disable-polkit"}};
}

} // namespace

const Target& target() {
    static const Target chosen = [] {
        const std::string program = env_or("RF_E2E_WINDOWS_PROGRAM", "");
        return program.empty() ? linux_target() : windows_target(program);
    }();
    return chosen;
}

} // namespace e2e
