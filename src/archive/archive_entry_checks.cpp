/*
 * Decides whether a stored archive entry name may be unpacked and which path parts it becomes.
 * CheckEntry picks one of two routes by layout: the bare last component, or the full relative path
 * split into components. Problems travel as sentence endings, an empty string meaning none, and
 * EntryProblem puts the entry's name in front.
 */
#include "archive/archive_entry_checks.h"

#include <utility>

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

std::string TypeProblem(EntryType type) {
  switch (type) {
    case EntryType::Link:
      return "is a link; links are not unpacked";
    case EntryType::Other:
      return "is not an ordinary file";
    case EntryType::File:
    case EntryType::Folder:
      break;
  }
  return {};
}

}  // namespace

std::string BareEntryName(std::string_view stored) {
  // Scans back to the last separator of either kind: "a\b/c.nds" gives "c.nds", and "a/" gives an
  // empty name, which BareNameProblem refuses.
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
  // Only separators end a component, so "C:x.nds" arrives here whole and is refused for its drive
  // prefix.
  if (HasDrivePrefix(bare)) {
    return "has an absolute path";
  }
  return NameProblem(bare);
}

std::string PackedNameProblem(std::string_view name) {
  if (std::string problem = BareNameProblem(name); !problem.empty()) {
    return problem;
  }
  if (name.front() == '.') {
    return "starts with a dot";
  }
  if (name.back() == '.' || name.back() == ' ') {
    return "ends with a dot or a space";
  }
  for (const char c : name) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from turning negative where char is
    // signed and counting as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\<>:\"|?*").find(c) != std::string_view::npos) {
      return "holds a character other systems cannot unpack";
    }
  }
  return {};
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
  // Empty and "." parts are dropped: "a//./b" gives "a" and "b". After a trailing separator start
  // equals the size, and the last part is empty.
  while (start <= stored.size()) {
    std::size_t end = start;
    while (end < stored.size() && !IsEntrySeparator(stored[end])) {
      ++end;
    }
    const std::string_view part = stored.substr(start, end - start);
    // Refused wherever it stands, so "a/../b" fails although it would end up inside.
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

EntryCheck CheckEntry(std::string_view stored, EntryType type, EntryLayout layout) {
  EntryCheck check;
  if (layout == EntryLayout::KeptFolders) {
    check.problem = RelativeEntryPathProblem(stored, check.components);
    if (check.problem.empty()) {
      check.problem = TypeProblem(type);
    }
  } else if (type == EntryType::Folder) {
    check.skip = true;  // bare names never need a folder, so its name does not matter
  } else {
    check.problem = TypeProblem(type);
    if (check.problem.empty()) {
      std::string bare = BareEntryName(stored);
      check.problem = BareNameProblem(bare);
      check.components.push_back(std::move(bare));
    }
  }
  // Either route may have left components behind next to a problem; clearing them keeps a refused
  // entry from yielding a path.
  if (!check.problem.empty()) {
    check.components.clear();
  }
  return check;
}

std::string EntrySizeProblem(std::int64_t size, std::optional<std::uint64_t> freeBytes) {
  if (size > kMaxEntrySize) {
    return "claims " + std::to_string(size) + " bytes; entries of 2 GiB or more are not handled";
  }
  // Zero or negative sizes and an unknown free space pass. Testing for a positive size first also
  // keeps the cast from changing the value; with 100 bytes free, 100 fits and 101 is refused.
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
