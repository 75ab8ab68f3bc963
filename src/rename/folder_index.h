#pragma once
// The names of the source folder as the run found them, plus every name the run has given a
// file there since. Looking a name up costs no system call, which matters when a run renames
// thousands of ROMs and asks for each whether its new name and its save file are there.
// A name that appeared from elsewhere during the run is missed: the run then takes it as
// absent, and the rename that follows is refused (never replaced), so nothing is lost.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvra {

class FolderIndex {
 public:
  // Whether a file of this name may be in its folder; when true, ask the file system.
  // Names match as the platform's file system matches them.
  bool MayHold(const std::string& path);
  // The path of the file whose name equals `path`'s without regard to case (its own name
  // first), or nullopt when the folder has none: how a ROM's ".SAV" file is found.
  std::optional<std::string> FindIgnoringCase(const std::string& path);
  // The run gave a file this path.
  void Added(const std::string& path);

 private:
  std::vector<std::string>* Bucket(const std::string& path);

  std::string folder_;
  bool built_ = false;
  std::unordered_map<std::string, std::vector<std::string>> namesByUpper_;  // listing order
};

}  // namespace kelvra
