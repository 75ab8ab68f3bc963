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

#ifndef _WIN32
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
  if (home.empty()) {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
      home = entry->pw_dir;
    }
  }
  return JoinPath(home, fallback);
}
#else
// %APPDATA% or %LOCALAPPDATA%, else the profile folder's own place for it.
std::string WindowsFolder(const std::function<const char*(const char*)>& env, const char* variable) {
  const char* set = env(variable);
  if (set != nullptr && std::filesystem::path(set).is_absolute()) {
    return set;
  }
  const char* profile = env("USERPROFILE");
  const std::string base = profile != nullptr ? profile : "";
  return JoinPath(base, std::string(variable) == "APPDATA" ? "AppData\\Roaming" : "AppData\\Local");
}
#endif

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

// An environment variable's value in UTF-8; null when it is not set.
const char* EnvironmentValue(const char* name) {
#ifdef _WIN32
  // The narrow environment is in the ANSI code page: a profile folder's name may not fit it.
  thread_local std::string value;
  const wchar_t* wide = _wgetenv(ToFsPath(name).c_str());
  if (wide == nullptr) {
    return nullptr;
  }
  value = FromFsPath(std::filesystem::path(wide));
  return value.c_str();
#else
  return std::getenv(name);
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
#ifdef _WIN32
  // Settings roam with the user's profile; the scratch folder and the journal stay on this machine.
  folders.config = WithTrailingSeparator(JoinPath(WindowsFolder(env, "APPDATA"), "Kelvra"));
  folders.cache = folders.data = WithTrailingSeparator(JoinPath(WindowsFolder(env, "LOCALAPPDATA"), "Kelvra"));
#else
  folders.config = WithTrailingSeparator(JoinPath(BaseFolder(env, "XDG_CONFIG_HOME", ".config"), "kelvra"));
  folders.cache = WithTrailingSeparator(JoinPath(BaseFolder(env, "XDG_CACHE_HOME", ".cache"), "kelvra"));
  folders.data = WithTrailingSeparator(JoinPath(BaseFolder(env, "XDG_DATA_HOME", ".local/share"), "kelvra"));
#endif
  return folders;
}

ProgramFolders ChooseProgramFolders(const std::string& programFolder, MissingFolders missing) {
  const bool installed = !FolderWritable(programFolder) || IsInstallFolder(programFolder);
  ProgramFolders folders = FoldersFor(programFolder, installed, EnvironmentValue);
  if (installed && missing == MissingFolders::Create) {
    for (const std::string* folder : {&folders.config, &folders.cache, &folders.data}) {
      CreateFolders(WithoutTrailingSeparator(*folder));
    }
  }
  return folders;
}

}  // namespace kelvra
