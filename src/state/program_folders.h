#pragma once
// Where the program keeps what it writes. A portable copy (its folder writable) keeps it all
// beside the executable; an installed copy uses the user's XDG folders.

#include <functional>
#include <string>

namespace kelvra {

struct ProgramFolders {
  bool installed = false;
  // Each ends in one separator; in a portable copy all three are the program folder.
  std::string config;  // the settings file and the release database
  std::string cache;   // TEMP and its lock
  std::string data;    // background pictures and the rename journal
};

// Where the folders are, from the environment as given by `env` (XDG_CONFIG_HOME,
// XDG_CACHE_HOME, XDG_DATA_HOME, HOME), nothing created. `installed` decides the mode.
ProgramFolders FoldersFor(const std::string& programFolder, bool installed,
                          const std::function<const char*(const char*)>& env);

// Whether choosing the folders may create the XDG folders; a dry run writes nothing at all.
enum class MissingFolders { Create, LeaveMissing };

// The folders of the program in `programFolder`: portable when the folder is writable by this
// process and is not the folder the programs are installed into; otherwise the XDG folders,
// created when missing unless `missing` says otherwise (IoError when that fails).
ProgramFolders ChooseProgramFolders(const std::string& programFolder, MissingFolders missing = MissingFolders::Create);

}  // namespace kelvra
