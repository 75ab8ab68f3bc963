#pragma once
// Searching and emptying a folder tree. The process's current folder is never changed:
// CurrentFolder models where the product's search and clearing would leave it, and
// relative folder arguments are taken from it.

#include <functional>
#include <initializer_list>
#include <span>
#include <string>

namespace kelvra {

inline constexpr const char* kNotFound = "NOT FOUND";

class CurrentFolder {
 public:
  CurrentFolder();  // the process's current folder
  explicit CurrentFolder(std::string path) : path_(std::move(path)) {}
  [[nodiscard]] const std::string& Path() const { return path_; }
  void Set(std::string path) { path_ = std::move(path); }
  // `path` when absolute, else `path` below the current folder.
  [[nodiscard]] std::string Resolve(const std::string& path) const;

 private:
  std::string path_;
};

// Whether a search looks into the subfolders too (and then never matches a folder itself).
enum class SearchDepth { FolderOnly, WithSubfolders };

// The first entry the mask matches, as a path built from `folder`, or "NOT FOUND".
// "*.*" matches every entry; a mask with "*" matches names that contain, case-sensitively,
// the text after its first "*"; any other mask matches one name exactly and yields the folder
// that holds it. Links are neither followed nor matched. `yield` runs after each entry.
std::string FindFileInTree(const std::string& mask, const std::string& folder, SearchDepth depth,
                           CurrentFolder& current, const std::function<void()>& yield = {});
std::string FindFileInTree(const std::string& mask, const std::string& folder, SearchDepth depth,
                           const std::function<void()>& yield = {});

// Whether the mask, as the search above reads it, matches the file name `name`.
bool MaskMatches(const std::string& mask, const std::string& name);

// The first file the masks find, tried in order; "NOT FOUND" when none does.
std::string FindFirstOf(std::span<const char* const> masks, const std::string& folder,
                        const std::function<void()>& yield = {});
std::string FindFirstOf(std::initializer_list<const char*> masks, const std::string& folder,
                        const std::function<void()>& yield = {});

// Deletes everything inside `folder`, never following a link; the folder itself stays.
// Files go whatever their mode, folders are opened to their owner first; a subfolder that
// still cannot be removed raises IoError.
// Afterwards the current folder is the parent of `folder` (unchanged when it cannot be opened).
// A regular file named `keep` directly in `folder` stays (the scratch folder's marker).
void ClearFolder(const std::string& folder, CurrentFolder& current, const std::string& keep = {});
void ClearFolder(const std::string& folder, const std::string& keep = {});

}  // namespace kelvra
