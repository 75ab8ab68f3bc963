/*
 * Gathers what one entry's steps would do and prints it as a single line, while a record of
 * planned additions and removals, laid over the real disk, carries on from entry to entry.
 */
#include "state/dry_run.h"

#include "util/disk_files.h"

namespace kelvra {

void DryRun::BeginEntry(const std::string& name) {
  entry_ = name;
  would_.clear();
  lastLine_.clear();
}

void DryRun::EndEntry() {
  if (would_.empty()) {
    print_("would leave " + entry_ + " as it is" + (lastLine_.empty() ? std::string() : ": " + lastLine_));
    return;
  }
  std::string line;
  for (const std::string& what : would_) {
    line += (line.empty() ? "" : "; ") + what;
  }
  print_(line);
}

void DryRun::Would(const std::string& what) {
  would_.push_back(what);
}

void DryRun::Amend(const std::string& more) {
  if (!would_.empty()) {
    would_.back() += more;
  }
}

void DryRun::Added(const std::string& path) {
  // A path sits in at most one of the two sets, so the latest change decides what Exists answers.
  removed_.erase(path);
  added_.insert(path);
}

void DryRun::Removed(const std::string& path) {
  added_.erase(path);
  removed_.insert(path);
}

bool DryRun::Exists(const std::string& path) const {
  if (added_.contains(path)) {
    return true;
  }
  return !removed_.contains(path) && DiskFileExists(path);
}

}  // namespace kelvra
