#include "gui/run_controller.h"

#include <exception>
#include <utility>

#include "util/scratch_lock.h"

namespace kelvra::gui {

// The worker's side of the window. It runs on the worker thread: everything it tells the
// window goes through signals, which Qt queues onto the window's thread.
class RunController::Host final : public RunHost {
 public:
  explicit Host(RunController& controller) : controller_(controller) {}

  RunOptions CurrentOptions() override { return controller_.currentOptions_(); }

  void EntryHandled(std::size_t index) override {
    const auto& entries = controller_.state_.SourceFileList.entries;
    if (index >= entries.size()) {
      return;
    }
    bool first = false;
    {
      const std::lock_guard lock(controller_.handledMutex_);
      first = controller_.handled_.empty();
      controller_.handled_.push_back({static_cast<int>(index), entries[index].name});
    }
    if (first) {
      emit controller_.EntriesHandled();
    }
  }

  void EntryStarted(const std::string& name, std::int64_t /*bytes*/) override {
    unpackShown_ = 0;
    emit controller_.FileStarted(QString::fromStdString(name));
  }

  void UnpackProgress(std::int64_t bytes) override {
    // A signal per chunk would flood the window's queue: one a megabyte apart keeps the row
    // moving. A count below the last one is the next unpack.
    if (bytes >= unpackShown_ && bytes - unpackShown_ < kUnpackStep) {
      return;
    }
    unpackShown_ = bytes;
    emit controller_.UnpackProgressChanged(bytes);
  }

  void Progress(std::size_t done, std::size_t total) override {
    // Like the handled entries: the window hears of the newest count once per turn of its loop,
    // not once per entry (a progress bar repaints at every new value).
    controller_.progressDone_ = static_cast<int>(done);
    controller_.progressTotal_ = static_cast<int>(total);
    if (!controller_.progressPending_.exchange(true)) {
      emit controller_.ProgressPending();
    }
  }

  bool CancelRequested() override { return controller_.cancel_; }

 private:
  static constexpr std::int64_t kUnpackStep = std::int64_t{1} << 20U;

  RunController& controller_;
  std::int64_t unpackShown_ = 0;  // the count last signalled
};

RunController::RunController(AppState& state, std::function<RunOptions()> currentOptions, QObject* parent)
    : QObject(parent), state_(state), currentOptions_(std::move(currentOptions)) {
  connect(
      this, &RunController::ProgressPending, this,
      [this] {
        progressPending_ = false;
        emit ProgressChanged(progressDone_, progressTotal_);
      },
      Qt::QueuedConnection);
  connect(
      this, &RunController::WorkerDone, this,
      [this](bool failed, const QString& error) { Complete(failed ? std::optional<QString>(error) : std::nullopt); },
      Qt::QueuedConnection);
}

RunController::~RunController() {
  Cancel();
  Wait();
}

bool RunController::Start(Work work, Finished finished) {
  if (busy_) {
    return false;
  }
  busy_ = true;
  cancel_ = false;
  finished_ = std::move(finished);
  emit Started();
  worker_ = std::thread([this, work = std::move(work)] {
    std::optional<QString> error;
    try {
      Host host(*this);
      if (const auto lock = LockScratchFolder(host)) {
        work(host);
      }
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
    } catch (...) {
      error = QStringLiteral("Unknown error");
    }
    emit WorkerDone(error.has_value(), error.value_or(QString()));
  });
  return true;
}

std::optional<ScratchFolderLock> RunController::LockScratchFolder(RunHost& host) {
  // Another window or kelvra-batch of the same program folder may be using the scratch
  // folder: wait for it, but let the user cancel the wait.
  auto lock = ScratchFolderLock::Acquire(
      state_.cacheFolder,
      [this] { state_.StatusLog.AppendLogLine("Waiting for another Kelvra run to finish with " + state_.TempFolder); },
      [&host] { return host.CancelRequested(); });
  if (!lock) {
    state_.StatusLog.AppendLogLine("Run cancelled: the remaining files were not processed.");
  }
  return lock;
}

void RunController::Complete(const std::optional<QString>& error) {
  if (!busy_) {
    return;  // Wait() already collected the run
  }
  worker_.join();
  busy_ = false;
  const Finished finished = std::move(finished_);
  finished_ = nullptr;
  emit Ended();
  if (finished) {
    finished(error);
  }
}

std::vector<RunController::HandledEntry> RunController::TakeHandledEntries() {
  const std::lock_guard lock(handledMutex_);
  return std::exchange(handled_, {});
}

void RunController::Cancel() {
  if (busy_) {
    cancel_ = true;
  }
}

void RunController::Wait() {
  if (worker_.joinable()) {
    worker_.join();
  }
  busy_ = false;
  finished_ = nullptr;
}

}  // namespace kelvra::gui
