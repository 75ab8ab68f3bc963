#include "archive/easy_unrar.h"

// The header picks its types by _UNIX (defined off Windows); on Windows they come from windows.h.
#ifdef _WIN32
#include <windows.h>
#endif
#include <unrar/dll.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "archive/archive_entry_checks.h"
#include "archive/archive_error.h"
#include "archive/entry_sink.h"
#include "archive/name_encoding.h"
#include "archive/unpack_budget.h"
#include "archive/unpacked_file.h"
#include "util/fs_rules.h"
#include "util/path_names.h"
#include "util/temp_file.h"

namespace fs = std::filesystem;

namespace kelvra {

namespace {

constexpr unsigned kCommentBufferSize = 16384;
constexpr unsigned kUnixHost = 3;  // RAR 4 host system of Unix entries; their attributes are a mode
constexpr unsigned kUnixFileTypeMask = 0xF000;
constexpr unsigned kUnixSymlink = 0xA000;

struct ArchiveCloser {
  void operator()(void* handle) const { RARCloseArchive(handle); }
};
using RarHandle = std::unique_ptr<void, ArchiveCloser>;

// Our own words for codes the library gives no text.
std::string CodeReason(int code) {
  switch (code) {
    case ERAR_NO_MEMORY:
      return "not enough memory";
    case ERAR_SMALL_BUF:
      return "a name or comment is too long";
    case ERAR_MISSING_PASSWORD:
    case ERAR_BAD_PASSWORD:
      return "it is encrypted, and Kelvra does not ask for passwords";
    case ERAR_EREFERENCE:
      return "it refers to another entry that could not be unpacked";
    default:
      break;
  }
  if (std::string text = RarErrorText(code); !text.empty()) {
    return text;
  }
  return "the RAR library failed with code " + std::to_string(code);
}

// The reason for a failed library call, preferring what the callback saw.
std::string FailureReason(int code, const RarCallbackState& state) {
  if (!state.missingVolume.empty()) {
    return "the volume " + state.missingVolume + " is missing";
  }
  if (state.passwordRequested) {
    return CodeReason(ERAR_MISSING_PASSWORD);
  }
  if (state.entryTooLong) {
    return "an entry holds more data than it declares";
  }
  return CodeReason(code);
}

std::string HeaderName(const RARHeaderDataEx& header) {
  std::string name = WideToUtf8(header.FileNameW);
  return name.empty() ? std::string(header.FileName) : name;
}

EntryType RarEntryType(const RARHeaderDataEx& header) {
  if (header.RedirType != 0 || (header.HostOS == kUnixHost && (header.FileAttr & kUnixFileTypeMask) == kUnixSymlink)) {
    return EntryType::Link;
  }
  return (header.Flags & RHDF_DIRECTORY) != 0 ? EntryType::Folder : EntryType::File;
}

std::int64_t UnpackedSize(const RARHeaderDataEx& header) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(header.UnpSizeHigh) << 32U) | header.UnpSize);
}

// Extracts the current entry through a temporary name beside `path`, and renames it
// into place once its size matches the declared one.
void ExtractEntry(void* handle, const std::string& archivePath, const std::string& name, const std::string& path,
                  std::int64_t size, RarCallbackState& state) {
  TempFileGuard temp = TempFileGuard::Beside(path);
  std::string destination = temp.Path();  // the library takes a name it may write to

  state.entryLimit = size;
  state.entryBytes = 0;
  state.entryTooLong = false;
  const int result = RARProcessFile(handle, RAR_EXTRACT, nullptr, destination.data());
  if (state.failure) {
    std::rethrow_exception(std::exchange(state.failure, nullptr));
  }
  if (result != ERAR_SUCCESS) {
    ThrowUnpackError(archivePath, EntryProblem(name, "cannot be unpacked: " + FailureReason(result, state)));
  }
  std::error_code ec;
  const auto status = fs::symlink_status(ToFsPath(temp.Path()), ec);
  if (ec || !fs::is_regular_file(status)) {
    ThrowUnpackError(archivePath, EntryProblem(name, "was not unpacked as an ordinary file"));
  }
  // The library gives the file its stored mode, 000 maybe: the owner must read, trim and delete it.
  fs::permissions(ToFsPath(temp.Path()), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  const auto written = static_cast<std::int64_t>(fs::file_size(ToFsPath(temp.Path()), ec));
  if (ec || written != size) {
    ThrowUnpackError(archivePath, EntryProblem(name, "is truncated: " + std::to_string(ec ? 0 : written) + " of " +
                                                         std::to_string(size) + " bytes"));
  }
  temp.CommitTo(path);
}

// What the library gives a file it writes: the stored time, and off Windows the stored mode
// of a Unix entry, or for others the created file's mode without write access when the entry
// is read-only; the owner may always read and write it.
void GiveStoredAttributes(const std::string& path, const RARHeaderDataEx& header, bool heldBack) {
  std::error_code ec;
#ifndef _WIN32
  constexpr unsigned kReadOnlyAttribute = 0x01;
  fs::perms mode = static_cast<fs::perms>(header.FileAttr & 07777U);
  if (header.HostOS != kUnixHost) {
    mode = fs::status(ToFsPath(path), ec).permissions();
    if ((header.FileAttr & kReadOnlyAttribute) != 0) {
      mode &= ~(fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
    }
  }
  fs::permissions(ToFsPath(path), mode | fs::perms::owner_read | fs::perms::owner_write, ec);
#endif
  // A file without its tail is cut later, which sets its time anyway.
  const std::uint64_t stored = (static_cast<std::uint64_t>(header.MtimeHigh) << 32U) | header.MtimeLow;
  constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;  // in 100 ns steps since 1601
  if (!heldBack && stored > kUnixEpoch) {
    const std::chrono::sys_time<std::chrono::nanoseconds> when{std::chrono::nanoseconds((stored - kUnixEpoch) * 100)};
    fs::last_write_time(ToFsPath(path), fs::file_time_type::clock::from_sys(when), ec);
  }
}

// The entry written by `sink` from the chunks the library hands the callback while it
// only tests the entry: what the sink holds back never reaches the disk.
void StreamEntry(void* handle, const RARHeaderDataEx& header, const std::string& archivePath, const std::string& name,
                 const std::string& path, TailCutter* cutter, RarCallbackState& state) {
  const std::int64_t size = UnpackedSize(header);
  EntrySink sink(path, size, cutter);
  state.entryLimit = size;
  state.entryBytes = 0;
  state.entryTooLong = false;
  state.sink = &sink;
  const int result = RARProcessFile(handle, RAR_TEST, nullptr, nullptr);
  state.sink = nullptr;
  if (state.failure) {
    std::rethrow_exception(std::exchange(state.failure, nullptr));
  }
  if (result != ERAR_SUCCESS) {
    ThrowUnpackError(archivePath, EntryProblem(name, "cannot be unpacked: " + FailureReason(result, state)));
  }
  if (sink.End() != size) {
    ThrowUnpackError(archivePath, EntryProblem(name, "is truncated: " + std::to_string(sink.End()) + " of " +
                                                         std::to_string(size) + " bytes"));
  }
  sink.Commit();
  GiveStoredAttributes(path, header, sink.HeldBack());
}

void SkipEntry(void* handle, const std::string& archivePath, const RarCallbackState& state) {
  if (const int skipped = RARProcessFile(handle, RAR_SKIP, nullptr, nullptr); skipped != ERAR_SUCCESS) {
    ThrowUnpackError(archivePath, FailureReason(skipped, state));
  }
}

// The entry whose header was just read: checked, its folders made, its data unpacked or skipped.
void TakeEntry(void* handle, const RARHeaderDataEx& header, const std::string& archivePath,
               const std::string& destinationFolder, TailCutter* cutter, RarCallbackState& state) {
  const std::string name = HeaderName(header);
  if ((header.Flags & RHDF_SPLITBEFORE) != 0) {
    // Opened at a later volume of a set: this entry began in an earlier one and is
    // unpacked with that volume, never in part.
    SkipEntry(handle, archivePath, state);
    return;
  }
  const EntryType type = RarEntryType(header);
  const EntryCheck check = CheckEntry(name, type, EntryLayout::KeptFolders);
  if (!check.problem.empty()) {
    ThrowUnpackError(archivePath, EntryProblem(name, check.problem));
  }
  if ((header.Flags & RHDF_ENCRYPTED) != 0) {
    ThrowUnpackError(archivePath, EntryProblem(name, "is encrypted, and Kelvra does not ask for passwords"));
  }
  const bool folder = type == EntryType::Folder;
  const std::int64_t size = folder ? 0 : UnpackedSize(header);
  if (std::string problem = EntrySizeProblem(size, FreeSpace(destinationFolder)); !problem.empty()) {
    ThrowUnpackError(archivePath, EntryProblem(name, problem));
  }
  std::string problem;
  const std::string path = CreateEntryFolders(destinationFolder, check.components, folder, problem);
  if (path.empty()) {
    ThrowUnpackError(archivePath, EntryProblem(name, problem));
  }
  if (folder) {
    SkipEntry(handle, archivePath, state);
    return;
  }
  if (state.budget != nullptr) {
    state.budget->BeginEntry(name, size);
  }
  if (TailCutter* wanting = CutterWanting(cutter, path, size)) {
    StreamEntry(handle, header, archivePath, name, path, wanting, state);
  } else {
    ExtractEntry(handle, archivePath, name, path, size, state);
  }
}

// The library's answer to a block of unpacked data: charged, digested, and 0 to go on or
// -1 to stop.
int TakeData(RarCallbackState& state, RarParam data, RarParam size) {
  state.entryBytes += size;
  if (state.budget != nullptr) {
    // Nothing may be raised through the library: the failure waits for its return.
    try {
      state.budget->Charge(size);
    } catch (...) {
      state.failure = std::current_exception();
      return -1;
    }
  }
  if (state.digesting && data != 0 && size > 0) {
    // The library hands the unpacked bytes as a pointer in P1.
    state.entryCrc = UpdateCrc32(state.entryCrc, reinterpret_cast<const void*>(data),  // NOLINT
                                 static_cast<std::size_t>(size));
  }
  if (state.entryBytes > state.entryLimit) {
    state.entryTooLong = true;
    return -1;
  }
  if (state.sink != nullptr && data != 0 && size > 0) {
    try {
      state.sink->Write(reinterpret_cast<const void*>(data), static_cast<std::size_t>(size),  // NOLINT
                        state.entryBytes - size);
    } catch (...) {
      state.failure = std::current_exception();
      return -1;
    }
  }
  return 0;
}

}  // namespace

std::string RarErrorText(int code) {
  switch (code) {
    case ERAR_BAD_DATA:
      return "CRC error";
    case ERAR_BAD_ARCHIVE:
      return "Bad volume";
    case ERAR_UNKNOWN_FORMAT:
      return "Unknown archive format";
    case ERAR_EOPEN:
      return "Volume open error";
    case ERAR_ECREATE:
      return "File create error";
    case ERAR_ECLOSE:
      return "File close error";
    case ERAR_EREAD:
      return "Read error";
    case ERAR_EWRITE:
      return "Write error";
    case ERAR_UNKNOWN:
      return "Unknown error";
    default:
      return {};
  }
}

int RarCallback(unsigned int message, RarParam userData, RarParam p1, RarParam p2) {
  auto* state = reinterpret_cast<RarCallbackState*>(userData);  // NOLINT: the library's user data
  switch (message) {
    case UCM_CHANGEVOLUME:
    case UCM_CHANGEVOLUMEW:
      if (p2 != RAR_VOL_ASK) {
        return 0;  // the next volume was found
      }
      if (state != nullptr && p1 != 0) {
        // The library hands the volume's name as a pointer in P1.
        state->missingVolume =
            message == UCM_CHANGEVOLUME
                ? std::string(reinterpret_cast<const char*>(p1))     // NOLINT(performance-no-int-to-ptr)
                : WideToUtf8(reinterpret_cast<const wchar_t*>(p1));  // NOLINT(performance-no-int-to-ptr)
      }
      return -1;
    case UCM_NEEDPASSWORD:
    case UCM_NEEDPASSWORDW:
      if (state != nullptr) {
        state->passwordRequested = true;
      }
      return -1;
    case UCM_PROCESSDATA:
      return state != nullptr ? TakeData(*state, p1, p2) : 0;
    default:
      return 0;
  }
}

bool ExtractRar(const std::string& archivePath, const std::string& destinationFolder,
                const std::function<void()>& yield, TailCutter* cutter) {
  EnsureUtf8Names();
  if (!FolderCanBeOpened(destinationFolder)) {
    ThrowUnpackError(archivePath, "the folder " + destinationFolder + " cannot be opened");
  }
  std::string arcName = archivePath;
  std::vector<char> comment(kCommentBufferSize);
  RAROpenArchiveData open{};
  open.ArcName = arcName.data();
  open.OpenMode = RAR_OM_EXTRACT;
  open.CmtBuf = comment.data();
  open.CmtBufSize = kCommentBufferSize;
  RarHandle handle(RAROpenArchive(&open));
  if (!handle || open.OpenResult != ERAR_SUCCESS) {
    if (open.OpenResult == ERAR_MISSING_PASSWORD || open.OpenResult == ERAR_BAD_PASSWORD) {
      ThrowUnpackError(archivePath, CodeReason(ERAR_MISSING_PASSWORD));
    }
    return false;  // not a RAR archive, or not readable: nothing is added
  }

  UnpackBudget budget(archivePath, FreeSpace(destinationFolder), yield);
  RarCallbackState state;
  state.budget = &budget;
  RARSetCallback(handle.get(), &RarCallback, reinterpret_cast<LPARAM>(&state));
  auto header = std::make_unique<RARHeaderDataEx>();
  header->CmtBuf = nullptr;
  for (;;) {
    budget.Check();
    const int read = RARReadHeaderEx(handle.get(), header.get());
    if (read == ERAR_END_ARCHIVE) {
      return true;
    }
    if (read == ERAR_BAD_DATA) {
      ThrowUnpackError(archivePath, "File header broken");
    }
    if (read != ERAR_SUCCESS) {
      ThrowUnpackError(archivePath, FailureReason(read, state));
    }
    TakeEntry(handle.get(), *header, archivePath, destinationFolder, cutter, state);
  }
}

std::optional<std::vector<FileDigest>> RarEntryDigests(const std::string& archivePath) {
  EnsureUtf8Names();
  std::string arcName = archivePath;
  RAROpenArchiveData open{};
  open.ArcName = arcName.data();
  open.OpenMode = RAR_OM_EXTRACT;
  RarHandle handle(RAROpenArchive(&open));
  if (!handle || open.OpenResult != ERAR_SUCCESS) {
    return std::nullopt;
  }
  RarCallbackState state;
  state.digesting = true;
  RARSetCallback(handle.get(), &RarCallback, reinterpret_cast<LPARAM>(&state));
  auto header = std::make_unique<RARHeaderDataEx>();
  header->CmtBuf = nullptr;
  std::vector<FileDigest> digests;
  for (;;) {
    const int read = RARReadHeaderEx(handle.get(), header.get());
    if (read == ERAR_END_ARCHIVE) {
      return digests;
    }
    if (read != ERAR_SUCCESS || (header->Flags & RHDF_ENCRYPTED) != 0) {
      return std::nullopt;
    }
    const bool file = RarEntryType(*header) == EntryType::File && (header->Flags & RHDF_SPLITBEFORE) == 0;
    state.entryLimit = UnpackedSize(*header);
    state.entryBytes = 0;
    state.entryCrc = 0;
    state.entryTooLong = false;
    if (RARProcessFile(handle.get(), file ? RAR_TEST : RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS) {
      return std::nullopt;
    }
    if (file) {
      if (state.entryBytes != state.entryLimit) {
        return std::nullopt;
      }
      digests.push_back({HeaderName(*header), state.entryBytes, state.entryCrc});
    }
  }
}

}  // namespace kelvra
