#include "archive/archive_entry_checks.h"

namespace kelvra {

namespace {

bool IsEntrySeparator(char c) {
  return c == '/' || c == '\\';
}

bool HasDrivePrefix(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

std::string NameProblem(std::string_view component) {
#ifdef _WIN32
  // A colon names another drive or a stream of the file.
  if (component.find(':') != std::string_view::npos) {
    return "has a name the file system cannot hold";
  }
#else
  (void)component;
#endif
  return {};
}

}  // namespace

std::string BareEntryName(std::string_view stored) {
  std::size_t start = stored.size();
  while (start > 0 && !IsEntrySeparator(stored[start - 1])) {
    --start;
  }
  return std::string(stored.substr(start));
}

std::string BareNameProblem(std::string_view bare) {
  if (bare.empty() || bare == "." || bare == "..") {
    return "has no usable file name";
  }
  if (HasDrivePrefix(bare)) {
    return "has an absolute path";
  }
  return NameProblem(bare);
}

std::string RelativeEntryPathProblem(std::string_view stored, std::vector<std::string>& components) {
  components.clear();
  if (stored.empty()) {
    return "has no usable file name";
  }
  if (IsEntrySeparator(stored.front()) || HasDrivePrefix(stored)) {
    return "has an absolute path";
  }
  std::size_t start = 0;
  while (start <= stored.size()) {
    std::size_t end = start;
    while (end < stored.size() && !IsEntrySeparator(stored[end])) {
      ++end;
    }
    const std::string_view part = stored.substr(start, end - start);
    if (part == "..") {
      return "leads outside the scratch folder";
    }
    if (!part.empty() && part != ".") {
      if (std::string problem = NameProblem(part); !problem.empty()) {
        return problem;
      }
      components.emplace_back(part);
    }
    start = end + 1;
  }
  if (components.empty()) {
    return "has no usable file name";
  }
  return {};
}

std::string EntrySizeProblem(std::int64_t size, std::optional<std::uint64_t> freeBytes) {
  if (size > kMaxEntrySize) {
    return "claims " + std::to_string(size) + " bytes; entries of 2 GiB or more are not handled";
  }
  if (size > 0 && freeBytes && static_cast<std::uint64_t>(size) > *freeBytes) {
    return "needs " + std::to_string(size) + " bytes, but only " + std::to_string(*freeBytes) +
           " are free for the scratch folder";
  }
  return {};
}

std::string EntryProblem(std::string_view name, std::string_view problem) {
  return "entry \"" + std::string(name) + "\" " + std::string(problem);
}

}  // namespace kelvra
