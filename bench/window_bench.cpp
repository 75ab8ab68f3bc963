// The window: the time from process start to the main window shown (offscreen platform) for a
// bare and a full program folder, and the longest stall of the window's event loop while the
// Trim command trims the ROM inside a 7z archive of a 128 MiB image. Prints one line per figure.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidgetItem>
#include <QTimer>
#include <QWindow>

#include "bench_support.h"
#include "gui/file_list_box.h"
#include "gui/program_windows.h"

namespace fs = std::filesystem;
using kelvra::bench::Median;
using kelvra::bench::RunProcess;

namespace {

constexpr std::uint32_t kMiB = 1U << 20U;

double MonotonicSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Longest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// With --trace (after --many-roms): each gap over 30 ms and each event delivery on the
// window's thread that takes over 20 ms, with the monotonic time of both, so a stall can be
// pinned on a receiver.
bool traceStalls = false;

class TracingApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (!traceStalls || depth_ > 0) {
      return QApplication::notify(receiver, event);
    }
    ++depth_;
    const double start = MonotonicSeconds();
    const int type = event->type();
    const bool result = QApplication::notify(receiver, event);
    const double ms = (MonotonicSeconds() - start) * 1e3;
    --depth_;
    if (ms > 20) {
      std::fprintf(stderr, "trace: at %.3f s, %.1f ms delivering event %d to %s \"%s\"\n", start, ms, type,
                   receiver->metaObject()->className(), qPrintable(receiver->objectName()));
    }
    return result;
  }

 private:
  int depth_ = 0;
};

kelvra::gui::WindowEnvironment EnvironmentFor(const fs::path& programFolder) {
  kelvra::gui::WindowEnvironment environment;
  environment.programFolder = programFolder.string();
  environment.showError = [](const QString& text) { std::fprintf(stderr, "error box: %s\n", qPrintable(text)); };
  environment.openAddress = [](const QString&) { return true; };
  return environment;
}

// The child: what the program's entry does, then prints the seconds since `spawnedAt` once the
// main window's first paint is done.
int StartupChild(int argc, char** argv) {
  const fs::path programFolder = argv[2];
  const double spawnedAt = std::strtod(argv[3], nullptr);
  QApplication application(argc, argv);
  kelvra::gui::ConfigureApplication();
  kelvra::gui::ProgramWindows windows{EnvironmentFor(programFolder)};

  struct FirstPaint : QObject {
    double spawnedAt = 0;
    bool seen = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && !seen) {
        seen = true;
        // Queued behind the paint itself.
        QTimer::singleShot(0, [this] {
          std::printf("%.6f\n", MonotonicSeconds() - spawnedAt);
          QApplication::quit();
        });
      }
      return QObject::eventFilter(watched, event);
    }
  } firstPaint;
  firstPaint.spawnedAt = spawnedAt;
  windows.Form1().installEventFilter(&firstPaint);
  windows.Form1().show();
  return QApplication::exec();
}

// Files left in TEMP by an interrupted run; start-up empties the folder.
void WriteStaleScratchFiles(const fs::path& folder) {
  fs::create_directories(folder / "TEMP" / "left over");
  for (int i = 0; i < 50; ++i) {
    std::ofstream(folder / "TEMP" / ("stale" + std::to_string(i) + ".nds")) << "x";
  }
}

// A program folder as a long-time user has it: settings, a database of 6,000 releases and the
// three background pictures (its stale TEMP files are written before each start).
void FillProgramFolder(const fs::path& folder, const fs::path& source) {
  std::ofstream(folder / "KELVRA2.INI") << "[PATHS]\nSTART PATH=" << source.string()
                                        << "\nCustom Output=" << source.string()
                                        << "\n[SETS]\nStatusLog=0\nRepackAs=1\n"
                                        << "[RENAMER]\nRelease No=1\nCountry Code=1\n[WINDOW]\nTop=40\nLeft=40\n";
  std::ofstream database(folder / "NDSRELS.INI", std::ios::binary);
  for (int i = 0; i < 6000; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "A%03XE%02X%08X", i % 0xFFF, i % 0xFF, static_cast<unsigned>(i) * 2654435761U);
    database << "[" << key << "]\r\nRelease No=" << i + 1 << "\r\nName=Game Number " << i
             << " The Adventure\r\nCountry=USA\r\nLanguages=" << (i % 5) + 1 << "\r\n";
  }
  for (const char* name : {"background.png", "background2.jpg", "background3.bmp"}) {
    QImage picture(256, 256, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    picture.save(QString::fromStdString((folder / name).string()));
  }
}

void MeasureStartup(const std::string& self, const fs::path& programFolder, const char* what, bool staleScratch,
                    int rounds) {
  std::vector<double> seconds;
  const fs::path out = programFolder.parent_path() / "startup.out";
  for (int i = 0; i < rounds; ++i) {
    if (staleScratch) {
      WriteStaleScratchFiles(programFolder);
    }
    char spawnedAt[32];
    std::snprintf(spawnedAt, sizeof spawnedAt, "%.6f", MonotonicSeconds());
    const auto result = RunProcess({self, "--startup-child", programFolder.string(), spawnedAt}, out.string());
    double value = 0;
    std::ifstream(out) >> value;
    if (result.exitCode != 0 || value <= 0) {
      std::fprintf(stderr, "window_bench: start-up round failed (exit %d)\n", result.exitCode);
      continue;
    }
    seconds.push_back(value);
  }
  std::printf("process start to main window shown, %s program folder: median %.3f s, slowest %.3f s (%zu rounds)\n",
              what, Median(seconds), Longest(seconds), seconds.size());
}

double ThreadCpuMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Clicks Trim with the entries `select` picks selected and samples the event loop every
// millisecond until the command frame has ended; returns the gaps between samples in
// milliseconds, and in `busy` the processor time the window's thread used in each gap (on a
// loaded machine a gap can be mostly a wait for a processor, with the thread idle in poll).
double roundStart = 0;  // monotonic seconds at the click, for the traced gaps

std::vector<double> TrimWhileSampling(kelvra::gui::MainWindow& form, double& runSeconds, std::vector<double>& busy,
                                      const std::function<void(kelvra::gui::FileListBox&)>& select) {
  // The controls as the window names them.
  auto* sourceFileList = form.findChild<kelvra::gui::FileListBox*>(QStringLiteral("FileListBox1"));
  auto* trimButton = form.findChild<QAbstractButton*>(QStringLiteral("JvTransparentButton1"));
  if (sourceFileList == nullptr || trimButton == nullptr) {
    std::fprintf(stderr, "window_bench: the window has no FileListBox1 or JvTransparentButton1\n");
    return {};
  }
  sourceFileList->Reread();
  select(*sourceFileList);
  std::vector<double> gaps;
  QElapsedTimer clock;
  qint64 last = 0;
  double lastCpu = ThreadCpuMilliseconds();
  busy.clear();
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    gaps.push_back(static_cast<double>(now - last) / 1e6);
    last = now;
    const double cpu = ThreadCpuMilliseconds();
    busy.push_back(cpu - lastCpu);
    lastCpu = cpu;
  });
  // The frame's end (refresh of the output panel, publishing the log) runs after Ended; keep
  // sampling a little longer so it is counted.
  QTimer stop;
  stop.setSingleShot(true);
  QObject::connect(&stop, &QTimer::timeout, qApp, &QCoreApplication::quit);
  const QMetaObject::Connection ended = QObject::connect(&form.Runs(), &kelvra::gui::RunController::Ended, [&] {
    runSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    stop.start(300);
  });
  clock.start();
  roundStart = MonotonicSeconds();
  tick.start();
  trimButton->click();
  if (!form.Runs().Busy()) {
    std::fprintf(stderr, "window_bench: Trim did not start (enabled %d, %d entries listed, %d selected)\n",
                 static_cast<int>(trimButton->isEnabled()), sourceFileList->count(),
                 static_cast<int>(sourceFileList->selectedItems().size()));
    QObject::disconnect(ended);
    return gaps;
  }
  QApplication::exec();
  tick.stop();
  QObject::disconnect(ended);
  return gaps;
}

void MeasureManyRomStalls(const fs::path& work, int romCount, int rounds);

void MeasureStalls(int& argc, char** argv, const fs::path& work, int rounds) {
  const std::string tool = kelvra::bench::SevenZipTool();
  if (tool.empty()) {
    std::fprintf(stderr, "window_bench: the 7z tool is needed\n");
    return;
  }
  const fs::path program = work / "stall-program";
  const fs::path source = work / "stall-roms";
  fs::create_directories(program);
  fs::create_directories(source);
  kelvra::bench::WritePackableImage((work / "Game.nds").string(), 64 * kMiB, 128 * kMiB);
  RunProcess({tool, "a", "-t7z", "-mx5", (source / "Game.7z").string(), (work / "Game.nds").string()});
  fs::remove(work / "Game.nds");
  std::ofstream(program / "KELVRA2.INI") << "[PATHS]\nSTART PATH=" << source.string() << "\n";

  QApplication application(argc, argv);
  kelvra::gui::ConfigureApplication();
  kelvra::gui::ProgramWindows windows{EnvironmentFor(program)};
  kelvra::gui::MainWindow& form = windows.Form1();
  form.show();
  form.activateWindow();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }

  std::vector<double> longest;
  std::vector<double> runs;
  int failures = 0;
  std::size_t samples = 0;
  int over50 = 0;
  for (int i = 0; i < rounds; ++i) {
    fs::remove(source / "Game.nds");
    double runSeconds = 0;
    std::vector<double> busy;
    const std::vector<double> gaps = TrimWhileSampling(form, runSeconds, busy, [](kelvra::gui::FileListBox& list) {
      for (QListWidgetItem* item : list.findItems(QStringLiteral("Game.7z"), Qt::MatchExactly)) {
        item->setSelected(true);
      }
    });
    const bool trimmed = fs::exists(source / "Game.nds") && fs::file_size(source / "Game.nds") == 64ULL * kMiB;
    failures += trimmed ? 0 : 1;
    samples += gaps.size();
    over50 += static_cast<int>(std::count_if(gaps.begin(), gaps.end(), [](double gap) { return gap > 50; }));
    longest.push_back(Longest(gaps));
    runs.push_back(runSeconds);
  }
  std::printf(
      "event loop during Trim of a .7z (%.1f MiB archive, 128 MiB image, 64 MiB used): longest stall %.1f ms "
      "(worst of %d rounds; median round %.1f ms), %d gaps over 50 ms in %zu samples; run %.2f s median; "
      "%d failed rounds\n",
      static_cast<double>(fs::file_size(source / "Game.7z")) / kMiB, Longest(longest), rounds, Median(longest), over50,
      samples, Median(runs), failures);
  MeasureManyRomStalls(work, 5000, rounds);
}

// The longest of the gaps that end within `seconds` of the click: the stalls while the run
// goes on, apart from the frame's end.
double LongestWithin(const std::vector<double>& gaps, double seconds) {
  double at = 0;
  double longest = 0;
  for (const double gap : gaps) {
    at += gap;
    if (at / 1000 <= seconds) {
      longest = std::max(longest, gap);
    }
  }
  return longest;
}

void PrintLongGaps(const std::vector<double>& gaps, const std::vector<double>& busy, double runSeconds) {
  double at = 0;
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    at += gaps[i];
    if (gaps[i] > 30) {
      std::fprintf(stderr,
                   "gap: %.1f ms (%.1f ms on a processor) ending at %.3f s, %.3f s into the round (run %.3f s)\n",
                   gaps[i], busy[i], roundStart + at / 1000, at / 1000, runSeconds);
    }
  }
}

int CountFilesOfSize(const fs::path& folder, std::uintmax_t size) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    count += entry.file_size() == size ? 1 : 0;
  }
  return count;
}

// The window during a permanent trim of many small plain ROMs: each entry is deselected as
// the run takes it up, a log line arrives per ROM, and the list and the log are shown afresh
// at the end. Runs inside the QApplication that MeasureStalls made.
void MeasureManyRomStalls(const fs::path& work, int romCount, int rounds) {
  const fs::path program = work / "many-program";
  const fs::path source = work / "many-roms";
  fs::create_directories(program);
  std::ofstream(program / "KELVRA2.INI") << "[PATHS]\nSTART PATH=" << source.string() << "\n[TRIM]\nPermatrim=1\n";
  const auto writeRoms = [&] {
    fs::remove_all(source);
    fs::create_directories(source);
    for (int i = 0; i < romCount; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Game %05d.nds", i);
      kelvra::bench::WriteRomImage((source / name).string(), std::uint32_t{32} * 1024, std::uint64_t{256} * 1024, true);
    }
  };
  writeRoms();
  kelvra::gui::ProgramWindows windows{EnvironmentFor(program)};
  kelvra::gui::MainWindow& form = windows.Form1();
  form.show();
  form.activateWindow();

  std::vector<double> longest;
  std::vector<double> longestDuringRun;
  std::vector<double> longestBusy;
  std::vector<double> runs;
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    if (round > 0) {
      writeRoms();
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    form.ClearLog();
    double runSeconds = 0;
    std::vector<double> busy;
    const std::vector<double> gaps =
        TrimWhileSampling(form, runSeconds, busy, [](kelvra::gui::FileListBox& list) { list.SelectAllEntries(); });
    longestBusy.push_back(Longest(busy));
    const int trimmed = CountFilesOfSize(source, std::uintmax_t{32} * 1024);
    if (trimmed != romCount) {
      ++failures;
      const std::vector<std::string> lines = form.State().StatusLog.Lines();
      std::fprintf(stderr, "window_bench: %d of %d trimmed; the log ends with \"%s\" (%zu lines)\n", trimmed, romCount,
                   lines.empty() ? "" : lines.back().c_str(), lines.size());
    }
    longest.push_back(Longest(gaps));
    runs.push_back(runSeconds);
    longestDuringRun.push_back(LongestWithin(gaps, runSeconds));
    if (traceStalls) {
      PrintLongGaps(gaps, busy, runSeconds);
    }
  }
  std::printf(
      "event loop during a permanent trim of %d selected plain ROMs: longest stall %.1f ms (worst of %d rounds; "
      "median round %.1f ms; goal at most 50 ms); longest while the run goes on %.1f ms (the others fall in the "
      "frame's end: list, output panel and log shown afresh); most processor time the window's thread spent "
      "between two turns %.1f ms; run %.2f s median; %d failed rounds\n",
      romCount, Longest(longest), rounds, Median(longest), Longest(longestDuringRun), Longest(longestBusy),
      Median(runs), failures);
  fs::remove_all(source);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "--startup-child") {
    return StartupChild(argc, argv);
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kelvra-window-bench";
  const int rounds = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 9;
  if (argc > 3 && std::string(argv[3]) == "--many-roms") {
    fs::remove_all(work);
    fs::create_directories(work);
    traceStalls = argc > 4 && std::string(argv[4]) == "--trace";
    TracingApplication application(argc, argv);

    kelvra::gui::ConfigureApplication();
    MeasureManyRomStalls(work, 5000, rounds);
    fs::remove_all(work);
    return 0;
  }
  const std::string self = fs::canonical("/proc/self/exe").string();
  fs::remove_all(work);
  fs::create_directories(work / "bare");
  fs::create_directories(work / "full");
  fs::create_directories(work / "roms");
  FillProgramFolder(work / "full", work / "roms");
  MeasureStartup(self, work / "bare", "bare", false, rounds);
  MeasureStartup(self, work / "full", "full", true, rounds);
  MeasureStalls(argc, argv, work, 3);
  fs::remove_all(work);
  return 0;
}
