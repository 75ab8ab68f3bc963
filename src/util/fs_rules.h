#pragma once
// How the product's Windows file behaviours map onto every platform. Every other unit
// goes through these helpers instead of calling the platform directly.

#include <cstdint>
#include <optional>
#include <string>

namespace kelvra {

// Renames without ever replacing: false when `to` exists, its folder is missing, or the
// platform refuses. Works without hard links and without a no-replace rename (FAT, exFAT).
// Where `to` is `from` itself under another spelling (a file system that matches names
// without regard to case), the rename changes the spelling. Moves across file systems by a
// copy that is flushed, name and all, before the source is deleted. Where the thread's run
// keeps a change journal (ChangeJournal::Scope), a file set aside and a placeholder are
// journaled ahead, so that a killed run's are set right at the next start.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Removes `path` unless `other` reaches the same file (on a file system that matches names
// without regard to case, also where it numbers each spelling anew); true when removed. The
// folder of `other` is flushed first, so `other` outlasts a power loss that `path` does not.
bool RemoveUnlessSameAs(const std::string& path, const std::string& other);

// Renames `from` over `to`, replacing it in one step; `from` is flushed to the disk first, and
// the folder after where an older file was replaced. Raises IoError on failure.
void RenameReplacing(const std::string& from, const std::string& to);

// The read-only attribute: the owner's write permission.
bool IsReadOnly(const std::string& path);
void ClearReadOnly(const std::string& path);

// A regular file that is not read-only and opens for reading and writing.
bool OpensForReadWrite(const std::string& path);

bool IsFolder(const std::string& path);  // follows no link
bool IsLink(const std::string& path);
bool FolderCanBeOpened(const std::string& path);  // exists, is a folder (or a link to one), can be listed
bool PathExists(const std::string& path);         // anything, a dangling link included

// Creates the folder and its missing parents; raises IoError when that fails.
void CreateFolders(const std::string& path);

// Whether two paths lie on the same file system (the nearest existing ancestor of each counts).
bool SameFileSystem(const std::string& a, const std::string& b);

// Bytes available to us on the file system that holds `folder`; nullopt when unknown.
std::optional<std::uint64_t> FreeSpace(const std::string& folder);

// `path` itself when something of that name exists; otherwise the entry of its folder whose
// name equals its file name without regard to case; otherwise `path` unchanged.
std::string ResolveIgnoringCase(const std::string& path);

// A name in the folder of `target` that no file holds now, for a write that is renamed over
// `target` when complete. The first call for a folder removes the temporary files a killed run
// left there (RemoveStaleTemps). A name alone is not protected from that cleanup: make the
// file with TempFileGuard::Beside, which holds its lock.
std::string TempPathBeside(const std::string& target);

// The length of a file, or -1 when it cannot be read.
std::int64_t FileLength(const std::string& path);

}  // namespace kelvra
