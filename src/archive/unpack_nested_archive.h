#pragma once

#include <functional>
#include <string>

namespace kelvra {

// After an archive was unpacked into `tempFolder`: unpacks one archive found among the
// unpacked files into `tempFolder` as well, then deletes it. One archive, one level.
// Errors of the inner unpack end the run as they do for the outer one.
// `logLine` receives the line that names the inner archive.
void UnpackNestedArchive(const std::string& tempFolder, const std::function<void(const std::string&)>& logLine,
                         const std::function<void()>& yield = {});

}  // namespace kelvra
