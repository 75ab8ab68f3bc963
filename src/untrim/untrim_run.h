#pragma once
// "Untrim": restores trimmed ROMs to full size. With a DAT that knows the ROM as a trimmed
// good dump, the result is the original byte for byte and checked to be; without one, the
// ROM is padded with 0xFF to its cartridge's capacity and the log says it is unverified.

#include <cstdint>
#include <string>

#include "state/app_state.h"
#include "state/run_host.h"

namespace kelvra {

struct UntrimOptions {
  // Empty: plain ROMs grow in place, ROMs from archives land beside their archive.
  std::string outputFolder;
};

// Untrims every selected entry of the source list, in list order. Raises DatError for a
// chosen DAT that cannot be read (before any file is touched) and IoError on a run-ending
// file error.
void UntrimFiles(AppState& state, RunHost& host, const UntrimOptions& options);

}  // namespace kelvra
