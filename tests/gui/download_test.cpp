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

const char* const kDatabase = "[AXYE 0A3F SPACEGAME]\r\nRelease No=0042\r\nName=Space Game\r\n";

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

class DownloadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { kelvra::test::ReachLoopbackDirectly(); }

  void DownloadEnablesTheRenamingCommandsWithoutFreezing() {
    ScriptedResponse response;
    response.body = kDatabase;
    // Sent in small pieces, so the download lasts while the window goes on.
    response.pieceSize = 8;
    response.piecePause = std::chrono::milliseconds(20);
    HttpTestServer server(response);
    WindowFixture fixture;
    fixture.WriteSettings("[UPDATE]\nServer=" + server.BaseUrl() + "\n");
    fixture.Start();
    kelvra::gui::TForm1& form = fixture.Form();
    QVERIFY(fixture.ShowAndActivate());
    QVERIFY(!Find<QAbstractButton>(form, "JvTransparentButton2")->isEnabled());

    Find<QAbstractButton>(form, "SpeedButton2")->click();
    QVERIFY(form.Runs().Busy());
    QVERIFY(!Find<QAbstractButton>(form, "SpeedButton2")->isEnabled());
    QVERIFY(!Find<QAbstractButton>(form, "JvTransparentButton1")->isEnabled());
    // The window answers while the bytes trickle in.
    QTRY_VERIFY(Contains(fixture.LogLines(), "Trying to download release database"));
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

  void FailedDownloadDisablesThem() {
    ScriptedResponse response;
    response.status = 404;
    response.body = "missing";
    HttpTestServer server(response);
    WindowFixture fixture;
    fixture.WriteSettings("[UPDATE]\nServer=" + server.BaseUrl() + "\n");
    kelvra::test::WriteText(fixture.Program("NDSRELS.INI"), kDatabase);
    fixture.Start();
    kelvra::gui::TForm1& form = fixture.Form();
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton2")->isEnabled());
    Find<QAbstractButton>(form, "SpeedButton2")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Runs().Busy(), 20000);
    QVERIFY(Contains(fixture.LogLines(), "Download unsuccessful"));
    QVERIFY(!Find<QAbstractButton>(form, "JvTransparentButton2")->isEnabled());
    QVERIFY(!Find<QAbstractButton>(form, "JvTransparentButton3")->isEnabled());
    QVERIFY(Find<QAbstractButton>(form, "JvTransparentButton1")->isEnabled());
    QCOMPARE(kelvra::test::ReadText(fixture.Program("NDSRELS.INI")), std::string(kDatabase));
  }
};

QTEST_MAIN(DownloadTest)
#include "download_test.moc"
