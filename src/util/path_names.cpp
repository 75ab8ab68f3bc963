/*
 * Pure text work: nothing here asks the file system, so a path need not exist. LastSeparator finds
 * where the file name starts, and the functions that split a path or change its extension cut
 * there. ToFsPath and FromFsPath carry the text into std::filesystem and back.
 */
#include "util/path_names.h"

namespace kelvra {

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

namespace {

std::size_t LastSeparator(std::string_view path) {
  // `i` stays one above the index looked at, so the unsigned counter ends at 0 without wrapping.
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) {
      return i - 1;
    }
  }
  return std::string_view::npos;
}

bool IsRoot(std::string_view folder) {
#ifdef _WIN32
  return (folder.size() == 3 && folder[1] == ':' && IsSeparator(folder[2])) ||
         (folder.size() == 1 && IsSeparator(folder[0]));
#else
  return folder == "/";
#endif
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string result(folder);
  if (!result.empty() && !IsSeparator(result.back())) {
    result += kPathSeparator;
  }
  result.append(name);
  return result;
}

std::string WithTrailingSeparator(std::string_view folder) {
  std::string result(folder);
  while (result.size() > 1 && IsSeparator(result.back()) && IsSeparator(result[result.size() - 2])) {
    result.pop_back();
  }
  if (result.empty() || !IsSeparator(result.back())) {
    result += kPathSeparator;
  }
  return result;
}

std::string WithoutTrailingSeparator(std::string_view folder) {
  std::string result(folder);
  // The root test runs again after each cut: "a//" shrinks to "a", but "//" stops at "/".
  while (!result.empty() && IsSeparator(result.back()) && !IsRoot(result)) {
    result.pop_back();
  }
  return result;
}

std::string FileNameOf(std::string_view path) {
  const auto sep = LastSeparator(path);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string FolderOf(std::string_view path) {
  const auto sep = LastSeparator(path);
  // A bare name gives an empty folder, to which JoinPath adds no separator.
  return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep));
}

std::string BaseNameOf(std::string_view path) {
  std::string name = FileNameOf(path);
  // A leading full stop counts too: ".profile" has an empty base name and is all extension.
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) {
    name.erase(dot);
  }
  return name;
}

std::string ExtensionOf(std::string_view path) {
  const std::string name = FileNameOf(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string WithExtension(std::string_view path, std::string_view extension) {
  const auto sep = LastSeparator(path);
  const auto nameStart = sep == std::string_view::npos ? 0 : sep + 1;
  const auto dot = path.rfind('.');
  std::string result(path);
  // A full stop in a folder name must not count: "v1.2/file" would otherwise be cut to "v1".
  if (dot != std::string_view::npos && dot >= nameStart) {
    result.erase(dot);
  }
  result.append(extension);
  return result;
}

std::filesystem::path ToFsPath(std::string_view path) {
#ifdef _WIN32
  // The char8_t string makes the library read the bytes as UTF-8, not in the system's code page.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
  return std::filesystem::path(std::string(path));
#endif
}

std::string FromFsPath(const std::filesystem::path& path) {
#ifdef _WIN32
  const auto u8 = path.u8string();
  return {u8.begin(), u8.end()};
#else
  return path.string();
#endif
}

}  // namespace kelvra
