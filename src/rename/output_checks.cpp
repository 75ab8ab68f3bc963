/*
 * Checks an output's name against the length limit of its folder and walks a folder tree for ROM
 * files.
 */
#include "rename/output_checks.h"

#include <filesystem>
#include <system_error>

#include "util/path_names.h"
#include "util/text_utils.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kelvra {

namespace {

std::size_t NameLimit(const std::string& folder) {
#ifdef _WIN32
  (void)folder;
  return 255;
#else
  // pathconf gives -1 when it fails or sets no limit; 255 then stands in.
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
#endif
}

}  // namespace

bool NameFitsFolder(const std::string& folder, const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) {
    return false;
  }
#ifdef _WIN32
  // The native form is UTF-16 here, so its units are counted, not bytes.
  return ToFsPath(name).native().size() <= NameLimit(folder);
#else
  return name.size() <= NameLimit(folder);
#endif
}

std::vector<std::string> RomFilesBelow(const std::string& folder) {
  std::vector<std::string> roms;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(ToFsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // is_regular_file follows links, so links need their own test; an entry whose type cannot be
    // read is passed over.
    if (it->is_regular_file(typeError) && !it->is_symlink(typeError) &&
        UpperText(ExtensionOf(FromFsPath(it->path().filename()))) == ".NDS") {
      roms.push_back(FromFsPath(it->path()));
    }
  }
  return roms;
}

}  // namespace kelvra
