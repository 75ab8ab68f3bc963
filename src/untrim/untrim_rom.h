#pragma once
// One ROM's untrim: the decision (how far, with which fill, verified or not) and the write.

#include <cstdint>
#include <string>

#include "dat/dat_file.h"
#include "state/status_log.h"

namespace kelvra {

// Untrims the ROM at `path`, named `name` in the log. `target` empty: `path` grows in place
// by appending fill; else the full ROM is written to `target` (temporary file, flush, rename),
// never over a different file. A link, a file that is not regular, a read-only ROM to grow in
// place, a DAT size beyond the header's chip capacity and a full size that does not fit the
// free space are each refused with a line, nothing written. True when a ROM was restored (or
// its identical copy already stood at `target`).
bool UntrimRom(const std::string& path, const std::string& name, const std::string& target, const DatFile* dat,
               StatusLog& log);

}  // namespace kelvra
