#pragma once
// The checks made before the rename run writes an output or lets a source go.

#include <string>
#include <vector>

#include "util/file_identity.h"  // SameFile, for the checks of the run

namespace kelvra {

// Whether the file system can take `name` as a file name in `folder`: no zero byte and no
// longer than the folder's name limit. Other refusals show when the name is used.
bool NameFitsFolder(const std::string& folder, const std::string& name);

// Every ROM image below `folder` (a file whose extension is ".nds" in any letter case, links
// not followed), in no particular order.
std::vector<std::string> RomFilesBelow(const std::string& folder);

}  // namespace kelvra
