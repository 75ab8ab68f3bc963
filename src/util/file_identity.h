#pragma once
// Which file a name reaches, on file systems that match names without regard to case (FAT,
// exFAT) as well as on those that do not.

#include <string>

namespace kelvra {

// Whether both paths reach one file: the same device and inode. A FUSE file system may number
// one file anew for each spelling of its name; there, where one of the names is not listed in
// its folder as spelled (the file system matched it to another entry), both must lead to the
// same listed entry of one folder and hold the same bytes.
bool SameFile(const std::string& a, const std::string& b);

// The entry of the folder of `path` that its name reaches: the name itself when listed as
// spelled, else the one entry equal to it without regard to case; empty when none or several.
std::string ListedSpelling(const std::string& path);

// Whether the folder of `path` lists an entry spelled exactly like its file name.
bool FolderListsExactName(const std::string& path);

// Flushes the folder's entries to the disk, so a rename or a new file in it survives a power
// loss; 0, or the error code (a file system without folder flushes counts as done).
int SyncFolder(const std::string& folder);

}  // namespace kelvra
