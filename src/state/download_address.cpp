/*
 * Reads the download hosts from the settings and joins a server with the database's path.
 */
#include "state/download_address.h"

#include "state/ini_file.h"
#include "state/settings_keys.h"

namespace kelvra {

DownloadAddresses ReadDownloadAddresses(const IniFile& settings) {
  DownloadAddresses addresses;
  addresses.server = settings.ReadString(settings::kUpdate, settings::kServer, kDefaultDownloadServer);
  addresses.errorHost = settings.ReadString(settings::kUpdate, settings::kErrorHost, kDefaultErrorHost);
  return addresses;
}

std::string ReleaseDatabaseUrl(std::string_view server) {
  // The path brings its own leading slash, so all trailing ones go: "host//" becomes "host".
  while (server.ends_with('/')) {
    server.remove_suffix(1);
  }
  return std::string(server) + kReleaseDatabaseServerPath;
}

}  // namespace kelvra
