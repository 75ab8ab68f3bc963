/*
 * Parses text of bracketed sections and key=value lines into one buffer, with tables of offsets
 * into it, and looks up values by section and key without regard to ASCII case. Parse fills the
 * tables and then builds the indexes that FindSection and FindEntry probe. Section names are
 * hashed in one table; the keys of long sections share a second one, while short sections are
 * scanned. Both ways the last of equal names wins. Writing back produces the text anew from the
 * tables.
 */
#include "state/release_database.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "util/file_replace.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/text_utils.h"

namespace kelvra {

namespace {

// Sections with at most this many lines are searched from their end rather than hashed:
// real releases hold four or five.
constexpr std::size_t kScanLimit = 16;
// Slots hold index + 1 in 32 bits, with 0 for an empty slot; this limit keeps that sum from
// wrapping round to 0.
constexpr std::size_t kMaxCount = std::numeric_limits<std::uint32_t>::max() - 1;

// Blanks and control characters: every byte up to and including the space.
std::string_view Strip(std::string_view text) {
  return StripBlanks(text);
}

// The next line of `text` from `pos` on, ending at CR LF, LF or CR; `pos` moves past its end.
std::string_view NextLine(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  std::size_t end = start;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
    ++end;
  }
  pos = end;
  if (pos < text.size()) {
    // CR LF is passed as one line end. LF followed by CR counts as two, and the empty line between
    // them is skipped by Parse.
    pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
  }
  return text.substr(start, end - start);
}

// Names compare without regard to case; only 'a'..'z' have another case, as in UpperText.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) {
      return false;
    }
  }
  return true;
}

std::uint64_t NameHash(std::string_view name, std::uint64_t seed = 0) {
  // Works on upper-case letters, so names that SameName calls equal hash alike. The seed spreads
  // the same key of different sections over the shared table; building and searching must use the
  // same one. The last step mixes high bits into the low ones that choose the slot.
  std::uint64_t hash = 0xCBF29CE484222325ULL ^ (seed * 0x9E3779B97F4A7C15ULL);
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(Upper(c))) * 0x100000001B3ULL;
  }
  return hash ^ (hash >> 29U);
}

// A table of twice the entries, rounded up to a power of two.
std::size_t TableSize(std::size_t count) {
  // A count of 4 gives 8 slots and 5 gives 16. At most half are filled, so a probe meets an empty
  // slot and ends, and the power of two lets a mask replace the remainder.
  std::size_t size = 8;
  while (size < count * 2) {
    size *= 2;
  }
  return size;
}

}  // namespace

std::string_view ReleaseDatabase::NameOf(std::size_t section) const {
  return Text(sections_[section].nameOffset, sections_[section].nameLength);
}

// Valid for lines with an equals sign only: without one, `equals` is npos and not a length.
std::string_view ReleaseDatabase::KeyOf(std::size_t line) const {
  const Line& held = lines_[line];
  return Text(held.offset, held.equals);
}

ReleaseDatabase ReleaseDatabase::Parse(std::string_view text, std::string path) {
  ReleaseDatabase db;
  db.path_ = std::move(path);
  // The text ends at its first NUL byte; what follows is dropped.
  if (const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size()); nul != nullptr) {
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
  }
  db.text_.reserve(text.size());  // what is held is never longer than what was read
  db.lines_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view line = Strip(NextLine(text, pos));
    if (line.empty() || line.front() == ';') {
      continue;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      if (db.sections_.size() >= kMaxCount) {
        continue;  // beyond any real database; later lines join the last section
      }
      const std::string_view name = Strip(line.substr(1, line.size() - 2));
      // Records the offset before the name is appended, and the next line's index as the first
      // line. Later lines join the last section, so a section's lines lie side by side.
      db.sections_.push_back({db.text_.size(), name.size(), db.lines_.size(), 0});
      db.text_.append(name);
      continue;
    }
    if (db.sections_.empty() || db.lines_.size() >= kMaxCount) {
      continue;
    }
    const std::size_t offset = db.text_.size();
    // The first equals sign divides the line: "Title = A = B" is held as "Title=A = B" with length
    // 11 and equals 5.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      // Kept although no lookup can find it: it counts as content for HasRelease and is written
      // back.
      db.text_.append(line);
      db.lines_.push_back({offset, line.size(), std::string_view::npos});
    } else {
      const std::string_view key = Strip(line.substr(0, equals));
      const std::string_view value = Strip(line.substr(equals + 1));
      db.text_.append(key).append("=").append(value);
      db.lines_.push_back({offset, key.size() + 1 + value.size(), key.size()});
    }
    ++db.sections_.back().lineCount;
  }
  db.BuildIndexes();
  return db;
}

void ReleaseDatabase::BuildIndexes() {
  BuildSectionIndex();
  BuildEntryIndex();
}

void ReleaseDatabase::BuildSectionIndex() {
  sectionSlots_.assign(TableSize(sections_.size()), Slot{0, 0});
  const std::size_t sectionMask = sectionSlots_.size() - 1;
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    const std::string_view name = NameOf(i);
    const std::uint64_t hash = NameHash(name);
    const auto tag = static_cast<std::uint32_t>(hash >> 32U);
    for (std::size_t slot = hash & sectionMask;; slot = (slot + 1) & sectionMask) {
      Slot& held = sectionSlots_[slot];
      // The tag, the upper half of the hash, rules out most other names before the text is
      // compared. A repeated name takes over the slot; the earlier section stays in the list but
      // lookups no longer reach it.
      if (held.index == 0 || (held.tag == tag && SameName(NameOf(held.index - 1), name))) {
        held = {static_cast<std::uint32_t>(i + 1), tag};  // the last of equal names wins
        break;
      }
    }
  }
}

// Only sections too long to scan get their keys hashed.
void ReleaseDatabase::BuildEntryIndex() {
  // Lines without an equals sign are counted too, which at worst makes the table roomier than
  // needed.
  std::size_t indexed = 0;
  for (const StoredSection& section : sections_) {
    indexed += section.lineCount > kScanLimit ? section.lineCount : 0;
  }
  entrySlots_.assign(indexed == 0 ? 0 : TableSize(indexed), Slot{0, 0});
  const std::size_t entryMask = entrySlots_.empty() ? 0 : entrySlots_.size() - 1;
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    const StoredSection& section = sections_[s];
    if (section.lineCount <= kScanLimit) {
      continue;
    }
    for (std::size_t line = section.firstLine; line < section.firstLine + section.lineCount; ++line) {
      if (lines_[line].equals == std::string_view::npos) {
        continue;
      }
      const std::string_view key = KeyOf(line);
      const std::uint64_t hash = NameHash(key, s + 1);
      const auto tag = static_cast<std::uint32_t>(hash >> 32U);
      for (std::size_t slot = hash & entryMask;; slot = (slot + 1) & entryMask) {
        Slot& held = entrySlots_[slot];
        // Lines of earlier sections lie before this one's first line.
        if (held.index == 0 ||
            (held.tag == tag && held.index - 1 >= section.firstLine && SameName(KeyOf(held.index - 1), key))) {
          held = {static_cast<std::uint32_t>(line + 1), tag};
          break;
        }
      }
    }
  }
}

std::size_t ReleaseDatabase::FindSection(std::string_view key) const {
  if (sections_.empty()) {
    return std::string_view::npos;
  }
  const std::uint64_t hash = NameHash(key);
  const auto tag = static_cast<std::uint32_t>(hash >> 32U);
  const std::size_t mask = sectionSlots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot held = sectionSlots_[slot];
    // Slots are not emptied once filled, so a gap in the probe sequence proves the name is absent.
    if (held.index == 0) {
      return std::string_view::npos;
    }
    if (held.tag == tag && SameName(NameOf(held.index - 1), key)) {
      return held.index - 1;
    }
  }
}

std::size_t ReleaseDatabase::FindEntry(std::size_t section, std::string_view name) const {
  const StoredSection& s = sections_[section];
  if (s.lineCount <= kScanLimit) {
    for (std::size_t line = s.firstLine + s.lineCount; line-- > s.firstLine;) {
      if (lines_[line].equals != std::string_view::npos && SameName(KeyOf(line), name)) {
        return line;
      }
    }
    return std::string_view::npos;
  }
  const std::uint64_t hash = NameHash(name, section + 1);
  const auto tag = static_cast<std::uint32_t>(hash >> 32U);
  const std::size_t mask = entrySlots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot held = entrySlots_[slot];
    if (held.index == 0) {
      return std::string_view::npos;
    }
    const std::size_t line = held.index - 1;
    // Checks both ends of the section, since the finished table also holds keys of later sections,
    // which were not yet there while this one was being indexed.
    if (held.tag == tag && line >= s.firstLine && line < s.firstLine + s.lineCount && SameName(KeyOf(line), name)) {
      return line;
    }
  }
}

// A section without lines counts as absent, even when an earlier section of the same name has
// some.
bool ReleaseDatabase::HasRelease(std::string_view key) const {
  const std::size_t section = FindSection(key);
  return section != std::string_view::npos && sections_[section].lineCount > 0;
}

// An absent section, an absent key and an empty value all give an empty string.
std::string ReleaseDatabase::ReadReleaseValue(std::string_view key, std::string_view name) const {
  const std::size_t section = FindSection(key);
  if (section == std::string_view::npos) {
    return {};
  }
  const std::size_t line = FindEntry(section, name);
  if (line == std::string_view::npos) {
    return {};
  }
  const Line& held = lines_[line];
  return std::string(Text(held.offset + held.equals + 1, held.length - held.equals - 1));
}

ReleaseSection ReleaseDatabase::Section(std::size_t index) const {
  const StoredSection& s = sections_.at(index);
  ReleaseSection section{NameOf(index), {}};
  section.lines.reserve(s.lineCount);
  for (std::size_t line = s.firstLine; line < s.firstLine + s.lineCount; ++line) {
    section.lines.push_back({Text(lines_[line].offset, lines_[line].length), lines_[line].equals});
  }
  return section;
}

ReleaseDatabase LoadReleaseDatabase(const std::string& path) {
  if (!PathExists(path)) {
    // A missing file gives an empty database that still knows its path, so it can be written back
    // later.
    return ReleaseDatabase::Parse({}, path);
  }
  return ReleaseDatabase::Parse(ReadWholeFile(path), path);
}

// Comments, blank lines and lines before the first section were dropped by Parse and do not
// return. "[a]", "k = v" comes out as "[a]", "k=v" and a blank line, each ending in CR LF;
// repeated sections and keys keep their order.
std::string ReleaseDatabaseText(const ReleaseDatabase& database) {
  std::string text;
  for (std::size_t i = 0; i < database.SectionCount(); ++i) {
    const ReleaseSection section = database.Section(i);
    text.append("[").append(section.name).append("]\r\n");
    for (const ReleaseLine& line : section.lines) {
      text.append(line.text).append("\r\n");
    }
    text.append("\r\n");
  }
  return text;
}

void WriteBackReleaseDatabase(const ReleaseDatabase& database) {
  if (database.Path().empty()) {
    throw IoError("Cannot write the release database: it was not loaded from a file");
  }
  WriteFileReplacing(database.Path(), ReleaseDatabaseText(database));
}

}  // namespace kelvra
