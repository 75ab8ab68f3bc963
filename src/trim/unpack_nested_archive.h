#pragma once

#include <functional>
#include <string>

#include "app/status_log.h"

namespace kelvra {

// After an archive was unpacked into `tempFolder`: unpacks one archive found among the
// unpacked files into `tempFolder` as well, then deletes it. One archive, one level.
// Errors of the inner unpack end the run as they do for the outer one.
void UnpackNestedArchive(const std::string& tempFolder, StatusLog& log, const std::function<void()>& yield = {});

}  // namespace kelvra
