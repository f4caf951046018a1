// The program the end-to-end runs start: the Linux program, or the Windows program under
// Wine. Everything in which the two differ by design is here, in one place.
//
// The Windows program runs when RF_E2E_WINDOWS_PROGRAM names its .exe; the runs then take
// place inside a system whose Wine forwards WinSCard to that system's pcsc-lite, which
// serves the simulated reader (scripts/e2e-windows prepares it and starts the runs):
//   RF_E2E_WINDOWS_PROGRAM  readerflash.exe, the 32-bit product or the 64-bit build
//   RF_E2E_WINE             the Wine loader, which runs both in Wine's WoW64 mode
//                           (default /usr/lib/x86_64-linux-gnu/wine/wine)
//   RF_E2E_MAKE_SAMPLE_PACKAGE  the sample package writer, where the built one is not visible
//
// What differs by design:
// - the escape control code: the Windows program sends Windows' CCID escape code,
//   SCARD_CTL_CODE(3500) = 0x3136B0, which Wine hands to pcscd unchanged; the Linux program
//   sends pcsc-lite's SCARD_CTL_CODE(1). The simulated reader answers the one its platform's
//   CCID driver answers and refuses the other.
// What does not differ, and is compared as on Linux:
// - line ends: the program writes every text byte for byte on Windows too, so a line ends
//   in a line feed alone (no carriage return is added), and a piped line ends at its line
//   feed;
// - transcripts, frames and images, reader names as pcscd lists them, and PC/SC result codes
//   (Wine reports pcsc-lite's codes unchanged).
#pragma once

#include "sim_config.h"

#include <string>
#include <vector>

namespace e2e {

struct Target {
    std::vector<std::string> command;    // the program, with what starts it
    std::vector<std::string> env;        // added to each run's environment
    std::string make_sample_package;     // the sample package writer
    simreader::EscapeCode escape_code;   // what the simulated reader's escape function answers
    std::vector<std::string> pcscd_args; // what the private pcscd needs here
};

// Chosen once, from the environment.
const Target& target();

} // namespace e2e
