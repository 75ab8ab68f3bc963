#pragma once
// Where the release database is downloaded from: settings "UPDATE" / "Server" and
// "UPDATE" / "Error Host" in the settings file.

#include <string>
#include <string_view>

namespace kelvra {

class IniFile;

// Kelvra's own site, over HTTPS; a mirror or a local server can be set in the settings file.
inline constexpr const char* kDefaultDownloadServer = "https://kelvra.org";
// The host that serves error pages for the default server.
inline constexpr const char* kDefaultErrorHost = "kelvra.org";
inline constexpr const char* kReleaseDatabaseServerPath = "/Varnholt/NDSRELS.INI";
inline constexpr const char* kDownloadFileName = "NDSRELS.TMP";

struct DownloadAddresses {
  std::string server = kDefaultDownloadServer;  // scheme and host, with an optional port
  std::string errorHost = kDefaultErrorHost;
};

DownloadAddresses ReadDownloadAddresses(const IniFile& settings);

// The server with the database's path appended; a separator the server ends in is not doubled.
std::string ReleaseDatabaseUrl(std::string_view server);

}  // namespace kelvra
