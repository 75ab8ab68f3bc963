#pragma once
// A Windows-style INI file read and written key by key. Every write reaches the disk before
// it returns; the other lines of the file stay as they are.

#include <mutex>
#include <string>
#include <string_view>

namespace kelvra {

// The integer encoding of the settings file: decimal with an optional sign, or hexadecimal
// after "$" or (in a text of more than two characters) "0x"/"0X". Anything else, and a
// number beyond 32 bits, gives `defaultValue`.
int ParseIniInteger(std::string_view text, int defaultValue);

class IniFile {
 public:
  static constexpr std::size_t kMaxValueLength = 2047;

  // Refers to the path; nothing is read in advance and nothing is created.
  explicit IniFile(std::string path) : path_(std::move(path)) {}
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  [[nodiscard]] const std::string& Path() const { return path_; }

  // Section and key are compared without regard to case; the first of equal names counts.
  // A missing or unreadable file reads as empty.
  [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                       std::string_view defaultValue) const;
  [[nodiscard]] int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  [[nodiscard]] bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  // Whether the key is present in its section.
  [[nodiscard]] bool ValueExists(std::string_view section, std::string_view key) const;

  // Replaces the key's line, or adds the key to its section (and the section, and the file,
  // when missing). Raises IoError "Unable to write to <path>" when the file cannot be
  // written; it then keeps its old content.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  std::string path_;
  mutable std::mutex mutex_;
};

}  // namespace kelvra
