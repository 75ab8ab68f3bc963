/*
 * Tries the exact path first, then a listing of its folder keyed by upper-case file name. One
 * folder is held at a time: Resolve lists again when asked about another, and Renamed patches the
 * listing or drops it.
 */
#include "rename/save_file_index.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/fs_rules.h"
#include "util/path_names.h"
#include "util/text_utils.h"

namespace fs = std::filesystem;

namespace kelvra {

void SaveFileIndex::Build(const std::string& folder) {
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

std::string SaveFileIndex::Resolve(const std::string& path) {
  if (PathExists(path)) {
    return path;
  }
  const std::string folder = FolderOf(path);
  if (!built_ || folder != folder_) {
    Build(folder);
  }
  const auto found = namesByUpper_.find(UpperText(FileNameOf(path)));
  if (found == namesByUpper_.end()) {
    return path;
  }
  // Names that differ only in case share a key; the first in listing order that is still on disk
  // wins.
  for (const std::string& name : found->second) {
    std::string candidate = JoinPath(folder, name);
    if (PathExists(candidate)) {
      return candidate;
    }
  }
  return path;
}

void SaveFileIndex::Renamed(const std::string& from, const std::string& to) {
  if (!built_ || FolderOf(from) != folder_ || FolderOf(to) != folder_) {
    built_ = false;  // listed afresh when next needed
    return;
  }
  const std::string fromName = FileNameOf(from);
  auto& names = namesByUpper_[UpperText(fromName)];
  // Only the exact spelling goes, before the new name is added, so a case-only rename such as
  // a.sav to A.SAV leaves one name under the shared key.
  names.erase(std::remove(names.begin(), names.end(), fromName), names.end());
  namesByUpper_[UpperText(FileNameOf(to))].push_back(FileNameOf(to));
}

}  // namespace kelvra
