/*
 * Runs the release database download against a scripted local HTTP server and checks what it
 * leaves on disk, in the application state and in the status log. Each test starts a server,
 * writes its address to the settings and only then updates. Success replaces NDSRELS.INI with a
 * normalised copy and loads it; a logged failure leaves the old file, the loaded data and the
 * renaming commands alone and removes the temporary file. A temporary file that cannot be created
 * raises an error instead. The last tests cover how the address is read and joined.
 */
#include "database_update/update_release_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "state/download_address.h"
#include "state/ini_file.h"
#include "state/release_database.h"
#include "support/file_size_limit.h"
#include "support/http_test_server.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "util/io_error.h"

namespace kelvra {
namespace {

using test::HttpTestServer;
using test::ReadText;
using test::ScriptedResponse;
using test::TempDir;
using test::WriteText;
using Ending = ScriptedResponse::Ending;
using Lines = std::vector<std::string>;

constexpr const char* kErrorHost = "errors.hosting.test";

// Compared with the whole log, so an extra line fails a test too, and a test that updates twice
// has to clear the log in between.
Lines Success() {
  return {"Trying to download release database", "Download successful"};
}
Lines Failure() {
  return {"Trying to download release database", "Download unsuccessful"};
}

// Tight limits, so that a server that stops sending is given up on quickly. The byte cap keeps its
// default here; a failure case may lower it.
DownloadLimits QuickLimits() {
  DownloadLimits limits;
  limits.connectTimeout = std::chrono::milliseconds(2000);
  limits.lowSpeedTime = std::chrono::seconds(1);
  limits.lowSpeedLimit = 4096;
  return limits;
}

// Exactly `size` bytes (at least 3) of comment lines, the last one ended too.
std::string Comments(std::size_t size) {
  std::string text;
  while (text.size() < size) {
    text += "; " + std::string(28, 'c') + "\r\n";
  }
  // Each line is 32 bytes, so the loop may overshoot; the text is cut two bytes short and gets its
  // line end back. For 1500 the loop stops at 1504, the cut leaves 1498 and the line end makes
  // 1500. A size below 2 would wrap around in the subtraction.
  text.resize(size - 2);
  return text + "\r\n";
}

constexpr const char* kOldDatabase = "[OLDKEY]\r\nRelease No=7\r\nName=Old Game\r\n\r\n";
// Holds what the normal form drops or changes: comments, a key before any section, blanks around a
// key and its value, an empty line inside a release, and bare line feeds. The second equals sign
// in the last line belongs to the value.
constexpr const char* kNewDatabase =
    "; Release list, fetched from the server\r\n"
    "Stray=line before any section\r\n"
    "\r\n"
    "[NEWKEY1]\r\n"
    "  Release No = 0123  \r\n"
    "; a comment inside a release\r\n"
    "Name=Star Harbour Racing\r\n"
    "\r\n"
    "Country=EUR\r\n"
    "Languages=English,French\r\n"
    "\n"
    "[NEWKEY2]\n"
    "Release No=0124\n"
    "Name=Tom=Jerry\n";
// Lines end in CR LF and one empty line follows each release, the last one included. Values stay
// text, so 0123 keeps its leading zero.
constexpr const char* kNewDatabaseNormalForm =
    "[NEWKEY1]\r\nRelease No=0123\r\nName=Star Harbour Racing\r\nCountry=EUR\r\nLanguages=English,French\r\n\r\n"
    "[NEWKEY2]\r\nRelease No=0124\r\nName=Tom=Jerry\r\n\r\n";

class UpdateReleaseDatabaseTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Initialised from dir, so dir has to stay declared before it.
  std::string prog = dir.Folder("prog");
  AppState state;
  test::TestHost host;
  DownloadOutcome outcome;
  // What the window would see at its yield point: the log so far, and whether the `watched`
  // server had been asked yet.
  const HttpTestServer* watched = nullptr;
  Lines linesAtYield;
  // Stays 0 as well when no server is watched, so it says something only in a test that sets
  // watched before updating.
  std::size_t requestsAtYield = 0;

  void SetUp() override {
    state.SetProgramFolder(prog);
    host.onYield = [this] {
      linesAtYield = state.StatusLog.Lines();
      requestsAtYield = watched != nullptr ? watched->Requests().size() : 0;
    };
  }

  [[nodiscard]] std::string Ini() const { return state.ProgramFolder + "NDSRELS.INI"; }
  [[nodiscard]] std::string Tmp() const { return state.ProgramFolder + "NDSRELS.TMP"; }

  // Creates KELVRA2.INI in the program folder, which is why the folder listings below expect that
  // name. The server has to be running first, since its base URL is what gets written here.
  void UseServer(const std::string& server, const std::string& errorHost = kErrorHost) const {
    IniFile settings(state.SettingsFilePath());
    settings.WriteString("UPDATE", "Server", server);
    settings.WriteString("UPDATE", "Error Host", errorHost);
  }

  // The state after a start-up that found a database.
  void LoadOldDatabase() {
    WriteText(Ini(), kOldDatabase);
    state.ReleaseDatabase = LoadReleaseDatabase(Ini());
    state.ReleaseDatabaseLoaded = true;
    state.RenamingCommandsEnabled = true;
  }

  // Returns the whole log and keeps the outcome for tests that look at the reason. If the update
  // throws, outcome still holds its earlier value.
  Lines Update(const DownloadLimits& limits = QuickLimits()) {
    outcome = UpdateReleaseDatabase(state, host, limits);
    return state.StatusLog.Lines();
  }

  // Lists every name in the folder, so comparing the whole set also finds a leftover file that no
  // test asks for by name.
  [[nodiscard]] std::set<std::string> ProgramFolderEntries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(prog)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Looks at the file and at the loaded data separately, because either could be replaced while
  // the other is still the old one.
  void ExpectOldDatabaseKept() const {
    EXPECT_EQ(ReadText(Ini()), kOldDatabase);
    EXPECT_FALSE(test::Exists(Tmp()));
    EXPECT_TRUE(state.ReleaseDatabaseLoaded);
    EXPECT_TRUE(state.ReleaseDatabase.HasRelease("OLDKEY"));
    EXPECT_EQ(state.ReleaseDatabase.ReadReleaseValue("OLDKEY", "Name"), "Old Game");
    // Renaming goes on with the database that is still loaded.
    EXPECT_TRUE(state.RenamingCommandsEnabled);
  }
};

TEST_F(UpdateReleaseDatabaseTest, ReplacesTheDatabaseAndWritesItBackInNormalForm) {
  LoadOldDatabase();
  WriteText(Tmp(), Comments(40000));  // stale, and longer than the new body
  ScriptedResponse response;
  response.body = kNewDatabase;
  HttpTestServer server(response);
  UseServer(server.BaseUrl());

  EXPECT_EQ(Update(), Success());

  EXPECT_EQ(ReadText(Ini()), kNewDatabaseNormalForm);
  EXPECT_EQ(ProgramFolderEntries(), (std::set<std::string>{"KELVRA2.INI", "NDSRELS.INI"}));
  EXPECT_TRUE(state.ReleaseDatabaseLoaded);
  EXPECT_TRUE(state.RenamingCommandsEnabled);
  EXPECT_FALSE(state.ReleaseDatabase.HasRelease("OLDKEY"));
  EXPECT_EQ(state.ReleaseDatabase.ReadReleaseValue("NEWKEY1", "Release No"), "0123");
  EXPECT_EQ(state.ReleaseDatabase.ReadReleaseValue("NEWKEY2", "Name"), "Tom=Jerry");
  // The database in memory has to refer to the final file and not to the temporary one the
  // download went through.
  EXPECT_EQ(state.ReleaseDatabase.Path(), Ini());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_TRUE(requests[0].starts_with("GET /Varnholt/NDSRELS.INI HTTP/1.1\r\n")) << requests[0];
}

TEST_F(UpdateReleaseDatabaseTest, EnablesTheRenamingCommandsWhenNoDatabaseWasLoaded) {
  ScriptedResponse response;
  response.body = kNewDatabase;
  // The body is longer than 100 bytes, so the server sends it in several pieces.
  response.pieceSize = 100;
  HttpTestServer server(response);
  UseServer(server.BaseUrl() + "/");  // a trailing separator is not doubled

  EXPECT_EQ(Update(), Success());
  EXPECT_TRUE(state.ReleaseDatabaseLoaded);
  EXPECT_TRUE(state.RenamingCommandsEnabled);
  EXPECT_TRUE(state.ReleaseDatabase.HasRelease("NEWKEY2"));
  EXPECT_EQ(ReadText(Ini()), kNewDatabaseNormalForm);
  EXPECT_TRUE(server.Requests().at(0).starts_with("GET /Varnholt/NDSRELS.INI "));
}

TEST_F(UpdateReleaseDatabaseTest, ShowsTheFirstLineBeforeTheTransferBegins) {
  ScriptedResponse response;
  response.body = kNewDatabase;
  HttpTestServer server(response);
  UseServer(server.BaseUrl());
  watched = &server;

  Update();
  // One yield, with the first line logged and no request made yet, followed by one request at the
  // end, shows that the window can draw that line before the transfer starts.
  EXPECT_EQ(host.yields, 1);
  EXPECT_EQ(linesAtYield, Lines{"Trying to download release database"});
  EXPECT_EQ(requestsAtYield, 0U);
  EXPECT_EQ(server.Requests().size(), 1U);
}

// A marker that straddles two chunks is not an error page; the text around it is kept.
TEST_F(UpdateReleaseDatabaseTest, KeepsADatabaseWithAMarkerSplitOverTwoChunks) {
  const std::string marker = ErrorRefreshMarker(kErrorHost);
  ScriptedResponse response;
  // The section line takes 11 bytes and the comments 993, so the marker begins at 1004, twenty
  // bytes before the boundary at 1024, and runs across it. The pieces of 300 bytes do not line up
  // with that boundary.
  response.body = "[NEWKEY1]\r\n" + Comments(1024 - 11 - 20) + marker + "\r\nName=Split\r\n";
  response.pieceSize = 300;
  HttpTestServer server(response);
  UseServer(server.BaseUrl());

  EXPECT_EQ(Update(), Success());
  EXPECT_EQ(state.ReleaseDatabase.ReadReleaseValue("NEWKEY1", "Name"), "Split");
  EXPECT_NE(ReadText(Ini()).find(marker), std::string::npos);
}

struct FailureCase {
  const char* name;
  ScriptedResponse response;
  std::int64_t maxBytes = 0;  // 0: the default cap
  bool refused = false;       // no server listens at the address
  const char* reason = "";    // a piece of the failure's reason
};

class FailedUpdate : public UpdateReleaseDatabaseTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedUpdate, KeepsTheLoadedDatabaseAndTheCommandsAndSaysWhy) {
  const FailureCase& c = GetParam();
  LoadOldDatabase();
  // Left over from an earlier attempt; it must be gone after a failure too, as the folder listing
  // at the end shows.
  WriteText(Tmp(), "stale from an earlier attempt");
  HttpTestServer server(c.response);
  // For a refused connection the settings name a port on which nothing listens, and the running
  // server is never asked.
  UseServer(c.refused ? "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) : server.BaseUrl());
  DownloadLimits limits = QuickLimits();
  if (c.maxBytes > 0) {
    limits.maxBytes = c.maxBytes;
  }

  EXPECT_EQ(Update(limits), Failure());
  EXPECT_FALSE(outcome.cancelled);
  // A case that gives no reason passes this with any text, so the next check demands that some
  // reason is there.
  EXPECT_NE(outcome.failure.find(c.reason), std::string::npos) << outcome.failure;
  EXPECT_FALSE(outcome.failure.empty());
  ExpectOldDatabaseKept();
  EXPECT_EQ(ProgramFolderEntries(), (std::set<std::string>{"KELVRA2.INI", "NDSRELS.INI"}));
}

ScriptedResponse Scripted(int status, std::string body, Ending ending = Ending::Complete) {
  ScriptedResponse r;
  r.status = status;
  r.body = std::move(body);
  r.ending = ending;
  r.pieceSize = 500;
  return r;
}

// Puts a good database behind the head, so a refusal can only come from the head and not from a
// lack of releases.
std::string WithDatabaseAfter(const std::string& head) {
  return head + "\r\n" + kNewDatabase;
}

// The 404 and 500 answers carry a good database, so only their status can make them fail. In
// RefreshAtThirdChunk 11 + 2037 = 2048 bytes come before the marker, which puts it at the very
// start of the third 1024-byte chunk. Oversized sends more than 20000 bytes against a cap of
// 16384. The piece "onnect" fits a message that writes the word with a capital or a small letter.
// The names become part of the test names, so they may hold letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Responses, FailedUpdate,
    ::testing::Values(
        FailureCase{"NotFound", Scripted(404, kNewDatabase), 0, false, "HTTP status 404"},
        FailureCase{"ServerError", Scripted(500, kNewDatabase), 0, false, "HTTP status 500"},
        FailureCase{"EmptyBody", Scripted(200, ""), 0, false, "not a release database"},
        FailureCase{"PageOfAnotherForm", Scripted(200, "<html><body><h1>Parked</h1></body></html>\r\n"), 0, false,
                    "not a release database"},
        FailureCase{"NoRelease", Scripted(200, "; releases\r\n[EMPTY]\r\n[ALSOEMPTY]\r\n")},
        FailureCase{"DoctypeAtStart",
                    Scripted(200, WithDatabaseAfter(R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Frameset//EN")"))},
        FailureCase{"RefreshAtThirdChunk", Scripted(200, "[NEWKEY1]\r\n" + Comments(2048 - 11) +
                                                             ErrorRefreshMarker(kErrorHost) + "\r\n" + Comments(3000))},
        FailureCase{"Stalls", Scripted(200, Comments(1500), Ending::Stall)},
        FailureCase{"CutShort", Scripted(200, kNewDatabase, Ending::CutShort)},
        FailureCase{"Oversized", Scripted(200, kNewDatabase + Comments(20000)), 16384},
        FailureCase{"ConnectionRefused", Scripted(200, kNewDatabase), 0, true, "onnect"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

TEST_F(UpdateReleaseDatabaseTest, TheErrorHostComesFromTheSettings) {
  ScriptedResponse response;
  response.body = WithDatabaseAfter(ErrorRefreshMarker("provider.test"));
  HttpTestServer server(response);

  // The same body is accepted while the settings name another host and refused once they name the
  // host in the marker. The second update sees the change, so the settings are read for each
  // update.
  UseServer(server.BaseUrl(), "elsewhere.test");
  EXPECT_EQ(Update(), Success());

  state.StatusLog.ClearLog();
  UseServer(server.BaseUrl(), "provider.test");
  EXPECT_EQ(Update(), Failure());
  EXPECT_TRUE(state.RenamingCommandsEnabled);
  EXPECT_TRUE(state.ReleaseDatabaseLoaded);  // from the first download
  EXPECT_FALSE(test::Exists(Tmp()));
}

// Renaming would be refused onto a read-only file, so the download does not replace it.
TEST_F(UpdateReleaseDatabaseTest, LeavesAReadOnlyDatabaseAlone) {
  LoadOldDatabase();
  test::MakeReadOnly(Ini());
  ScriptedResponse response;
  response.body = kNewDatabase;
  HttpTestServer server(response);
  UseServer(server.BaseUrl());

  EXPECT_EQ(Update(), Failure());
  ExpectOldDatabaseKept();
}

TEST_F(UpdateReleaseDatabaseTest, AFullDiskFailsTheDownload) {
  LoadOldDatabase();
  ScriptedResponse response;
  response.body = kNewDatabase + Comments(8000);
  HttpTestServer server(response);
  UseServer(server.BaseUrl());

  Lines lines;
  {
    // Stands in for a full disk: the body has more than 8000 bytes and a file may grow to 3000
    // only. The limit ends with the block, before the results are checked.
    const test::ScopedFileSizeLimit limit(3000);
    lines = Update();
  }
  EXPECT_EQ(lines, Failure());
  ExpectOldDatabaseKept();
}

TEST_F(UpdateReleaseDatabaseTest, RaisesWhenTheTemporaryFileCannotBeCreated) {
  LoadOldDatabase();
  // A directory of that name makes creating the file fail whatever rights the user has.
  std::filesystem::create_directory(Tmp());
  ScriptedResponse response;
  response.body = kNewDatabase;
  HttpTestServer server(response);
  UseServer(server.BaseUrl());

  EXPECT_THROW(Update(), IoError);
  // The error leaves the update before it logs an ending, so only the first line is there.
  EXPECT_EQ(state.StatusLog.Lines(), Lines{"Trying to download release database"});
  EXPECT_EQ(ReadText(Ini()), kOldDatabase);
  EXPECT_TRUE(state.ReleaseDatabase.HasRelease("OLDKEY"));
  EXPECT_TRUE(state.RenamingCommandsEnabled);
  EXPECT_TRUE(std::filesystem::is_directory(Tmp()));  // not ours to remove
}

TEST(DownloadAddress, ComesFromTheUpdateSectionWithDefaults) {
  TempDir dir;
  IniFile settings(dir / "KELVRA2.INI");
  // The settings file does not exist yet, so both values are the defaults.
  const DownloadAddresses defaults = ReadDownloadAddresses(settings);
  EXPECT_EQ(defaults.server, kDefaultDownloadServer);
  EXPECT_EQ(defaults.errorHost, kDefaultErrorHost);

  // Section and key names are found whatever their case. The same settings object sees the new
  // file, although it was asked once before the file was written.
  WriteText(dir / "KELVRA2.INI", "[update]\r\nserver=http://mirror.test:8080\r\nERROR HOST=errors.test\r\n");
  const DownloadAddresses set = ReadDownloadAddresses(settings);
  EXPECT_EQ(set.server, "http://mirror.test:8080");
  EXPECT_EQ(set.errorHost, "errors.test");
}

TEST(DownloadAddress, AppendsTheDatabasePath) {
  EXPECT_EQ(ReleaseDatabaseUrl("http://mirror.test:8080"), "http://mirror.test:8080/Varnholt/NDSRELS.INI");
  EXPECT_EQ(ReleaseDatabaseUrl("https://mirror.test/"), "https://mirror.test/Varnholt/NDSRELS.INI");
  EXPECT_EQ(ReleaseDatabaseUrl(kDefaultDownloadServer), std::string(kDefaultDownloadServer) + "/Varnholt/NDSRELS.INI");
}

}  // namespace
}  // namespace kelvra
