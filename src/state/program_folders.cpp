#include "state/program_folders.h"

#include <cstdlib>
#include <filesystem>

#include "util/fs_rules.h"
#include "util/path_names.h"

#ifdef _WIN32
#include <io.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace kelvra {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
std::string BaseFolder(const std::function<const char*(const char*)>& env, const char* variable, const char* fallback) {
  const char* set = env(variable);
  if (set != nullptr && std::filesystem::path(set).is_absolute()) {
    return set;
  }
  std::string home;
  if (const char* h = env("HOME"); h != nullptr && *h != '\0') {
    home = h;
  }
#ifndef _WIN32
  if (home.empty()) {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
      home = entry->pw_dir;
    }
  }
#endif
  return JoinPath(home, fallback);
}

bool FolderWritable(const std::string& folder) {
#ifdef _WIN32
  return _waccess(ToFsPath(folder).c_str(), 2) == 0;
#else
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

// The folder `cmake --install` puts the programs in; even when root may write there, a copy
// that runs from it is an installed one.
bool IsInstallFolder(const std::string& folder) {
#ifdef KELVRA_INSTALL_BINDIR
  std::error_code ec;
  return std::filesystem::equivalent(ToFsPath(folder), ToFsPath(KELVRA_INSTALL_BINDIR), ec);
#else
  (void)folder;
  return false;
#endif
}

}  // namespace

ProgramFolders FoldersFor(const std::string& programFolder, bool installed,
                          const std::function<const char*(const char*)>& env) {
  ProgramFolders folders;
  folders.installed = installed;
  if (!installed) {
    folders.config = folders.cache = folders.data = WithTrailingSeparator(programFolder);
    return folders;
  }
  folders.config = WithTrailingSeparator(JoinPath(BaseFolder(env, "XDG_CONFIG_HOME", ".config"), "kelvra"));
  folders.cache = WithTrailingSeparator(JoinPath(BaseFolder(env, "XDG_CACHE_HOME", ".cache"), "kelvra"));
  folders.data = WithTrailingSeparator(JoinPath(BaseFolder(env, "XDG_DATA_HOME", ".local/share"), "kelvra"));
  return folders;
}

ProgramFolders ChooseProgramFolders(const std::string& programFolder, MissingFolders missing) {
  const bool installed = !FolderWritable(programFolder) || IsInstallFolder(programFolder);
  ProgramFolders folders = FoldersFor(programFolder, installed, [](const char* name) { return std::getenv(name); });
  if (installed && missing == MissingFolders::Create) {
    for (const std::string* folder : {&folders.config, &folders.cache, &folders.data}) {
      CreateFolders(WithoutTrailingSeparator(*folder));
    }
  }
  return folders;
}

}  // namespace kelvra
