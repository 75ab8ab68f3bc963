#pragma once

#include <functional>
#include <string>

namespace kelvra {

class TailCutter;

// After an archive was unpacked into `tempFolder`: unpacks one archive found among the
// unpacked files into `tempFolder` as well, then deletes it. One archive, one level.
// An inner archive that fails to unpack does not end the run: `logLine` receives a line
// that says so, after the line that names the inner archive.
// `cutter`, when given, may hold back the tails of the inner archive's entries it wants.
void UnpackNestedArchive(const std::string& tempFolder, const std::function<void(const std::string&)>& logLine,
                         const std::function<void()>& yield = {}, TailCutter* cutter = nullptr);

}  // namespace kelvra
