/*
 * Runs update-db against a local HTTP server with a scripted response, then checks the exit
 * status, the printed lines and what is left in the program folder. Each download test builds its
 * server, writes that server's address into the settings and only then starts the run. A failed
 * download still exits with 0, a temporary file that can't be created gives 1, and a wrong command
 * line gives 2.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/http_test_server.h"
#include "support/rom_builder.h"
#include "support/run_batch.h"
#include "support/temp_dir.h"

namespace kelvra {
namespace {

using test::HttpTestServer;
using test::ReadText;
using test::RunBatch;
using test::ScriptedResponse;
using test::TempDir;
using test::WriteText;
using Lines = std::vector<std::string>;

constexpr const char* kOldDatabase = "[OLDKEY]\r\nName=Old Game\r\n\r\n";

class BatchUpdateDbTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so dir has to stay above prog, which calls
  // it.
  TempDir dir;
  std::string prog = dir.Folder("prog");

  void UseServer(const HttpTestServer& server) const {
    WriteText(prog + "/KELVRA2.INI", "[UPDATE]\r\nServer=" + server.BaseUrl() + "\r\nError Host=errors.test\r\n");
  }
};

TEST_F(BatchUpdateDbTest, DownloadsAndWritesTheDatabaseBackInNormalForm) {
  WriteText(prog + "/NDSRELS.INI", kOldDatabase);
  ScriptedResponse response;
  // The comment and the stray spaces must not survive: " Name = New Game " has to come back as
  // "Name=New Game", which a plain copy of the body would fail. OLDKEY has to go too, so the list
  // is replaced, not merged.
  response.body = "; fresh list\r\n\r\n[NEWKEY]\r\n Name = New Game \r\n\r\n";
  HttpTestServer server(response);
  UseServer(server);

  const auto result = RunBatch({"--program-folder", prog, "update-db"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.Lines(), (Lines{"Trying to download release database", "Download successful"}));
  EXPECT_EQ(ReadText(prog + "/NDSRELS.INI"), "[NEWKEY]\r\nName=New Game\r\n\r\n");
  EXPECT_FALSE(test::Exists(prog + "/NDSRELS.TMP"));
}

struct BatchFailure {
  const char* name;
  int status;
  std::string body;
  long fileSizeLimit;
};

class BatchUpdateDbFailure : public BatchUpdateDbTest, public ::testing::WithParamInterface<BatchFailure> {};

// An unsuccessful download is a result, not an error: it is logged and the exit status is 0.
TEST_P(BatchUpdateDbFailure, IsLoggedAndLeavesTheDatabase) {
  WriteText(prog + "/NDSRELS.INI", kOldDatabase);
  // A leftover from an earlier run must be gone afterwards even when the server answers 404.
  WriteText(prog + "/NDSRELS.TMP", "stale");
  ScriptedResponse response;
  response.status = GetParam().status;
  response.body = GetParam().body;
  HttpTestServer server(response);
  UseServer(server);

  const auto result = RunBatch({"--program-folder", prog, "update-db"}, GetParam().fileSizeLimit);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.Lines(), (Lines{"Trying to download release database", "Download unsuccessful"}));
  EXPECT_EQ(ReadText(prog + "/NDSRELS.INI"), kOldDatabase);
  EXPECT_FALSE(test::Exists(prog + "/NDSRELS.TMP"));
}

// Each case isolates one cause. The 404 carries a well-formed body, so only its status can refuse
// it; the HTML page comes with 200, so only its content can; the last body is a valid list of 9020
// bytes, over the 4096 limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchUpdateDbFailure,
    ::testing::Values(BatchFailure{"NotFound", 404, "[NEWKEY]\r\nName=x\r\n", 0},
                      BatchFailure{"NotADatabase", 200, "<html>gone</html>\r\n", 0},
                      BatchFailure{"FullDisk", 200, "[NEWKEY]\r\n" + std::string(9000, ';') + "\r\nName=x\r\n", 4096}),
    [](const ::testing::TestParamInfo<BatchFailure>& param) { return std::string(param.param.name); });

TEST_F(BatchUpdateDbTest, TakesNoArguments) {
  const auto result = RunBatch({"--program-folder", prog, "update-db", "extra"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("update-db"), std::string::npos);
  EXPECT_NE(result.err.find("usage: kelvra-batch"), std::string::npos);
}

TEST_F(BatchUpdateDbTest, ATemporaryFileThatCannotBeCreatedIsAnError) {
  // A folder of that name blocks the creation of the file, whatever rights the test runs with.
  std::filesystem::create_directory(prog + "/NDSRELS.TMP");
  ScriptedResponse response;
  response.body = "[NEWKEY]\r\nName=x\r\n";
  HttpTestServer server(response);
  UseServer(server);

  const auto result = RunBatch({"--program-folder", prog, "update-db"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.Lines(), Lines{"Trying to download release database"});
  EXPECT_NE(result.err.find("NDSRELS.TMP"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace kelvra
