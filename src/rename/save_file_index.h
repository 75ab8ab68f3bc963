#pragma once
// Finding a ROM's save file without regard to letter case, as the product's file system
// does, without listing the source folder once per ROM: the folder is listed once per run
// and the run reports the renames it makes.

#include <string>
#include <unordered_map>
#include <vector>

namespace kelvra {

class SaveFileIndex {
 public:
  // `path` when something of that name exists; else a file of its folder whose name equals
  // its name without regard to case; else `path`.
  std::string Resolve(const std::string& path);
  // A file of the indexed folder was renamed (within it).
  void Renamed(const std::string& from, const std::string& to);

 private:
  void Build(const std::string& folder);

  std::string folder_;
  bool built_ = false;
  std::unordered_map<std::string, std::vector<std::string>> namesByUpper_;  // listing order
};

}  // namespace kelvra
