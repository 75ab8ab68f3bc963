#pragma once
// The checks made before the rename run writes an output or lets a source go.

#include <string>
#include <vector>

namespace kelvra {

// Whether the file system can take `name` as a file name in `folder`: no zero byte and no
// longer than the folder's name limit. Other refusals show when the name is used.
bool NameFitsFolder(const std::string& folder, const std::string& name);

// Whether both paths name one existing file (a name that differs only in letter case on a
// file system that ignores case, a hard link).
bool SameFile(const std::string& a, const std::string& b);

// Every ROM image below `folder` (a file whose extension is ".nds" in any letter case, links
// not followed), in no particular order.
std::vector<std::string> RomFilesBelow(const std::string& folder);

}  // namespace kelvra
