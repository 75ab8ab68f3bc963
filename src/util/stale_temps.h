#pragma once
// Temporary files a killed run left beside its targets (".NAME.kelvra-PID-N.tmp").

#include <string>

namespace kelvra {

// Whether `name` is a temporary file name of this program and the process that made it is
// gone (never this process, never a process that still runs).
bool IsStaleTempName(const std::string& name);

// Removes the stale temporary files directly in `folder` (regular files only), once per
// folder and process. Nothing that does not match the pattern is touched.
void RemoveStaleTemps(const std::string& folder);

}  // namespace kelvra
