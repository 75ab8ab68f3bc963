/*
 * Turns INI text into sections held in file order and answers lookups through two hash indexes.
 * Parse strips each line and hands a bracketed one to AddSection and others to AddLine, which
 * fills the section added last. The indexes hold positions in the vectors, not pointers, so they
 * stay valid as the vectors grow, but removing or reordering held lines would break them. Comment
 * lines are not held, so the text written back lacks them.
 */
#include "rename/release_database.h"

#include <cstring>
#include <limits>

#include "util/file_replace.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/text_utils.h"

namespace kelvra {

namespace {

// Blanks and control characters: every byte up to and including the space.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

std::string_view Strip(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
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
    pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
  }
  return text.substr(start, end - start);
}

}  // namespace

std::size_t ReleaseDatabase::EntryRefHash::operator()(const EntryRef& ref) const noexcept {
  // Sections can share key names, so the section number takes part in the hash; multiplying
  // spreads small numbers over the high bits before the XOR.
  return std::hash<std::string>{}(ref.upperKey) ^ (std::hash<std::uint32_t>{}(ref.section) * 0x9E3779B97F4A7C15ULL);
}

void ReleaseDatabase::AddSection(std::string_view name) {
  if (sections_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return;  // beyond any real database; later lines join the last section
  }
  const auto index = static_cast<std::uint32_t>(sections_.size());
  sections_.push_back({std::string(name), {}});
  // A repeated name now leads to the new section; the earlier one stays in sections_ and is still
  // written back.
  sectionIndex_.insert_or_assign(UpperText(name), index);
}

void ReleaseDatabase::AddLine(std::string_view line) {
  // Needs a section to exist, as size() - 1 would wrap on none; Parse sees to that.
  const auto section = static_cast<std::uint32_t>(sections_.size() - 1);
  std::vector<ReleaseLine>& lines = sections_.back().lines;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    // A plain line makes HasRelease true for its section, but gets no index entry, so
    // ReadReleaseValue cannot find it.
    lines.push_back({std::string(line), std::string::npos});
    return;
  }
  // Only the first "=" splits: "Name = A = B" is held as "Name=A = B" with equals at 4, and its
  // value is "A = B".
  const std::string_view key = Strip(line.substr(0, equals));
  const std::string_view value = Strip(line.substr(equals + 1));
  ReleaseLine held;
  held.text.reserve(key.size() + 1 + value.size());
  held.text.append(key).append("=").append(value);
  held.equals = key.size();
  // Must run before the push_back: the size is then the position the new line will get.
  entryIndex_.insert_or_assign(EntryRef{section, UpperText(key)}, static_cast<std::uint32_t>(lines.size()));
  lines.push_back(std::move(held));
}

ReleaseDatabase ReleaseDatabase::Parse(std::string_view text, std::string path) {
  ReleaseDatabase db;
  db.path_ = std::move(path);
  // The text ends at its first zero byte; what follows is ignored.
  if (const void* nul = std::memchr(text.data(), '\0', text.size()); nul != nullptr) {
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view line = Strip(NextLine(text, pos));
    if (line.empty() || line.front() == ';') {
      continue;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      db.AddSection(Strip(line.substr(1, line.size() - 2)));
    } else if (!db.sections_.empty()) {
      // Lines ahead of the first section header belong to no section and are dropped.
      db.AddLine(line);
    }
  }
  return db;
}

// The signed 64-bit result has room for every 32-bit index as well as -1.
std::int64_t ReleaseDatabase::FindSection(std::string_view key) const {
  const auto it = sectionIndex_.find(UpperText(key));
  return it == sectionIndex_.end() ? -1 : static_cast<std::int64_t>(it->second);
}

bool ReleaseDatabase::HasRelease(std::string_view key) const {
  const std::int64_t index = FindSection(key);
  return index >= 0 && !sections_[static_cast<std::size_t>(index)].lines.empty();
}

std::string ReleaseDatabase::ReadReleaseValue(std::string_view key, std::string_view name) const {
  const std::int64_t index = FindSection(key);
  if (index < 0) {
    return {};
  }
  // An entry that only an earlier section of the same name holds is not found.
  const auto it = entryIndex_.find(EntryRef{static_cast<std::uint32_t>(index), UpperText(name)});
  if (it == entryIndex_.end()) {
    return {};
  }
  return std::string(sections_[static_cast<std::size_t>(index)].lines[it->second].Value());
}

ReleaseDatabase LoadReleaseDatabase(const std::string& path) {
  if (!PathExists(path)) {
    // The path is kept even so, which gives WriteBackReleaseDatabase its target.
    return ReleaseDatabase::Parse({}, path);
  }
  return ReleaseDatabase::Parse(ReadWholeFile(path), path);
}

std::string ReleaseDatabaseText(const ReleaseDatabase& database) {
  std::string text;
  // Keeping file order, repeated names included, lets the same section and entry win when the text
  // is read again.
  for (const ReleaseSection& section : database.Sections()) {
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
