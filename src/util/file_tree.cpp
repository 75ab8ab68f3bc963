/*
 * Finds an entry in a folder tree by mask, and empties a folder tree. Both work through a listing
 * taken before its first entry is handled, never enter a link, and go down by recursion. Relative
 * folders are resolved against a CurrentFolder, which is a plain value: the search only reads it,
 * while ClearFolder sets it to the parent of the emptied folder.
 */
#include "util/file_tree.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"

namespace fs = std::filesystem;

namespace kelvra {

bool MaskMatches(const std::string& mask, const std::string& name) {
  if (mask == "*.*") {
    return true;
  }
  const auto star = mask.find('*');
  if (star == std::string::npos) {
    return name == mask;
  }
  const std::string tail = mask.substr(star + 1);
  // The text may stand anywhere in the name: "*.gb" matches "a.gb" and also "a.gbc". A lone "*"
  // leaves no text and matches nothing.
  return !tail.empty() && name.find(tail) != std::string::npos;
}

namespace {

struct Entry {
  std::string name;
  fs::file_type type;
};

// Collecting the entries first lets Clear delete them without disturbing a running iterator. An
// error ends the listing early, and what was read until then is returned.
std::vector<Entry> ListEntries(const std::string& folder) {
  std::vector<Entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(ToFsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // symlink_status does not follow links, so a link to a folder is typed as a link and not as a
    // directory.
    entries.push_back({FromFsPath(it->path().filename()), it->symlink_status(typeError).type()});
  }
  return entries;
}

// `shown` is the folder as the result names it; `absolute` is where it lies.
std::string Search(const std::string& mask, const std::string& shown, const std::string& absolute, SearchDepth depth,
                   const std::function<void()>& yield) {
  std::string found;
  for (const Entry& entry : ListEntries(absolute)) {
    if (entry.type == fs::file_type::symlink) {
      // never followed: the scratch folder must not lead anywhere else
    } else if (entry.type == fs::file_type::directory && depth == SearchDepth::WithSubfolders) {
      // The bare entry name is passed as `shown`, so each level adds its own prefix once: "x.gb"
      // in "sub" below "/t" comes back as "sub/x.gb" and leaves here as "/t/sub/x.gb".
      const std::string sub = Search(mask, entry.name, JoinPath(absolute, entry.name), depth, yield);
      // A folder that can no longer be opened after the descent ends the search with an error,
      // even when the subfolder had a match.
      if (!FolderCanBeOpened(absolute)) {
        throw IoError("Cannot enter folder " + absolute + " again");
      }
      if (sub != kNotFound) {
        found = JoinPath(shown, sub);
      }
    } else if (MaskMatches(mask, entry.name)) {
      found = mask.find('*') != std::string::npos ? JoinPath(shown, entry.name) : shown;
    }
    if (yield) {
      yield();
    }
    if (!found.empty()) {
      return found;
    }
  }
  return kNotFound;
}

void Clear(const std::string& absolute, const std::string& keep) {
  for (const Entry& entry : ListEntries(absolute)) {
    // Only a regular file is spared; a folder or a link of that name is removed.
    if (!keep.empty() && entry.name == keep && entry.type == fs::file_type::regular) {
      continue;
    }
    const std::string path = JoinPath(absolute, entry.name);
    if (entry.type == fs::file_type::symlink) {
      std::error_code ec;
      fs::remove(ToFsPath(path), ec);  // removes the link, never what it points at
      continue;
    }
    // Links were dealt with above, so this cannot change the mode of a file that one points at.
    if (IsReadOnly(path)) {
      ClearReadOnly(path);
    }
    if (entry.type == fs::file_type::directory) {
      // Unpacked with a mode of its own (a RAR entry keeps its stored one): the owner may
      // list and empty it again.
      std::error_code modeError;
      fs::permissions(ToFsPath(path), fs::perms::owner_all, fs::perm_options::add, modeError);
      // With an empty `keep`, a file of the spared name deeper down is deleted.
      Clear(path, {});
      std::error_code ec;
      if (!fs::remove(ToFsPath(path), ec)) {
        ThrowIoError("Cannot remove folder " + path, ec ? ec.value() : ENOTEMPTY);
      }
    } else if (entry.type == fs::file_type::regular) {
      std::error_code ec;
      // A failure raises nothing here. Inside a subfolder the remaining file makes the removal of
      // that folder fail, and that raises.
      if (!fs::remove(ToFsPath(path), ec)) {
        fs::remove(ToFsPath(path), ec);  // a second try, for a file a scanner held a moment
      }
    } else {
      std::error_code ec;
      fs::remove(ToFsPath(path), ec);  // pipes, sockets and the like
    }
  }
}

}  // namespace

CurrentFolder::CurrentFolder() {
  // With an error code passed, a failure leaves the path empty instead of raising.
  std::error_code ec;
  path_ = FromFsPath(fs::current_path(ec));
}

std::string CurrentFolder::Resolve(const std::string& path) const {
  return ToFsPath(path).is_absolute() ? path : JoinPath(path_, path);
}

std::string FindFileInTree(const std::string& mask, const std::string& folder, SearchDepth depth,
                           CurrentFolder& current, const std::function<void()>& yield) {
  const std::string shown = WithoutTrailingSeparator(folder);
  const std::string absolute = current.Resolve(shown);
  if (!FolderCanBeOpened(absolute)) {
    return kNotFound;
  }
  return Search(mask, shown, absolute, depth, yield);
}

std::string FindFileInTree(const std::string& mask, const std::string& folder, SearchDepth depth,
                           const std::function<void()>& yield) {
  CurrentFolder current;
  return FindFileInTree(mask, folder, depth, current, yield);
}

std::string FindFirstOf(std::initializer_list<const char*> masks, const std::string& folder,
                        const std::function<void()>& yield) {
  // Naming the span type selects the other overload; the list's array lives until the call
  // returns.
  return FindFirstOf(std::span<const char* const>(masks.begin(), masks.size()), folder, yield);
}

std::string FindFirstOf(std::span<const char* const> masks, const std::string& folder,
                        const std::function<void()>& yield) {
  for (const char* mask : masks) {
    // The whole tree is searched for one mask before the next is tried, so an early mask wins even
    // when its file lies deeper.
    std::string found = FindFileInTree(mask, folder, SearchDepth::WithSubfolders, yield);
    if (found != kNotFound) {
      return found;
    }
  }
  return kNotFound;
}

void ClearFolder(const std::string& folder, CurrentFolder& current, const std::string& keep) {
  // The trailing separator has to go first: the parent_path of "/t/work/" is "/t/work", that of
  // "/t/work" is "/t".
  const std::string absolute = current.Resolve(WithoutTrailingSeparator(folder));
  if (!FolderCanBeOpened(absolute)) {
    return;
  }
  Clear(absolute, keep);
  // Not reached when Clear raises, so `current` then keeps its value.
  current.Set(FromFsPath(ToFsPath(absolute).parent_path()));
}

void ClearFolder(const std::string& folder, const std::string& keep) {
  CurrentFolder current;
  ClearFolder(folder, current, keep);
}

}  // namespace kelvra
