/*
 * Tells whether a folder holds a name, exactly or in another letter case, from a listing kept for
 * one folder at a time. Both questions go through Bucket, which lists anew when the folder
 * changes; Added enters new files without another listing.
 */
#include "rename/folder_index.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/path_names.h"
#include "util/text_utils.h"

namespace fs = std::filesystem;

namespace kelvra {

// The returned pointer holds only until a path in another folder is asked about, as that clears
// the map.
std::vector<std::string>* FolderIndex::Bucket(const std::string& path) {
  const std::string folder = FolderOf(path);
  // An empty folder name means the current directory, so built_ is needed to tell it from having
  // no listing yet.
  if (!built_ || folder != folder_) {
    folder_ = folder;
    built_ = true;
    namesByUpper_.clear();
    std::error_code ec;
    for (fs::directory_iterator it(ToFsPath(folder.empty() ? "." : folder), ec), end; !ec && it != end;
         it.increment(ec)) {
      std::string name = FromFsPath(it->path().filename());
      namesByUpper_[UpperText(name)].push_back(std::move(name));
    }
  }
  const auto found = namesByUpper_.find(UpperText(FileNameOf(path)));
  return found == namesByUpper_.end() ? nullptr : &found->second;
}

bool FolderIndex::MayHold(const std::string& path) {
  const std::vector<std::string>* names = Bucket(path);
  if (names == nullptr) {
    return false;
  }
#ifdef _WIN32
  return true;  // the file system ignores letter case
#else
  return std::find(names->begin(), names->end(), FileNameOf(path)) != names->end();
#endif
}

std::optional<std::string> FolderIndex::FindIgnoringCase(const std::string& path) {
  const std::vector<std::string>* names = Bucket(path);
  if (names == nullptr || names->empty()) {
    return std::nullopt;
  }
  const std::string own = FileNameOf(path);
  if (std::find(names->begin(), names->end(), own) != names->end()) {
    return path;
  }
  // With only Game.nds on disk, asking for GAME.nds gives Game.nds; among several such names the
  // first one listed wins.
  return JoinPath(FolderOf(path), names->front());
}

void FolderIndex::Added(const std::string& path) {
  if (!built_ || FolderOf(path) != folder_) {
    return;  // listed afresh when that folder is first asked about
  }
  std::vector<std::string>& names = namesByUpper_[UpperText(FileNameOf(path))];
  const std::string name = FileNameOf(path);
  // A file written over an existing one is already listed and must not appear twice.
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    names.push_back(name);
  }
}

}  // namespace kelvra
