#pragma once
// The release database "NDSRELS.INI": one section per known release, named by the ROM's key.
// The whole file is held in memory; sections and keys are found by hash on their upper-cased
// names, and the last of equal names wins.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvra {

inline constexpr const char* kReleaseDatabaseFileName = "NDSRELS.INI";

// One held line of a section: an entry ("key=value", both stripped) or a line without "=".
struct ReleaseLine {
  std::string text;                        // as written back
  std::size_t equals = std::string::npos;  // position of the first "=", npos for a plain line
  [[nodiscard]] bool IsEntry() const { return equals != std::string::npos; }
  [[nodiscard]] std::string_view Key() const { return std::string_view(text).substr(0, equals); }
  [[nodiscard]] std::string_view Value() const { return std::string_view(text).substr(equals + 1); }
};

struct ReleaseSection {
  std::string name;
  std::vector<ReleaseLine> lines;
};

class ReleaseDatabase {
 public:
  ReleaseDatabase() = default;

  // Reads the text by the file's rules; `path` is where WriteBackReleaseDatabase writes.
  static ReleaseDatabase Parse(std::string_view text, std::string path = {});

  // A section of that name exists (the last of them) and holds at least one line.
  [[nodiscard]] bool HasRelease(std::string_view key) const;
  // The value of the last entry `name` in the last section `key`; empty when either is missing.
  [[nodiscard]] std::string ReadReleaseValue(std::string_view key, std::string_view name) const;

  [[nodiscard]] const std::vector<ReleaseSection>& Sections() const { return sections_; }
  [[nodiscard]] const std::string& Path() const { return path_; }
  [[nodiscard]] bool Empty() const { return sections_.empty(); }

 private:
  struct EntryRef {
    std::uint32_t section;
    std::string upperKey;
    bool operator==(const EntryRef&) const = default;
  };
  struct EntryRefHash {
    std::size_t operator()(const EntryRef& ref) const noexcept;
  };

  void AddSection(std::string_view name);
  void AddLine(std::string_view line);
  // Index of the last section of that name, or -1.
  [[nodiscard]] std::int64_t FindSection(std::string_view key) const;

  std::vector<ReleaseSection> sections_;
  std::unordered_map<std::string, std::uint32_t> sectionIndex_;
  std::unordered_map<EntryRef, std::uint32_t, EntryRefHash> entryIndex_;
  std::string path_;
};

// A missing file gives an empty database; a file that exists but cannot be read raises IoError.
ReleaseDatabase LoadReleaseDatabase(const std::string& path);

// The database in normal form: each section as "[name]", its held lines, one empty line;
// every line ends in CR LF.
std::string ReleaseDatabaseText(const ReleaseDatabase& database);

// Rewrites the file the database was loaded from, in normal form, through a temporary file
// renamed over it. Raises IoError on failure; the old file then stays as it was.
void WriteBackReleaseDatabase(const ReleaseDatabase& database);

}  // namespace kelvra
