/*
 * Reads and writes single keys by going through the whole file on each call; no parsed copy is
 * kept, so a change made on disk is seen by the next read. The content is cut into lines that
 * remember their own line ends, one search finds the section and key, and a write puts the lines
 * together again with one replaced or added. The typed readers and writers go through ReadString
 * and WriteString, which hold the mutex for the whole operation.
 */
#include "state/ini_file.h"

#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "util/file_replace.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/text_utils.h"

namespace kelvra {

namespace {

std::string_view Strip(std::string_view text) {
  return StripBlanks(text);
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit; a decimal caller must still
// refuse 10 and above.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// One line of the file: its text and the line end that follows it ("" for the last line
// when the file does not end in one).
struct Line {
  // Both views point into the content given to SplitLines, which must outlive them.
  std::string_view text;
  std::string_view end;
};

// Ends a line at LF, CR LF or a lone CR. Texts and ends joined in order give the content back byte
// for byte, which WriteString relies on to leave other lines untouched. "a", CR LF, "b" gives two
// lines, the second with an empty end; empty content gives none.
std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t stop = pos;
    while (stop < content.size() && content[stop] != '\n' && content[stop] != '\r') {
      ++stop;
    }
    std::size_t next = stop;
    if (next < content.size()) {
      next += (content[next] == '\r' && next + 1 < content.size() && content[next + 1] == '\n') ? 2 : 1;
    }
    lines.push_back({content.substr(pos, stop - pos), content.substr(stop, next - stop)});
    pos = next;
  }
  return lines;
}

std::optional<std::string_view> SectionName(std::string_view line) {
  line = Strip(line);
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
    return Strip(line.substr(1, line.size() - 2));
  }
  return std::nullopt;
}

bool IsKeyLine(std::string_view line, std::string_view key) {
  const std::string_view stripped = Strip(line);
  if (stripped.empty() || stripped.front() == ';') {
    return false;
  }
  // The first equals sign divides key from value, so a value may hold more of them.
  const auto equals = stripped.find('=');
  return equals != std::string_view::npos && EqualsIgnoringCase(Strip(stripped.substr(0, equals)), key);
}

// Where a key sits in the lines: the section's header and the key's line, when present.
struct KeyPlace {
  std::optional<std::size_t> section;
  std::optional<std::size_t> key;
  std::size_t sectionEnd = 0;  // one past the section's last line that is not blank
};

// Looks only in the first section of that name and stops at the next header, so a later section of
// the same name is not searched. For the lines "[A]", "x=1", "", "[B]" and section A, sectionEnd
// is 2: a new key goes in before the blank line, not after it.
KeyPlace FindKey(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  KeyPlace place;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = SectionName(lines[i].text)) {
      if (place.section) {
        break;  // the end of the section we found
      }
      if (EqualsIgnoringCase(*name, section)) {
        place.section = i;
        place.sectionEnd = i + 1;
      }
      continue;
    }
    if (!place.section) {
      continue;
    }
    if (!Strip(lines[i].text).empty()) {
      place.sectionEnd = i + 1;
    }
    if (!place.key && IsKeyLine(lines[i].text, key)) {
      place.key = i;
    }
  }
  return place;
}

// The first line end found stands for the whole file, so added lines match it; the platform's own
// is used only when there is none.
std::string LineEndOf(const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (!line.end.empty()) {
      return std::string(line.end);
    }
  }
#ifdef _WIN32
  return "\r\n";
#else
  return "\n";
#endif
}

// The file's content, or empty when it is missing or cannot be read.
std::string ReadContent(const std::string& path) {
  if (!PathExists(path)) {
    return {};
  }
  try {
    return ReadWholeFile(path);
  } catch (const IoError&) {
    return {};
  }
}

// The file a write goes to: a link's target, so the link stays a link.
std::string WriteTarget(const std::string& path) {
  if (!IsLink(path)) {
    return path;
  }
  std::error_code ec;
  const auto resolved = std::filesystem::weakly_canonical(ToFsPath(path), ec);
  return ec ? path : FromFsPath(resolved);
}

}  // namespace

// "-12" gives -12, "$1F" and "0x1F" give 31, and "-$10" gives -16. A bare "0x" is too short for
// the prefix test, is read as decimal and fails at the "x".
int ParseIniInteger(std::string_view text, int defaultValue) {
  std::string_view rest = Strip(text);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  int base = 10;
  if (!rest.empty() && rest.front() == '$') {
    base = 16;
    rest.remove_prefix(1);
  } else if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    base = 16;
    rest.remove_prefix(2);
  }
  if (rest.empty()) {
    return defaultValue;
  }
  std::uint64_t value = 0;
  for (const char c : rest) {
    const int digit = HexDigit(c);
    if (digit < 0 || digit >= base) {
      return defaultValue;
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    if (value > 0xFFFFFFFFULL) {
      return defaultValue;
    }
  }
  if (base == 16) {
    // Eight hexadecimal digits cover the full 32 bits: $FFFFFFFF is -1.
    const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return negative ? static_cast<int>(0U - static_cast<std::uint32_t>(bits)) : bits;
  }
  // Negated in 64 bits, so "-2147483648" is accepted while "2147483648" falls outside the range
  // and gives the default.
  const std::int64_t signedValue = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  if (signedValue < std::numeric_limits<std::int32_t>::min() ||
      signedValue > std::numeric_limits<std::int32_t>::max()) {
    return defaultValue;
  }
  return static_cast<int>(signedValue);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  std::lock_guard lock(mutex_);
  const std::string content = ReadContent(path_);
  const std::vector<Line> lines = SplitLines(content);
  const KeyPlace place = FindKey(lines, section, key);
  if (!place.key) {
    return std::string(defaultValue.substr(0, kMaxValueLength));
  }
  // A key that is present with nothing after the equals sign gives an empty string, not the
  // default.
  const std::string_view line = Strip(lines[*place.key].text);
  return std::string(Strip(line.substr(line.find('=') + 1)).substr(0, kMaxValueLength));
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  std::lock_guard lock(mutex_);
  const std::string content = ReadContent(path_);
  return FindKey(SplitLines(content), section, key).key.has_value();
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  // The empty default does not parse, so a missing key, an empty value and a malformed one all end
  // in defaultValue. No lock is taken here: ReadString takes the mutex, which is not recursive.
  return ParseIniInteger(ReadString(section, key, ""), defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Held from the read to the replacement, so two writes through this object cannot lose each
  // other's key.
  std::lock_guard lock(mutex_);
  const std::string target = WriteTarget(path_);
  const IoError failed("Unable to write to " + path_);
  if (PathExists(target) && (IsFolder(target) || IsReadOnly(target))) {
    throw failed;
  }
  std::string content;
  if (PathExists(target)) {
    try {
      content = ReadWholeFile(target);
    } catch (const IoError&) {
      // Unlike a read, a write must not take an unreadable file for an empty one: it would replace
      // all the settings with this one key.
      throw failed;
    }
  }
  const std::vector<Line> lines = SplitLines(content);
  const std::string eol = LineEndOf(lines);
  const std::string entry = std::string(key) + "=" + std::string(value);
  const KeyPlace place = FindKey(lines, section, key);

  std::string updated;
  // The 8 covers the two brackets and up to three line ends of two characters: one the last line
  // lacked, one after the header and one after the entry.
  updated.reserve(content.size() + entry.size() + section.size() + 8);
  // New lines follow a line end; the file's last line may lack one.
  auto appendNewLine = [&](std::string_view text) {
    if (!updated.empty() && updated.back() != '\n' && updated.back() != '\r') {
      updated.append(eol);
    }
    updated.append(text).append(eol);
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The section exists without the key and more lines follow, so the entry goes in ahead of the
    // line at sectionEnd.
    if (!place.key && place.section && i == place.sectionEnd) {
      appendNewLine(entry);
    }
    // A replaced line keeps its own line end; its old text goes entirely, indentation included.
    updated.append(place.key && i == *place.key ? std::string_view(entry) : lines[i].text).append(lines[i].end);
  }
  // When the section runs to the end of the file, the loop never reaches the index sectionEnd, so
  // the entry is added here.
  if (!place.key && place.section && place.sectionEnd == lines.size()) {
    appendNewLine(entry);
  }
  if (!place.section) {
    appendNewLine("[" + std::string(section) + "]");
    appendNewLine(entry);
  }
  // A value written again as it stands leaves the file alone: no rewrite, no flush.
  if (updated == content) {
    return;
  }
  try {
    WriteFileReplacing(target, updated);
  } catch (const IoError&) {
    throw failed;
  }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace kelvra
