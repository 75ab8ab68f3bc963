#pragma once
// Names derived from path texts. Paths are UTF-8 text with the platform's separator;
// log lines show them as they are.

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvra {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

bool IsSeparator(char c);

// folder + separator + name, without doubling a separator the folder already ends in.
std::string JoinPath(std::string_view folder, std::string_view name);

// The folder with exactly one trailing separator.
std::string WithTrailingSeparator(std::string_view folder);

// The folder without its trailing separator, unless it is a root.
std::string WithoutTrailingSeparator(std::string_view folder);

// The part after the last separator.
std::string FileNameOf(std::string_view path);

// The part up to, not including, the last separator.
std::string FolderOf(std::string_view path);

// The file name without its last extension (from its last full stop on).
std::string BaseNameOf(std::string_view path);

// From the last full stop of the file name on, the full stop included; empty when none.
std::string ExtensionOf(std::string_view path);

// The path with its last extension replaced by `extension`; appended when there is none.
std::string WithExtension(std::string_view path, std::string_view extension);

std::filesystem::path ToFsPath(std::string_view path);
std::string FromFsPath(const std::filesystem::path& path);

}  // namespace kelvra
