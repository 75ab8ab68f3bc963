#pragma once
// The release database "NDSRELS.INI": one section per known release, named by the ROM's key.
// The whole file is held in memory; sections and keys are found by hash on their names
// without regard to case, and the last of equal names wins.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra {

inline constexpr const char* kReleaseDatabaseFileName = "NDSRELS.INI";

// One held line of a section: an entry ("key=value", both stripped) or a line without "=".
// A view into the database that holds it.
struct ReleaseLine {
  std::string_view text;
  std::size_t equals = std::string_view::npos;  // position of the first "=", npos for a plain line
  [[nodiscard]] bool IsEntry() const { return equals != std::string_view::npos; }
  [[nodiscard]] std::string_view Key() const { return text.substr(0, equals); }
  [[nodiscard]] std::string_view Value() const { return IsEntry() ? text.substr(equals + 1) : std::string_view(); }
};

struct ReleaseSection {
  std::string_view name;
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

  // The sections in file order, repeated names included; views valid while this database
  // lives and is not assigned to.
  [[nodiscard]] std::size_t SectionCount() const { return sections_.size(); }
  [[nodiscard]] ReleaseSection Section(std::size_t index) const;

  [[nodiscard]] const std::string& Path() const { return path_; }
  [[nodiscard]] bool Empty() const { return sections_.empty(); }

 private:
  // Offsets into text_: moving or copying the database never invalidates them.
  struct Line {
    std::size_t offset;
    std::size_t length;
    std::size_t equals;  // npos for a plain line
  };
  struct StoredSection {
    std::size_t nameOffset;
    std::size_t nameLength;
    std::size_t firstLine;
    std::size_t lineCount;
  };

  [[nodiscard]] std::string_view Text(std::size_t offset, std::size_t length) const {
    return std::string_view(text_).substr(offset, length);
  }
  [[nodiscard]] std::string_view NameOf(std::size_t section) const;
  [[nodiscard]] std::string_view KeyOf(std::size_t line) const;
  // The last section of that name, or npos.
  [[nodiscard]] std::size_t FindSection(std::string_view key) const;
  // The last entry of that key in the section, or npos.
  [[nodiscard]] std::size_t FindEntry(std::size_t section, std::string_view name) const;

  void BuildIndexes();
  void BuildSectionIndex();
  void BuildEntryIndex();

  std::string text_;  // section names and held lines, one after another
  std::vector<Line> lines_;
  std::vector<StoredSection> sections_;
  // Open addressing. A slot holds index + 1 (0: empty) and the upper half of the name's hash,
  // so most probes for another name end without touching the text. Sections by name; entries
  // of large sections by (section, key); a small section is scanned from its end instead.
  struct Slot {
    std::uint32_t index;
    std::uint32_t tag;
  };
  std::vector<Slot> sectionSlots_;
  std::vector<Slot> entrySlots_;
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
