/*
 * Finds leaks by comparing two snapshots. The constructor records the open descriptors and the
 * sorted names in each folder; Leaks takes the same listings again and turns each difference into
 * a line of text. It changes nothing in the probe, so it can be called repeatedly against the same
 * starting point.
 */
#include "support/ownership_probe.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace kelvra::test {

std::map<int, std::string> OpenDescriptors() {
  std::map<int, std::string> open;
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) {
    return open;
  }
  const int own = ::dirfd(listing);  // the listing's own descriptor is no finding
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    const int fd = std::stoi(name);
    if (fd == own) {
      continue;
    }
    std::array<char, 4096> target{};
    // readlink does not terminate the text, so its length comes from `n`; a failed call is
    // recorded as "?".
    const ssize_t n = ::readlink(("/proc/self/fd/" + name).c_str(), target.data(), target.size() - 1);
    open[fd] = n > 0 ? std::string(target.data(), static_cast<std::size_t>(n)) : std::string("?");
  }
  ::closedir(listing);
  return open;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code nothing is thrown: a folder that cannot be opened gives no names, and an
  // error on the way ends the listing.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // set_difference in Leaks needs both lists sorted, and the directory's own order is arbitrary.
  std::sort(names.begin(), names.end());
  return names;
}

OwnershipProbe::OwnershipProbe(std::vector<std::string> folders)
    : descriptors_(OpenDescriptors()), folders_(std::move(folders)) {
  for (const std::string& folder : folders_) {
    names_.push_back(FolderNames(folder));
  }
}

std::vector<std::string> OwnershipProbe::Leaks() const {
  std::vector<std::string> leaks;
  const std::map<int, std::string> now = OpenDescriptors();
  for (const auto& [fd, target] : now) {
    const auto before = descriptors_.find(fd);
    // A number that was closed and used again counts too: if 5 was one file and is now another, it
    // is reported here with its new target.
    if (before == descriptors_.end() || before->second != target) {
      leaks.push_back("descriptor " + std::to_string(fd) + " left open: " + target);
    }
  }
  for (const auto& [fd, target] : descriptors_) {
    // Only numbers that are gone altogether, so a reused one is not reported twice.
    if (now.find(fd) == now.end()) {
      leaks.push_back("descriptor " + std::to_string(fd) + " closed that was not ours: " + target);
    }
  }
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    // names_[i] is the earlier listing of folders_[i]; the two vectors keep the same order.
    const std::vector<std::string> names = FolderNames(folders_[i]);
    std::vector<std::string> appeared;
    std::vector<std::string> went;
    std::set_difference(names.begin(), names.end(), names_[i].begin(), names_[i].end(), std::back_inserter(appeared));
    std::set_difference(names_[i].begin(), names_[i].end(), names.begin(), names.end(), std::back_inserter(went));
    for (const std::string& name : appeared) {
      leaks.push_back("left in " + folders_[i] + ": " + name);
    }
    for (const std::string& name : went) {
      leaks.push_back("gone from " + folders_[i] + ": " + name);
    }
  }
  return leaks;
}

}  // namespace kelvra::test
