#pragma once
// The rules every unpacked entry must pass before a byte of it is written: a usable name
// that stays inside the scratch folder, and a size the program handles and the disk holds.
// Each check returns the reason for refusing the entry, or the empty text when it passes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra {

// ROM sizes are signed 32-bit: an entry of 2 GiB or more is refused.
inline constexpr std::int64_t kMaxEntrySize = 0x7FFFFFFF;

// The part of a stored name after its last "/" or "\".
std::string BareEntryName(std::string_view stored);

// For entries unpacked under their bare name: refuses "", "." and "..".
std::string BareNameProblem(std::string_view bare);

// For a name we give an entry we write: besides BareNameProblem, refuses a separator, a leading
// dot (hidden, and never packed from the scratch folder), control characters and what Windows
// cannot extract (<>:"|?*, a trailing dot or space).
std::string PackedNameProblem(std::string_view name);

// For entries that keep their stored folders: splits the name into the folder names and
// the file name below the target. Refuses absolute names, drive letters, ".." and a name
// with no component left. "." and empty components are dropped.
std::string RelativeEntryPathProblem(std::string_view stored, std::vector<std::string>& components);

// What an archive says an entry is.
enum class EntryType { File, Folder, Link, Other };

// Where a reader puts what it unpacks.
enum class EntryLayout {
  BareNames,    // every file directly in the target under its bare name; no folders (zip)
  KeptFolders,  // below the target with the folders the archive stores (7z, RAR)
};

// The name and type verdict on one entry.
struct EntryCheck {
  std::string problem;                  // why the entry is refused; empty when it passes
  bool skip = false;                    // passes, but nothing is written for it
  std::vector<std::string> components;  // where it lands below the target: folders, then its name
};

// The check every reader runs on an entry's stored name and type before anything of it is
// written: links and anything but files and folders are refused, and the name must stay
// inside the target. With kept folders the name is judged before the type; with bare
// names, folders are skipped unseen, the type comes first, and a file lands under the
// part of its name after the last separator.
EntryCheck CheckEntry(std::string_view stored, EntryType type, EntryLayout layout);

// `size` < 0 means the archive does not say; that passes here and is limited while writing.
std::string EntrySizeProblem(std::int64_t size, std::optional<std::uint64_t> freeBytes);

// "entry "<name>" <problem>", for the error that refuses an entry.
std::string EntryProblem(std::string_view name, std::string_view problem);

}  // namespace kelvra
