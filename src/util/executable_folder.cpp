/*
 * Asks the operating system for the running executable's path and returns its parent folder.
 */
#include "util/executable_folder.h"

#include <filesystem>
#include <system_error>

#include "util/path_names.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kelvra {

std::string ExecutableFolder() {
  namespace fs = std::filesystem;
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n);
  return FromFsPath(fs::path(buffer).parent_path());
#else
  std::error_code ec;
  // On an error the link reads as an empty path, whose parent is empty too.
  return FromFsPath(fs::read_symlink("/proc/self/exe", ec).parent_path());
#endif
}

}  // namespace kelvra
