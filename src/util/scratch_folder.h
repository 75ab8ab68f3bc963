#pragma once
// The scratch folder ("TEMP") is emptied before and after every archive step, so it must
// never reach beyond itself: Kelvra empties only a folder it made, which carries a marker
// file, and never one that is a link or holds files of someone else's.

#include <string>

namespace kelvra {

inline constexpr const char* kScratchMarkerName = "KELVRA-TEMP-FOLDER.txt";

// Creates `folder` (and its parents) with its marker when it is missing; marks it when it is
// an empty folder. Raises IoError as CheckScratchFolder does, or when it cannot be made.
void MakeScratchFolder(const std::string& folder);

// Raises IoError, naming the folder and what to do, when `folder` is a link or a folder that
// holds entries but no marker. An empty folder is marked; anything else (missing, a file) is
// left as it is.
void CheckScratchFolder(const std::string& folder);

// Empties the scratch folder whatever the modes of what lies inside (links removed, never
// followed); its marker is never removed. The one way any run empties it. Raises IoError when
// it is not ours (CheckScratchFolder) or when anything is left in it afterwards.
void ClearScratchFolder(const std::string& folder);

// Whether `path` is `folder` or lies below it, by the file system's identity of the folders
// (a link or another spelling of the name leads to the same answer).
bool LiesWithin(const std::string& path, const std::string& folder);

}  // namespace kelvra
