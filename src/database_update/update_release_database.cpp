#include "database_update/update_release_database.h"

#include <algorithm>
#include <optional>

#include "state/download_address.h"
#include "state/ini_file.h"
#include "state/release_database.h"
#include "util/disk_files.h"
#include "util/file_replace.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/temp_file.h"

namespace kelvra {

namespace {

bool HoldsARelease(const ReleaseDatabase& database) {
  for (std::size_t i = 0; i < database.SectionCount(); ++i) {
    if (database.HasRelease(database.Section(i).name)) {
      return true;
    }
  }
  return false;
}

// The downloaded file as the database that will live at `databasePath`, or nothing when it
// is not a database: an empty body, an error page of another form, text without a release.
std::optional<ReleaseDatabase> ReadDownloadedDatabase(const std::string& temp, const std::string& databasePath) {
  if (!DiskFileExists(temp)) {
    return std::nullopt;
  }
  ReleaseDatabase database = ReleaseDatabase::Parse(ReadWholeFile(temp), databasePath);
  if (!HoldsARelease(database)) {
    return std::nullopt;
  }
  return database;
}

// Renames the download over the database file. A database file that we may not replace
// (read-only, or no file at all) is left alone, as a rename onto it would be refused.
bool PutInPlace(TempFileGuard& download, const std::string& databasePath) {
  if (PathExists(databasePath) && !DiskFileExists(databasePath)) {
    return false;
  }
  try {
    download.CommitTo(databasePath);
  } catch (const IoError&) {
    return false;
  }
  return true;
}

}  // namespace

DownloadOutcome UpdateReleaseDatabase(AppState& state, RunHost& host, const DownloadLimits& limits) {
  state.StatusLog.AppendLogLine("Trying to download release database");
  host.YieldPoint();

  const DownloadAddresses addresses = ReadDownloadAddresses(IniFile(state.SettingsFilePath()));
  const std::string temp = state.configFolder + kDownloadFileName;
  const std::string databasePath = state.ReleaseDatabaseFilePath();
  DownloadOptions options;
  options.errorHost = addresses.errorHost;
  options.limits = limits;
  options.cancelled = [&host] { return host.CancelRequested(); };

  std::optional<ReleaseDatabase> fresh;
  bool placed = false;
  std::string failure;
  if (DownloadFile(ReleaseDatabaseUrl(addresses.server), temp, options, &failure)) {
    TempFileGuard download(temp);  // removed again unless it becomes the database
    fresh = ReadDownloadedDatabase(temp, databasePath);
    placed = fresh && PutInPlace(download, databasePath);
    if (!fresh) {
      failure = "the downloaded file is not a release database";
    } else if (!placed) {
      failure = "the release database file " + databasePath + " may not be replaced";
    }
  }
  if (!placed) {
    state.StatusLog.AppendLogLine("Download unsuccessful");
    // The database loaded before is intact in memory and on disk: renaming goes on with it.
    state.RenamingCommandsEnabled = state.ReleaseDatabaseLoaded;
    return host.CancelRequested() ? DownloadOutcome{.cancelled = true, .failure = {}}
                                  : DownloadOutcome{.cancelled = false, .failure = failure};
  }

  state.StatusLog.AppendLogLine("Download successful");
  state.ReleaseDatabase = std::move(*fresh);
  state.ReleaseDatabaseLoaded = true;
  state.RenamingCommandsEnabled = true;
  WriteBackReleaseDatabase(state.ReleaseDatabase);
  return {};
}

}  // namespace kelvra
