#include "util/fs_rules.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/change_journal.h"
#include "util/file_copy.h"
#include "util/file_identity.h"
#include "util/file_io.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/stale_temps.h"
#include "util/temp_file.h"
#include "util/text_utils.h"
#include "util/unique_fd.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kelvra {

namespace {

#ifndef _WIN32
bool LinkStat(const std::string& path, struct stat& st) {
  return ::lstat(path.c_str(), &st) == 0;
}
#endif

}  // namespace

bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(ToFsPath(path), ec));
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(ToFsPath(path), ec));
}

bool IsLink(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(ToFsPath(path), ec));
}

bool FolderCanBeOpened(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  std::error_code ec;
  fs::directory_iterator it(ToFsPath(path), ec);
  return !ec;
}

bool IsReadOnly(const std::string& path) {
#ifdef _WIN32
  const DWORD attrs = GetFileAttributesW(ToFsPath(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY) != 0;
#else
  struct stat st {};
  return LinkStat(path, st) && (st.st_mode & S_IWUSR) == 0;
#endif
}

void ClearReadOnly(const std::string& path) {
#ifdef _WIN32
  const auto p = ToFsPath(path);
  const DWORD attrs = GetFileAttributesW(p.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesW(p.c_str(), attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
#else
  struct stat st {};
  if (LinkStat(path, st) && !S_ISLNK(st.st_mode)) {
    ::chmod(path.c_str(), st.st_mode | S_IWUSR);
  }
#endif
}

bool OpensForReadWrite(const std::string& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(ToFsPath(path), ec);
  if (ec || !fs::is_regular_file(status) || IsReadOnly(path)) {
    return false;
  }
#ifdef _WIN32
  HANDLE h = CreateFileW(ToFsPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return false;
  }
  CloseHandle(h);
  return true;
#else
  return UniqueFd::Open(path, {.access = FileAccess::ReadWrite, .followLink = false}).IsOpen();
#endif
}

#ifndef _WIN32
namespace {

enum class CaseChange { Allowed, Refused };

// Flushes a complete file before it takes the place of another; raises IoError.
void SyncFile(const std::string& path) {
  const UniqueFd file = UniqueFd::Open(path, {.access = FileAccess::Read, .followLink = false});
  const int error = !file.IsOpen() ? errno : SyncToDisk(file);
  if (error != 0) {
    ThrowIoError("Cannot flush " + path, error);
  }
}

// A name beside `path` for the file while a step finds out which file a name reaches. Never of
// the pattern stale temporary files are removed by: what lies there is the user's file.
std::string AsideName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return JoinPath(FolderOf(path), "." + FileNameOf(path) + ".kelvra-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(counter.fetch_add(1)) + ".aside");
}

bool RenameOnce(const std::string& from, const std::string& to, CaseChange caseChange);

// `to` is taken. It may be `from` itself under another spelling, on a file system that
// matches names without regard to case: then the file moves aside and takes the new
// spelling. Whether it is `from` the file system tells: once `from` has moved aside, its
// other spelling no longer resolves. An entry listed as spelled is always another file.
bool ChangeCase(const std::string& from, const std::string& to) {
  if (!PathExists(from) || FolderListsExactName(to)) {
    return false;
  }
  const std::string aside = AsideName(from);
  if (PathExists(aside)) {
    return false;
  }
  // Journaled, so that a run killed while the file lies aside is undone at the next start.
  return Journaled(SettingAside(from, to, aside), [&] {
    if (::rename(from.c_str(), aside.c_str()) != 0) {
      return false;
    }
    if (RenameOnce(aside, to, CaseChange::Refused)) {
      return true;
    }
    ::rename(aside.c_str(), from.c_str());  // another file holds the name: back as it was
    return false;
  });
}

// Without RENAME_NOREPLACE (FAT, exFAT through FUSE): the name is claimed by an empty file of
// our own, created only where nothing is, and the file is renamed over it.
bool RenameOverPlaceholder(const std::string& from, const std::string& to, CaseChange caseChange) {
  // Journaled, so that a placeholder a killed run left is removed at the next start.
  ChangeJournal* journal = ChangeJournal::Current();
  const std::uint64_t seq = journal != nullptr ? journal->Intend(ClaimingName(from, to)) : 0;
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    if (journal != nullptr) {
      journal->Done(seq, false);
    }
    return error == EEXIST && caseChange == CaseChange::Allowed && ChangeCase(from, to);
  }
  ::close(fd);
  if (journal != nullptr) {
    journal->Step(seq, "placeholder made");
  }
  const bool renamed = ::rename(from.c_str(), to.c_str()) == 0;
  if (!renamed) {
    ::unlink(to.c_str());  // our placeholder, still empty
  }
  if (journal != nullptr) {
    journal->Done(seq, renamed);
  }
  return renamed;
}

// Across file systems: a complete, flushed copy beside the target takes the name, and the
// name is flushed; only then does the source go.
bool MoveAcross(const std::string& from, const std::string& to) {
  if (IsFolder(from) || IsLink(from)) {
    return false;
  }
  TempFileGuard temp = TempFileGuard::Beside(to);
  try {
    CopyFileBytes(from, temp.Path(), -1, to);
    SyncFile(temp.Path());
  } catch (const IoError&) {
    return false;
  }
  if (!RenameOnce(temp.Path(), to, CaseChange::Refused)) {
    return false;
  }
  temp.Keep();
  if (SyncFolder(FolderOf(to)) != 0) {
    return true;  // the copy is in place; the source stays rather than risk both
  }
  ::unlink(from.c_str());
  return true;
}

// A rename within a file system replaces nothing, so it needs no flush: after a power loss the
// file bears one name or the other.
bool RenameOnce(const std::string& from, const std::string& to, CaseChange caseChange) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EEXIST) {
    return caseChange == CaseChange::Allowed && ChangeCase(from, to);
  }
  if (errno == EINVAL || errno == ENOSYS) {
    return RenameOverPlaceholder(from, to, caseChange);
  }
  return errno == EXDEV && MoveAcross(from, to);
}

}  // namespace
#endif

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (from.find('\0') != std::string::npos || to.find('\0') != std::string::npos) {
    return false;  // no file system takes such a name, and the system call would cut it short
  }
#ifdef _WIN32
  return MoveFileExW(ToFsPath(from).c_str(), ToFsPath(to).c_str(), MOVEFILE_COPY_ALLOWED) != 0;
#else
  return RenameOnce(from, to, CaseChange::Allowed);
#endif
}

bool RemoveUnlessSameAs(const std::string& path, const std::string& other) {
  if (SameFile(path, other)) {
    return false;
  }
  std::error_code ec;
  if (!PathExists(other)) {
    return fs::remove(ToFsPath(path), ec);  // nothing else it could be
  }
  // The file that takes the source's place is in its folder on the disk before the source goes.
  if (SyncFolder(FolderOf(other)) != 0) {
    return false;
  }
#ifdef _WIN32
  return fs::remove(ToFsPath(path), ec);
#else
  // Where `other` is `path` under another spelling, the name `other` comes free once `path`
  // has moved aside, and the file goes back under it; no cached look-up decides this.
  const std::string aside = AsideName(path);
  if (PathExists(aside)) {
    return false;
  }
  // Journaled: a run killed while the file lies aside has it back under its name at the next start.
  bool removed = false;
  Journaled(SettingAside(path, other, aside), [&] {
    if (::rename(path.c_str(), aside.c_str()) != 0) {
      return false;
    }
    if (RenameOnce(aside, other, CaseChange::Refused)) {
      return true;
    }
    if (::unlink(aside.c_str()) == 0) {
      removed = true;
      return true;
    }
    ::rename(aside.c_str(), path.c_str());
    return false;
  });
  return removed;
#endif
}

void RenameReplacing(const std::string& from, const std::string& to) {
  // Whole on the disk before it bears the name, so a power loss never leaves a half file
  // there; where it replaced an older file, the folder is flushed too.
#ifndef _WIN32
  if (const UniqueFd file = UniqueFd::Open(from, {.access = FileAccess::Read, .followLink = false}); file.IsOpen()) {
    if (const int error = SyncToDisk(file); error != 0) {
      ThrowIoError("Cannot replace " + to, error);
    }
  }
#endif
  const bool replaces = PathExists(to);
  std::error_code ec;
  fs::rename(ToFsPath(from), ToFsPath(to), ec);
  if (ec) {
    ThrowIoError("Cannot replace " + to, ec.value());
  }
  if (const int error = replaces ? SyncFolder(FolderOf(to)) : 0; error != 0) {
    ThrowIoError("Cannot replace " + to, error);
  }
}

void CreateFolders(const std::string& path) {
  std::error_code ec;
  fs::create_directories(ToFsPath(path), ec);
  if (ec || !FolderCanBeOpened(path)) {
    ThrowIoError("Cannot create folder " + path, ec ? ec.value() : ENOTDIR);
  }
}

bool SameFileSystem(const std::string& a, const std::string& b) {
  auto nearestExisting = [](fs::path p) {
    std::error_code ec;
    p = fs::absolute(p, ec);
    while (!p.empty() && !fs::exists(p, ec) && p.has_parent_path() && p.parent_path() != p) {
      p = p.parent_path();
    }
    return p;
  };
  const fs::path pa = nearestExisting(ToFsPath(a));
  const fs::path pb = nearestExisting(ToFsPath(b));
#ifdef _WIN32
  wchar_t va[MAX_PATH];
  wchar_t vb[MAX_PATH];
  if (!GetVolumePathNameW(pa.c_str(), va, MAX_PATH) || !GetVolumePathNameW(pb.c_str(), vb, MAX_PATH)) {
    return false;
  }
  return _wcsicmp(va, vb) == 0;
#else
  struct stat sa {};
  struct stat sb {};
  return ::stat(pa.c_str(), &sa) == 0 && ::stat(pb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
#endif
}

std::optional<std::uint64_t> FreeSpace(const std::string& folder) {
  std::error_code ec;
  const auto info = fs::space(ToFsPath(folder), ec);
  if (ec) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.available);
}

std::string ResolveIgnoringCase(const std::string& path) {
  if (PathExists(path)) {
    return path;
  }
  const std::string folder = FolderOf(path);
  const std::string name = FileNameOf(path);
  std::error_code ec;
  for (fs::directory_iterator it(ToFsPath(folder.empty() ? "." : folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string entry = FromFsPath(it->path().filename());
    if (EqualsIgnoringCase(entry, name)) {
      return JoinPath(folder, entry);
    }
  }
  return path;
}

std::string TempPathBeside(const std::string& target) {
  static std::atomic<unsigned> counter{0};
#ifdef _WIN32
  const unsigned long pid = GetCurrentProcessId();
#else
  const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
  RemoveStaleTemps(FolderOf(target));  // what a killed run left here goes before we write here
  for (;;) {
    std::string candidate = JoinPath(FolderOf(target), "." + FileNameOf(target) + ".kelvra-" + std::to_string(pid) +
                                                           "-" + std::to_string(counter.fetch_add(1)) + ".tmp");
    if (!PathExists(candidate)) {
      return candidate;
    }
  }
}

std::int64_t FileLength(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(ToFsPath(path), ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

}  // namespace kelvra
