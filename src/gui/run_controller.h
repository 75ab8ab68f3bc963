#pragma once
// Runs one command at a time on a worker thread, so the window never freezes. Each run holds
// the scratch folder's lock, so no other window or kelvra-batch shares the folder meanwhile. The run talks
// to the window through RunHost: options from the options model's snapshot, progress
// and handled entries as queued signals, cancellation as a flag checked between entries.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>

#include "state/app_state.h"
#include "state/run_host.h"
#include "state/run_options.h"
#include "util/scratch_lock.h"

namespace kelvra::gui {

class RunController : public QObject {
  Q_OBJECT

 public:
  using Work = std::function<void(RunHost& host)>;
  // Runs on the window's thread when the run has ended: no error text after success.
  using Finished = std::function<void(const std::optional<QString>& error)>;

  // `currentOptions` is called from the worker thread.
  RunController(AppState& state, std::function<RunOptions()> currentOptions, QObject* parent = nullptr);
  ~RunController() override;
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  [[nodiscard]] bool Busy() const { return busy_; }
  // False, and nothing starts, while another run is under way.
  bool Start(Work work, Finished finished);
  // Asks the run to stop before its next entry.
  void Cancel();
  [[nodiscard]] bool CancelRequested() const { return cancel_; }
  // Blocks until the run has ended (shutdown); its Finished does not run.
  void Wait();

  // A source entry the run has taken up: its row in the list the run started from, and its name.
  struct HandledEntry {
    int row = 0;
    std::string name;
  };
  // The entries taken up since the last call, oldest first.
  [[nodiscard]] std::vector<HandledEntry> TakeHandledEntries();

 signals:
  void Started();
  void Ended();
  // On the window's thread: the newest count of entries done.
  void ProgressChanged(int done, int total);
  // The run took up the file `name`.
  void FileStarted(const QString& name);
  // The current file's archive has unpacked `bytes` so far; sent a megabyte apart at most.
  void UnpackProgressChanged(qint64 bytes);
  // The worker has a new count; delivered once however many came meanwhile.
  void ProgressPending();
  // Entries were taken up by the run; one signal covers every entry taken up before it is
  // delivered, so a run of thousands of small files never floods the window.
  void EntriesHandled();
  // The worker's last word, delivered on the window's thread.
  void WorkerDone(bool failed, const QString& error);

 private:
  class Host;
  void Complete(const std::optional<QString>& error);
  // Held for the whole run; none when the user cancelled while another run held it.
  std::optional<ScratchFolderLock> LockScratchFolder(RunHost& host);

  AppState& state_;
  std::function<RunOptions()> currentOptions_;
  std::thread worker_;
  Finished finished_;
  bool busy_ = false;
  std::atomic<bool> cancel_{false};
  std::atomic<int> progressDone_{0};
  std::atomic<int> progressTotal_{0};
  std::atomic<bool> progressPending_{false};
  std::mutex handledMutex_;
  std::vector<HandledEntry> handled_;
};

}  // namespace kelvra::gui
