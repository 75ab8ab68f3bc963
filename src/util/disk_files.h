#pragma once
// The file operations every run shares. A file "exists" only when it opens for reading and
// writing; the same test guards renaming and deleting, so a read-only file is left alone.

#include <cstdint>
#include <string>

namespace kelvra {

bool DiskFileExists(const std::string& path);

// True when the file now bears the new path. Never replaces an existing file.
bool RenameDiskFile(const std::string& oldPath, const std::string& newPath);

// Silent: a file that cannot be deleted stays.
void DeleteDiskFile(const std::string& path);

// Like DeleteDiskFile, but keeps the file when `keep` reaches it too (another spelling of its
// name on a file system that ignores case): the file that replaced a source is never lost.
void DeleteDiskFileUnlessItIs(const std::string& path, const std::string& keep);

// Copies the whole file; a file of the target's name is replaced only once the copy is
// complete. Raises IoError when the source cannot be read, the target cannot be written,
// the target is read-only, or both name the same file.
void CopyDiskFile(const std::string& source, const std::string& target);

// Like CopyDiskFile, but copies only the first `length` bytes: the copy of a file that is
// then cut to that length.
void CopyDiskFilePrefix(const std::string& source, const std::string& target, std::int64_t length);

}  // namespace kelvra
