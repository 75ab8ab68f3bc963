/*
 * Drives the downloader against local test servers that answer as each test prescribes, faults
 * included. DownloadFile is judged by its result and by the target: true goes with a file that
 * holds exactly the body, false with no file at all, and an IoError with a target that could not
 * be created. The steps OpenTransfer, ReadChunk and CloseTransfer are also called by hand, in that
 * order, with the failed flag looked at after opening and after each read. Where leaks are
 * checked, the probe is made before the server starts and asked once the server is gone.
 */
#include "net/easy_www.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_size_limit.h"
#include "support/http_test_server.h"
#include "support/ownership_probe.h"
#include "support/read_only_folder.h"
#include "support/rom_builder.h"
#include "support/temp_dir.h"
#include "support/tls_test_server.h"
#include "util/io_error.h"

namespace kelvra {
namespace {

using test::HttpTestServer;
using test::ScriptedResponse;
using Ending = ScriptedResponse::Ending;

constexpr const char* kErrorHost = "errors.hosting.test";

// Text of exactly `size` bytes, line by line, so a position in it is easy to aim at.
std::string Filler(std::size_t size, char letter = 'a') {
  // A line is 31 letters and CR LF, 33 bytes, and the next line takes the next letter, so a lost
  // or swapped chunk shows in a comparison. The cut may fall inside a line: Filler(1024) is 31
  // full lines, 1023 bytes, and a single 'f' from the 32nd.
  std::string text;
  while (text.size() < size) {
    text += std::string(31, letter) + "\r\n";
    letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
  }
  text.resize(size);
  return text;
}

DownloadOptions QuickOptions() {
  DownloadOptions options;
  options.errorHost = kErrorHost;
  options.limits.connectTimeout = std::chrono::milliseconds(2000);
  // A loopback transfer is far faster; a stall is found in about a second.
  options.limits.lowSpeedTime = std::chrono::seconds(1);
  options.limits.lowSpeedLimit = 4096;
  return options;
}

std::string Url(const HttpTestServer& server) {
  return server.BaseUrl() + "/Varnholt/NDSRELS.INI";
}

TEST(ErrorPageMarkers, HaveTheirExactTexts) {
  // The marker ends with the quote after EN and leaves out the closing '>', so a doctype that goes
  // on with an address still matches, as in the DoctypeFirstChunk case.
  EXPECT_EQ(kFramesetDoctypeMarker.size(), 58U);
  EXPECT_EQ(kFramesetDoctypeMarker, R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Frameset//EN")");
  EXPECT_EQ(ErrorRefreshMarker("err.example.test"),
            R"(<meta http-equiv="REFRESH" content="0; URL=http://err.example.test/index.php?i=error">)");
}

struct ChunkCase {
  std::size_t bodySize;
  std::size_t pieceSize;  // how the server splits its writes
};

class ChunkSequence : public ::testing::TestWithParam<ChunkCase> {};

// However the body arrives, the reads hand it out in whole chunks of 1024 bytes, fewer only
// in the last, and then one empty read that finishes the transfer.
TEST_P(ChunkSequence, ReadsWholeChunksInOrder) {
  const ChunkCase c = GetParam();
  ScriptedResponse response;
  response.body = Filler(c.bodySize);
  response.pieceSize = c.pieceSize;
  HttpTestServer server(response);

  THTTPFileTransfer transfer;
  OpenTransfer(transfer, Url(server), QuickOptions());
  ASSERT_FALSE(transfer.failed);
  std::string received;
  std::vector<std::uint32_t> sizes;
  // Bounds a reader that never finishes. The largest body, 200000 bytes, needs 196 chunks and one
  // empty read, far below 10000.
  for (int guard = 0; guard < 10000; ++guard) {
    ReadChunk(transfer);
    ASSERT_FALSE(transfer.failed);
    // Tested before the size is recorded, or the empty last read would be counted as a chunk of 0
    // bytes.
    if (transfer.finished) {
      EXPECT_EQ(transfer.bytesRead, 0U);
      break;
    }
    sizes.push_back(transfer.bytesRead);
    received.append(transfer.buffer.get() + transfer.chunkStart, transfer.bytesRead);
  }
  CloseTransfer(transfer);

  ASSERT_TRUE(transfer.finished);
  EXPECT_EQ(received, response.body);
  // Rounds up: 5000 bytes give 6023 / 1024 = 5 chunks, the last of 904 bytes. 4096 bytes give 4
  // chunks with a full last one, which is why a remainder of 0 stands for 1024 below.
  ASSERT_EQ(sizes.size(), (c.bodySize + 1023) / 1024);
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
    EXPECT_EQ(sizes[i], 1024U) << "chunk " << i;
  }
  EXPECT_EQ(sizes.back(), c.bodySize % 1024 == 0 ? 1024U : c.bodySize % 1024);
  EXPECT_FALSE(transfer.buffer);
  EXPECT_FALSE(transfer.request);
  EXPECT_FALSE(transfer.connection);
}

// The pieces are smaller than a chunk (333, 700), equal to it (1024) and larger (1500, 9000), so
// reads may have to join deliveries as well as split them.
INSTANTIATE_TEST_SUITE_P(Deliveries, ChunkSequence,
                         ::testing::Values(ChunkCase{5000, 0}, ChunkCase{5000, 700}, ChunkCase{5000, 1500},
                                           ChunkCase{4096, 1024}, ChunkCase{3, 0}, ChunkCase{200000, 0},
                                           ChunkCase{70000, 9000}, ChunkCase{20000, 333}));

TEST(DownloadFile, WritesTheBodyOverAStaleTarget) {
  test::TempDir dir;
  const std::string target = dir / "NDSRELS.TMP";
  test::WriteText(target, Filler(50000, 'q'));  // longer than the body: must not survive
  ScriptedResponse response;
  response.body = "[ABCD]\r\nName=Game\r\n" + Filler(3000);
  response.pieceSize = 500;
  HttpTestServer server(response);

  ASSERT_TRUE(DownloadFile(Url(server), target, QuickOptions()));
  EXPECT_EQ(test::ReadText(target), response.body);
}

// A plain GET of the path, with no agent and no extra headers.
TEST(DownloadFile, SendsAPlainGet) {
  test::TempDir dir;
  ScriptedResponse response;
  response.body = "[ABCD]\r\nName=Game\r\n";
  HttpTestServer server(response);

  ASSERT_TRUE(DownloadFile(Url(server), dir / "NDSRELS.TMP", QuickOptions()));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_TRUE(requests[0].starts_with("GET /Varnholt/NDSRELS.INI HTTP/1.1\r\n")) << requests[0];
  EXPECT_EQ(requests[0].find("User-Agent"), std::string::npos) << requests[0];
  EXPECT_EQ(requests[0].find("Accept-Encoding"), std::string::npos) << requests[0];
}

TEST(DownloadFile, FetchesOverHttps) {
  test::TempDir dir;
  const std::string body = "[ABCD]\r\nName=Secure\r\n" + Filler(5000);
  std::filesystem::create_directories(dir / "www/Varnholt");
  test::WriteText(dir / "www/Varnholt/NDSRELS.INI", body);
  test::TlsTestServer server(dir / "www", dir.Path());
  DownloadOptions options = QuickOptions();
  // The server's own certificate serves as the authority here. The next test leaves this out, and
  // the same kind of server is refused.
  options.caFile = server.CertificateFile();

  ASSERT_TRUE(DownloadFile(server.BaseUrl() + "/Varnholt/NDSRELS.INI", dir / "NDSRELS.TMP", options));
  EXPECT_EQ(test::ReadText(dir / "NDSRELS.TMP"), body);
}

// The server's certificate is checked: one that no trusted authority signed fails.
TEST(DownloadFile, RefusesAnUntrustedCertificate) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "www/Varnholt");
  test::WriteText(dir / "www/Varnholt/NDSRELS.INI", "[ABCD]\r\nName=Secure\r\n");
  test::TlsTestServer server(dir / "www", dir.Path());

  EXPECT_FALSE(DownloadFile(server.BaseUrl() + "/Varnholt/NDSRELS.INI", dir / "NDSRELS.TMP", QuickOptions()));
  EXPECT_FALSE(test::Exists(dir / "NDSRELS.TMP"));
}

// The system's proxy settings (here: the environment) are honoured.
TEST(DownloadFile, GoesThroughTheConfiguredProxy) {
  ScriptedResponse response;
  response.body = "[ABCD]\r\nName=Proxied\r\n";
  HttpTestServer proxy(response);
  test::TempDir dir;
  const std::string url = "http://release-server.test/Varnholt/NDSRELS.INI";
  const char* before = std::getenv("http_proxy");
  // A copy, since the pointer from getenv may no longer give the old value once setenv has run.
  const std::string saved = before != nullptr ? before : "";
  ::setenv("http_proxy", proxy.BaseUrl().c_str(), 1);
  // Names under .test are reserved and do not resolve publicly, so the request has to go through
  // the proxy to succeed. The result is kept and asserted only after the environment is restored:
  // a failing ASSERT returns at once and would leave the proxy set for later tests.
  const bool ok = DownloadFile(url, dir / "NDSRELS.TMP", QuickOptions());
  if (before != nullptr) {
    ::setenv("http_proxy", saved.c_str(), 1);
  } else {
    ::unsetenv("http_proxy");
  }

  ASSERT_TRUE(ok);
  EXPECT_EQ(test::ReadText(dir / "NDSRELS.TMP"), response.body);
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1U);
  // A proxy gets the whole address in the request line, where SendsAPlainGet expects the path
  // alone.
  EXPECT_TRUE(requests[0].starts_with("GET " + url + " HTTP/1.1\r\n")) << requests[0];
}

TEST(DownloadFile, FollowsARedirect) {
  test::TempDir dir;
  ScriptedResponse final;
  final.body = "[ABCD]\r\nName=Moved\r\n";
  HttpTestServer finalServer(final);
  ScriptedResponse redirect;
  redirect.status = 302;
  redirect.location = Url(finalServer);
  HttpTestServer redirectServer(redirect);

  ASSERT_TRUE(DownloadFile(Url(redirectServer), dir / "NDSRELS.TMP", QuickOptions()));
  EXPECT_EQ(test::ReadText(dir / "NDSRELS.TMP"), final.body);
}

struct MarkerCase {
  const char* name;
  std::string marker;
  std::size_t offset;  // where the marker starts in the body
  bool recognised;
};

class ErrorPage : public ::testing::TestWithParam<MarkerCase> {};

// Every chunk is tested at its start; a marker elsewhere, split over two chunks or longer
// than what is left of the body does not count.
TEST_P(ErrorPage, IsRecognisedOnlyAtTheStartOfAChunk) {
  const MarkerCase& c = GetParam();
  std::string body = Filler(c.offset) + c.marker;
  // Leaves out the ShortLastChunk case, whose 40 bytes must stay the end of the body: after 1024
  // bytes of filler they form a last chunk shorter than the 58 bytes of the full marker.
  if (c.marker.size() > 40) {
    body += "\r\n" + Filler(3000);  // the marker is not in the last chunk
  }
  ScriptedResponse response;
  response.body = body;
  response.pieceSize = 700;  // deliveries that do not line up with the chunks
  HttpTestServer server(response);
  test::TempDir dir;
  const std::string target = dir / "NDSRELS.TMP";

  const bool ok = DownloadFile(Url(server), target, QuickOptions());

  EXPECT_EQ(ok, !c.recognised);
  // Holds for a late chunk as well: with the marker at 2048, two good chunks came before it and
  // still no file may remain.
  EXPECT_EQ(test::Exists(target), !c.recognised);
  if (ok) {
    EXPECT_EQ(test::ReadText(target), body);
  }
}

std::string Refresh() {
  return ErrorRefreshMarker(kErrorHost);
}
std::string Doctype() {
  return std::string(kFramesetDoctypeMarker);
}

// Offsets 0, 2048 and 4096 are chunk starts and count. 2048 - 10 puts 10 of the doctype's 58 bytes
// at the end of the second chunk and 48 in the third, and 1024 - 1 leaves a single byte in the
// first, so no chunk starts with a whole marker. Host and letter case have to match too.
INSTANTIATE_TEST_SUITE_P(
    Markers, ErrorPage,
    ::testing::Values(
        MarkerCase{"DoctypeFirstChunk", Doctype() + " \"http://www.w3.org/TR/html4/frameset.dtd\">", 0, true},
        MarkerCase{"RefreshFirstChunk", Refresh(), 0, true}, MarkerCase{"DoctypeThirdChunk", Doctype(), 2048, true},
        MarkerCase{"RefreshFifthChunk", Refresh(), 4096, true},
        MarkerCase{"DoctypeSplitOverChunks", Doctype(), 2048 - 10, false},
        MarkerCase{"RefreshSplitOverChunks", Refresh(), 1024 - 1, false},
        MarkerCase{"DoctypeOneByteIn", Doctype(), 1, false},
        MarkerCase{"RefreshOfAnotherHost", ErrorRefreshMarker("elsewhere.test"), 0, false},
        MarkerCase{"ShortLastChunk", Doctype().substr(0, 40), 1024, false},
        MarkerCase{"LowerCaseDoctype", "<!doctype html public \"-//W3C//DTD HTML 4.01 Frameset//EN\"", 0, false}),
    [](const ::testing::TestParamInfo<MarkerCase>& param) { return std::string(param.param.name); });

struct FailureCase {
  const char* name;
  ScriptedResponse response;
  std::int64_t maxBytes = 0;  // 0: the default cap
};

class FailedDownload : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedDownload, LeavesNoTarget) {
  const FailureCase& c = GetParam();
  test::TempDir dir;
  // Taken before the server opens its sockets and checked after it closed them.
  const test::OwnershipProbe probe({dir.Path()});
  {
    HttpTestServer server(c.response);
    const std::string target = dir / "NDSRELS.TMP";
    // The old file has to go even when the answer is an error or never comes, or a caller could
    // take it for a fresh download.
    test::WriteText(target, "stale from an earlier attempt");
    DownloadOptions options = QuickOptions();
    if (c.maxBytes > 0) {
      options.limits.maxBytes = c.maxBytes;
    }

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(DownloadFile(Url(server), target, options));
    EXPECT_FALSE(test::Exists(target));
    // Only a bound on a hang, far above the one-second limits used here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  }
  // No descriptor of the download stays open, and nothing is left beside the target.
  EXPECT_EQ(probe.Leaks(), std::vector<std::string>{});
}

ScriptedResponse Scripted(int status, std::string body, Ending ending = Ending::Complete,
                          long long declaredLength = -1) {
  ScriptedResponse r;
  r.status = status;
  r.body = std::move(body);
  r.ending = ending;
  r.declaredLength = declaredLength;
  return r;
}

constexpr std::string_view kSmallDatabase = "[ABCD]\r\nName=Game\r\n";

// The cases are a status that brings no database, a body that stops early, a server that stalls or
// stays silent, and a size over the cap. Two of them announce more than they send: 19 bytes of
// body against 200000, or against 64 * 1024 * 1024 + 1 = 67108865 where the case sets no cap of
// its own.
INSTANTIATE_TEST_SUITE_P(
    Responses, FailedDownload,
    ::testing::Values(
        FailureCase{"NotFound", Scripted(404, std::string(kSmallDatabase))},
        FailureCase{"ServerError", Scripted(500, std::string(kSmallDatabase))},
        FailureCase{"NotModified", Scripted(304, "")},
        FailureCase{"CutShort", Scripted(200, std::string(kSmallDatabase) + Filler(5000), Ending::CutShort)},
        FailureCase{"StallsInTheBody", Scripted(200, std::string(kSmallDatabase) + Filler(1500), Ending::Stall)},
        FailureCase{"NeverAnswers", Scripted(200, "", Ending::SilentAtStart)},
        FailureCase{"EndlessBody", Scripted(200, Filler(8192), Ending::Endless), 100000},
        FailureCase{"DeclaredAboveCap", Scripted(200, std::string(kSmallDatabase), Ending::Complete, 200000), 100000},
        FailureCase{"DeclaredAboveDefaultCap",
                    Scripted(200, std::string(kSmallDatabase), Ending::Complete, 64LL * 1024 * 1024 + 1)},
        FailureCase{"JustAboveCap", Scripted(200, Filler(4097)), 4096}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

TEST(DownloadFile, AFullDiskFailsTheDownloadAndLeavesNothing) {
  test::TempDir dir;
  const test::OwnershipProbe probe({dir.Path()});
  {
    HttpTestServer server(Scripted(200, std::string(kSmallDatabase) + Filler(200000)));
    // Stands in for a full disk: the body has 200019 bytes and a file can take 4096, so writing
    // fails midway. The limit ends with the block, before the probe looks.
    const test::ScopedFileSizeLimit fullDisk(4096);
    EXPECT_FALSE(DownloadFile(Url(server), dir / "NDSRELS.TMP", QuickOptions()));
  }
  EXPECT_EQ(probe.Leaks(), std::vector<std::string>{});
}

TEST(DownloadFile, ATargetFolderThatIsReadOnlyEndsTheRunAndLeavesNothing) {
  test::TempDir dir;
  const std::string folder = dir.Folder("program");
  const test::OwnershipProbe probe({folder});
  {
    HttpTestServer server(Scripted(200, "[ABCD]\r\nName=Game\r\n"));
    const test::ScopedReadOnlyFolder readOnly(folder);
    // Some users, such as root, are not held back by folder permissions. Without the skip the
    // download would succeed for them and the expected exception would not come.
    if (!readOnly.Active()) {
      GTEST_SKIP() << "this file system cannot make a folder read-only for this user";
    }
    // The target cannot be created here, which throws; a write that fails later returns false, as
    // in the full-disk test.
    EXPECT_THROW((void)DownloadFile(Url(server), folder + "/NDSRELS.TMP", QuickOptions()), IoError);
  }
  EXPECT_EQ(probe.Leaks(), std::vector<std::string>{});
}

TEST(DownloadFile, AcceptsABodyOfExactlyTheCap) {
  ScriptedResponse response;
  response.body = Filler(4096);
  HttpTestServer server(response);
  test::TempDir dir;
  DownloadOptions options = QuickOptions();
  // Together with the JustAboveCap case this fixes the limit as inclusive: 4096 bytes pass and
  // 4097 fail.
  options.limits.maxBytes = 4096;
  ASSERT_TRUE(DownloadFile(Url(server), dir / "NDSRELS.TMP", options));
  EXPECT_EQ(test::ReadText(dir / "NDSRELS.TMP"), response.body);
}

TEST(DownloadFile, FailsOnARefusedConnection) {
  test::TempDir dir;
  const std::string target = dir / "NDSRELS.TMP";
  test::WriteText(target, "stale");
  // Nothing listens on this port, so the connection is refused instead of running into the
  // timeout.
  const std::string url = "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/Varnholt/NDSRELS.INI";

  THTTPFileTransfer transfer;
  OpenTransfer(transfer, url, QuickOptions());
  EXPECT_TRUE(transfer.failed);  // before the first read
  CloseTransfer(transfer);

  EXPECT_FALSE(DownloadFile(url, target, QuickOptions()));
  EXPECT_FALSE(test::Exists(target));
}

TEST(DownloadFile, FailsOnAnAddressItCannotFetch) {
  test::TempDir dir;
  // Other schemes fail just like texts that are no address. /etc/hostname exists on many Linux
  // systems, so a client that took file: addresses would succeed there and be noticed.
  for (const std::string url : {"", "not an address", "ftp://127.0.0.1/Varnholt/NDSRELS.INI", "file:///etc/hostname"}) {
    EXPECT_FALSE(DownloadFile(url, dir / "NDSRELS.TMP", QuickOptions())) << url;
    EXPECT_FALSE(test::Exists(dir / "NDSRELS.TMP")) << url;
  }
}

TEST(DownloadFile, EndsWhenCancelled) {
  ScriptedResponse response;
  response.ending = Ending::SilentAtStart;
  HttpTestServer server(response);
  test::TempDir dir;
  DownloadOptions options = QuickOptions();
  // Moves the stall limit out of the way: with a silent server and 600 seconds, the callback has
  // to end the download.
  options.limits.lowSpeedTime = std::chrono::seconds(600);
  int asked = 0;
  // Answers true from the third question on, so it must be asked repeatedly while no data arrives.
  // The counter is captured by reference, which lets the test read it afterwards.
  options.cancelled = [&asked] { return ++asked >= 3; };

  EXPECT_FALSE(DownloadFile(Url(server), dir / "NDSRELS.TMP", options));
  EXPECT_GE(asked, 3);
  EXPECT_FALSE(test::Exists(dir / "NDSRELS.TMP"));
}

TEST(DownloadFile, RaisesWhenTheTargetCannotBeCreated) {
  ScriptedResponse response;
  response.body = kSmallDatabase;
  HttpTestServer server(response);
  test::TempDir dir;
  EXPECT_THROW(static_cast<void>(DownloadFile(Url(server), dir / "missing/NDSRELS.TMP", QuickOptions())), IoError);
}

// A stale file of the download's name, a link or a hard link, is removed and never written
// through: what it pointed at stays as it was, and the download is a file of its own.
TEST(DownloadFile, NeverWritesThroughALink) {
  ScriptedResponse response;
  response.body = kSmallDatabase;
  HttpTestServer server(response);
  for (const bool hardLink : {false, true}) {
    SCOPED_TRACE(hardLink ? "hard link" : "symbolic link");
    test::TempDir dir;
    const std::string outside = dir / "outside.txt";
    test::WriteText(outside, "keep me");
    if (hardLink) {
      std::filesystem::create_hard_link(outside, dir / "NDSRELS.TMP");
    } else {
      std::filesystem::create_symlink(outside, dir / "NDSRELS.TMP");
    }

    ASSERT_TRUE(DownloadFile(Url(server), dir / "NDSRELS.TMP", QuickOptions()));
    EXPECT_EQ(test::ReadText(outside), "keep me");
    // symlink_status looks at the name itself; status would follow a surviving link and report its
    // target as a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "NDSRELS.TMP")));
    // A file still shared with outside.txt would have a count of 2.
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "NDSRELS.TMP"), 1U);
    EXPECT_EQ(test::ReadText(dir / "NDSRELS.TMP"), kSmallDatabase);
  }
}

// An https address never falls back to plain http through a redirect.
TEST(DownloadFile, RefusesARedirectFromHttpsToHttp) {
  ScriptedResponse plain;
  plain.body = kSmallDatabase;
  HttpTestServer plainServer(plain);
  test::TempDir dir;
  std::filesystem::create_directories(dir / "www");
  // The file is a complete response with status line and headers, since the server below is
  // started to send whole responses. That is how it can answer with a redirect.
  test::WriteText(dir / "www/NDSRELS.INI",
                  "HTTP/1.0 302 Found\r\nLocation: " + Url(plainServer) + "\r\nContent-Length: 0\r\n\r\n");
  test::TlsTestServer server(dir / "www", dir.Path(), test::TlsTestServer::Files::WholeResponses);
  DownloadOptions options = QuickOptions();
  // With the certificate accepted, the failure cannot be put down to the certificate check and has
  // to come from the redirect.
  options.caFile = server.CertificateFile();

  EXPECT_FALSE(DownloadFile(server.BaseUrl() + "/NDSRELS.INI", dir / "NDSRELS.TMP", options));
  // The plain server would deliver a good database if asked, so a failed download is not proof
  // enough: no request may reach it.
  EXPECT_TRUE(plainServer.Requests().empty()) << "the plain server was asked";
  EXPECT_FALSE(std::filesystem::exists(dir / "NDSRELS.TMP"));
}

}  // namespace
}  // namespace kelvra
