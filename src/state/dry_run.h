#pragma once
// A run that changes nothing. The steps take every decision as in a real run; where they would
// change a file of the user's they tell this object instead, which prints one line per file:
// what would happen to it, or why it would be left as it is (the run's own last log line).

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kelvra {

class DryRun {
 public:
  explicit DryRun(std::function<void(const std::string& line)> print) : print_(std::move(print)) {}

  void BeginEntry(const std::string& name);
  // Prints the entry's line.
  void EndEntry();
  // What the step would do now ("would trim ..."); joined into the entry's line.
  void Would(const std::string& what);
  // Adds to the last thing the step would do (", deleting X").
  void Amend(const std::string& more);
  // Every status log line the run writes; the last one of an entry that would change nothing
  // says why.
  void Logged(const std::string& line) { lastLine_ = line; }

  // The folder as the run would have left it so far: a path renamed away is gone, a new one is there.
  void Added(const std::string& path);
  void Removed(const std::string& path);
  [[nodiscard]] bool Exists(const std::string& path) const;

 private:
  std::function<void(const std::string&)> print_;
  std::string entry_;
  std::vector<std::string> would_;
  std::string lastLine_;
  std::set<std::string> added_;
  std::set<std::string> removed_;
};

}  // namespace kelvra
