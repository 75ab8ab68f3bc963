/*
 * Guards and empties a folder whose content may be deleted, using a marker file as the proof of
 * ownership. CheckScratchFolder is the gate: MakeScratchFolder and ClearScratchFolder both pass
 * through it before they create or delete anything. The marker is kept through a clear, so
 * ownership outlasts an interrupted one. LiesWithin stands apart and answers from the file system
 * whether a path leads into a folder.
 */
#include "util/scratch_folder.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "util/file_io.h"
#include "util/file_tree.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/unique_fd.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace kelvra {

namespace {

constexpr const char* kMarkerText =
    "Kelvra's scratch folder: Kelvra empties this folder before and after each archive it works on.\n"
    "Keep no files of your own here.\n";

std::string MarkerOf(const std::string& folder) {
  return JoinPath(folder, kScratchMarkerName);
}

// The marker's own name is not followed when it is a link, so the text cannot land in a file
// elsewhere.
void WriteMarker(const std::string& folder) {
  UniqueFd file = UniqueFd::Open(
      MarkerOf(folder),
      {.access = FileAccess::Write, .creation = FileCreation::OpenOrCreate, .followLink = false, .permissions = 0644});
  if (!file.IsOpen()) {
    ThrowRunEndingError("Cannot mark the temp folder " + folder, errno);
  }
  const std::string_view text(kMarkerText);
  if (const int error = WriteAll(file, text.data(), text.size()); error != 0) {
    ThrowRunEndingError("Cannot mark the temp folder " + folder, error);
  }
  file.Close("Cannot mark the temp folder " + folder);
}

// The first entry other than the marker; empty when there is none.
std::string FirstForeignEntry(const std::string& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(ToFsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = FromFsPath(it->path().filename());
    if (name != kScratchMarkerName) {
      return name;
    }
  }
  return {};
}

// Looks at the entry itself, not at what it leads to: a link bearing the marker's name proves
// nothing and counts as no marker.
bool HasMarker(const std::string& folder) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(ToFsPath(MarkerOf(folder)), ec));
}

}  // namespace

// The link test comes first because a marker seen through a link would vouch for the folder at its
// far end, which would then be emptied.
void CheckScratchFolder(const std::string& folder) {
  if (IsLink(folder)) {
    throw RunEndingError(
        "The temp folder " + folder +
        " is a link, and Kelvra empties only a folder of its own. Remove the link; Kelvra then makes the "
        "folder itself.");
  }
  if (!IsFolder(folder) || HasMarker(folder)) {
    return;
  }
  if (const std::string foreign = FirstForeignEntry(folder); !foreign.empty()) {
    throw RunEndingError("The temp folder " + folder + " holds files Kelvra did not put there (" + foreign +
                         "), and Kelvra would delete them. Move them elsewhere, or use another program folder.");
  }
  WriteMarker(folder);
}

// A stop between creating the folder and marking it leaves an empty folder, which the next check
// marks.
void MakeScratchFolder(const std::string& folder) {
  CheckScratchFolder(folder);
  if (!IsFolder(folder)) {
    CreateFolders(folder);  // raises where a file holds the name
    WriteMarker(folder);
  }
}

void ClearScratchFolder(const std::string& folder) {
  CheckScratchFolder(folder);
  if (!IsFolder(folder)) {
    return;
  }
  // The marker stays for the folder's life: a clear cut short by a crash leaves the folder ours.
  try {
    // RunEndingError passes through unchanged, and its handler must stay ahead of the broader
    // IoError one, which keeps only the message.
    ClearFolder(folder, kScratchMarkerName);
  } catch (const RunEndingError&) {
    throw;
  } catch (const IoError& e) {
    throw RunEndingError(e.what());  // every later archive would need the folder empty too
  }
  if (!HasMarker(folder)) {
    WriteMarker(folder);
  }
  if (const std::string left = FirstForeignEntry(folder); !left.empty()) {
    throw RunEndingError("Cannot empty the temp folder " + folder + ": " + left + " is left in it");
  }
}

// Climbs from `path` to the root and compares each level with `folder`. For /a/TEMP/x/y and
// /a/TEMP the third level matches. Levels that do not exist yet simply fail to match, so a file
// still to be created is judged by its existing parents.
bool LiesWithin(const std::string& path, const std::string& folder) {
#ifdef _WIN32
  std::error_code ec;
  for (fs::path p = fs::absolute(ToFsPath(path), ec); !p.empty(); p = p.parent_path()) {
    if (fs::equivalent(p, ToFsPath(folder), ec)) {
      return true;
    }
    if (p == p.parent_path()) {
      break;
    }
  }
  return false;
#else
  struct stat target {};
  if (::stat(folder.c_str(), &target) != 0) {
    return false;  // nothing lies within a folder that is not there
  }
  std::error_code ec;
  // Normalised first, since parent_path works on text alone: /a/TEMP/../x would otherwise pass
  // through /a/TEMP on the way up and wrongly match.
  for (fs::path p = fs::absolute(ToFsPath(path), ec).lexically_normal(); !p.empty(); p = p.parent_path()) {
    struct stat st {};
    // An inode number is unique only within its device, so both must agree.
    if (::stat(p.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
      return true;
    }
    // The root is its own parent, so `p` never becomes empty there and the loop needs this exit.
    if (p == p.parent_path()) {
      break;
    }
  }
  return false;
#endif
}

}  // namespace kelvra
