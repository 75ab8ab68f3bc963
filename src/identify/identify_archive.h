#pragma once

#include <functional>
#include <string>

#include "identify/identify_rom.h"
#include "state/release_database.h"
#include "state/status_log.h"

namespace kelvra {

// Identifies the ROM inside the archive at `path` (".zip", ".rar" or ".7z", by its
// extension): unpacks it into `tempFolder` as the trim run does, nested archive included,
// identifies the first ROM found, and empties `tempFolder` again. The archive itself is only
// read. An archive that cannot be unpacked gets a line that says why.
void IdentifyArchiveFile(const std::string& path, const std::string& name, const std::string& tempFolder,
                         const ReleaseDatabase* database, StatusLog& log, const std::function<void()>& yield = {},
                         const IdentifyOutput& output = {});

}  // namespace kelvra
