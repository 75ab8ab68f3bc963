// "Update release database" from the window: on the worker thread, against a real HTTP server
// on 127.0.0.1, with the renaming commands following the outcome.

#include <QTest>

#include "support/http_test_server.h"
#include "support/rom_builder.h"
#include "window_fixture.h"

using kelvra::test::Find;
using kelvra::test::HttpTestServer;
using kelvra::test::ScriptedResponse;
using kelvra::test::WindowFixture;

namespace {

// The bracketed text is the key that HasRelease is asked for below. The line ends are CRLF and
// count when the file on disk is compared with this text.
const char* const kDatabase = "[AXYE 0A3F SPACEGAME]\r\nRelease No=0042\r\nName=Space Game\r\n";

// Takes the lines as one parameter, so begin and end belong to the same vector even when the
// argument is a fresh result. Only a whole, exact line matches.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. Each test builds its own server
// and window, so none relies on what another left behind.
class DownloadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { kelvra::test::ReachLoopbackDirectly(); }

  void DownloadEnablesTheRenamingCommandsWithoutFreezing() {
    ScriptedResponse response;
    response.body = kDatabase;
    // Sent in small pieces, so the download lasts while the window goes on.
    response.pieceSize = 8;
    // The 57 bytes of kDatabase make eight pieces, seven of 8 bytes and one of 1, so the pauses
    // add up to roughly 150 ms.
    response.piecePause = std::chrono::milliseconds(20);
    HttpTestServer server(response);
    WindowFixture fixture;
    // The server has to exist first, since its address goes into the settings, and the settings
    // have to be written before Start.
    fixture.WriteSettings("[UPDATE]\nServer=" + server.BaseUrl() + "\n");
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    QVERIFY(!Find<QAbstractButton>(form, "JvTransparentButton2")->isEnabled());

    Find<QAbstractButton>(form, "SpeedButton2")->click();
    // No events are processed between the click and this check, so the click itself must mark the
    // run as busy and disable the buttons.
    QVERIFY(form.Runs().Busy());
    QVERIFY(!Find<QAbstractButton>(form, "SpeedButton2")->isEnabled());
    QVERIFY(!Find<QAbstractButton>(form, "JvTransparentButton1")->isEnabled());
    // The window answers while the bytes trickle in.
    QTRY_VERIFY(Contains(fixture.LogLines(), "Trying to download release database"));
    // Still busy after the line was seen, which shows that the log is filled during the run and
    // not only at its end.
    QVERIFY(form.Runs().Busy());
    QTRY_VERIFY_WITH_TIMEOUT(!form.Runs().Busy(), 20000);

    QVERIFY(Contains(fixture.LogLines(), "Download successful"));
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton2")->isEnabled());
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton3")->isEnabled());
    QVERIFY(form.State().ReleaseDatabase.HasRelease("AXYE 0A3F SPACEGAME"));
    // No switch of the lower area, nothing published, no window shown.
    QVERIFY(!form.LogViewShown());
    QVERIFY(fixture.Windows().StatusLogForm().LogText()->toPlainText().isEmpty());
    QVERIFY(fixture.errors.empty());
  }

  // Qt Test runs the test of the same name once for each row.
  void FailedDownloadLeavesRenamingToTheLoadedDatabase_data() {
    QTest::addColumn<bool>("databaseLoaded");
    QTest::newRow("a database loaded at start-up") << true;
    QTest::newRow("no database") << false;
  }

  void FailedDownloadLeavesRenamingToTheLoadedDatabase() {
    QFETCH(bool, databaseLoaded);
    ScriptedResponse response;
    response.status = 404;
    response.body = "missing";
    HttpTestServer server(response);
    WindowFixture fixture;
    fixture.WriteSettings("[UPDATE]\nServer=" + server.BaseUrl() + "\n");
    if (databaseLoaded) {
      kelvra::test::WriteText(fixture.Program("NDSRELS.INI"), kDatabase);
    }
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    QCOMPARE(Find<QAbstractButton>(form, "JvTransparentButton2")->isEnabled(), databaseLoaded);
    Find<QAbstractButton>(form, "SpeedButton2")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Runs().Busy(), 20000);
    // A local vector keeps the iterators below valid. The reason for the failure is expected
    // directly after "Download unsuccessful".
    const std::vector<std::string> lines = fixture.LogLines();
    const auto failed = std::find(lines.begin(), lines.end(), "Download unsuccessful");
    // QVERIFY leaves the test when it fails, so failed[1] is read only if that element exists.
    QVERIFY(failed != lines.end() && failed + 1 != lines.end());
    QCOMPARE(failed[1], std::string("Download failed: the server answered with HTTP status 404"));
    // The database in memory and on disk is intact: renaming goes on with it.
    QCOMPARE(Find<QAbstractButton>(form, "JvTransparentButton2")->isEnabled(), databaseLoaded);
    QCOMPARE(Find<QAbstractButton>(form, "JvTransparentButton3")->isEnabled(), databaseLoaded);
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton1")->isEnabled());
    if (databaseLoaded) {
      QCOMPARE(kelvra::test::ReadText(fixture.Program("NDSRELS.INI")), std::string(kDatabase));
      QVERIFY(form.State().ReleaseDatabase.HasRelease("AXYE 0A3F SPACEGAME"));
    }
  }

  void CancelledDownloadSaysSo() {
    ScriptedResponse response;
    response.body = kDatabase;
    // Trickles in, so that Cancel comes while it is under way.
    response.pieceSize = 4;
    // In pieces of 4 bytes the 57 bytes take 15 pieces, about 1.5 seconds in which to cancel.
    response.piecePause = std::chrono::milliseconds(100);
    HttpTestServer server(response);
    WindowFixture fixture;
    fixture.WriteSettings("[UPDATE]\nServer=" + server.BaseUrl() + "\n");
    kelvra::test::WriteText(fixture.Program("NDSRELS.INI"), kDatabase);
    fixture.Start();
    kelvra::gui::MainWindow& form = fixture.Form();
    Find<QAbstractButton>(form, "SpeedButton2")->click();
    // Waiting for this line makes sure that the download has begun before Cancel is clicked.
    QTRY_VERIFY(Contains(fixture.LogLines(), "Trying to download release database"));
    Find<QAbstractButton>(form, "CancelButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Runs().Busy(), 20000);
    const std::vector<std::string> lines = fixture.LogLines();
    // A cancelled run logs the same "Download unsuccessful" as a failed one, with the cancellation
    // in place of the error.
    QCOMPARE(lines.back(), std::string("Download cancelled"));
    QCOMPARE(lines[lines.size() - 2], std::string("Download unsuccessful"));
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton2")->isEnabled());
  }
};

QTEST_MAIN(DownloadTest)
#include "download_test.moc"
