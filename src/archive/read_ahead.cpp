#include "archive/read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "archive/entry_sink.h"
#include "archive/unpack_budget.h"
#include "archive/unpack_progress.h"
#include "util/fs_rules.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/scratch_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace kelvra {

namespace {

thread_local ReadAhead* currentReadAhead = nullptr;

// What tells whether the archive changed (or was replaced) between the worker's unpack and the
// step's: an earlier entry's step may write to it.
std::string StampText(const std::string& path) {
#ifdef _WIN32
  std::error_code ec;
  const fs::path p = ToFsPath(path);
  const auto size = fs::file_size(p, ec);
  const auto modified = fs::last_write_time(p, ec).time_since_epoch().count();
  return ec ? std::string() : std::to_string(size) + ':' + std::to_string(modified);
#else
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return {};
  }
  return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
         std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ':' +
         std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec);
#endif
}

// The names in `folder` besides the scratch marker.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(ToFsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = FromFsPath(it->path().filename());
    if (name != kScratchMarkerName) {
      names.push_back(std::move(name));
    }
  }
  if (ec) {
    ThrowIoError("Cannot list " + folder, ec.value());
  }
  return names;
}

// Whether `folder` is there and holds nothing but the scratch marker: only then do the files go in.
bool HoldsNothing(const std::string& folder) {
  try {
    return IsFolder(folder) && EntriesOf(folder).empty();
  } catch (const std::exception&) {
    return false;
  }
}

// Removes a scratch folder of ours altogether: emptied, its marker, then itself.
void RemoveScratchFolder(const std::string& folder) {
  ClearScratchFolder(folder);
  std::error_code ec;
  fs::remove(ToFsPath(JoinPath(folder, kScratchMarkerName)), ec);
  fs::remove(ToFsPath(folder), ec);
}

// The worker's cutter, and what it was told of each finished entry, to tell the step's cutter the same.
class RecordingCutter : public TailCutter {
 public:
  RecordingCutter(TailCutter& cutter, std::string folder) : cutter_(cutter), folder_(std::move(folder)) {}

  bool Wants(const std::string& path, std::int64_t size) override { return cutter_.Wants(path, size); }
  TailPlan Plan(const UniqueFd& file, std::int64_t written, std::int64_t size) override {
    return cutter_.Plan(file, written, size);
  }
  void Committed(const std::string& path, bool heldBack, std::int64_t size) override {
    cutter_.Committed(path, heldBack, size);
    const std::string prefix = folder_ + kPathSeparator;
    if (path.compare(0, prefix.size(), prefix) != 0) {
      valid_ = false;  // outside the worker's folder: cannot be told again
      return;
    }
    commits_.push_back({path.substr(prefix.size()), heldBack, size});
  }

  struct Commit {
    std::string relative;
    bool heldBack;
    std::int64_t size;
  };
  [[nodiscard]] const std::vector<Commit>& Commits() const { return commits_; }
  [[nodiscard]] bool Valid() const { return valid_; }

 private:
  TailCutter& cutter_;
  std::string folder_;
  std::vector<Commit> commits_;
  bool valid_ = true;
};

}  // namespace

ReadAhead::ReadAhead(std::vector<ReadAheadEntry> entries, std::string root, std::size_t workers, CutterMaker makeCutter)
    : root_(std::move(root)), makeCutter_(std::move(makeCutter)), slots_(entries.size()) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    slots_[i].entry = std::move(entries[i]);
  }
  // What a killed run left is ours to empty, as the scratch folder's own rules say.
  MakeScratchFolder(root_);
  ClearScratchFolder(root_);
  for (std::size_t k = 1; k <= workers; ++k) {
    MakeScratchFolder(FolderOf(k));
  }
  for (std::size_t k = 1; k <= workers; ++k) {
    workers_.emplace_back([this, k] { Work(k); });
  }
}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) {
    worker.join();
  }
  try {
    RemoveScratchFolder(root_);
  } catch (const std::exception&) {
    // a folder left behind is emptied by the next run; the run's own outcome is what counts
  }
}

std::string ReadAhead::FolderOf(std::size_t worker) const {
  return JoinPath(root_, std::to_string(worker));
}

bool ReadAhead::Unpack(Slot& slot, const std::string& folder) {
  const std::unique_ptr<TailCutter> cutter = makeCutter_ ? makeCutter_() : nullptr;
  std::optional<RecordingCutter> recorder;
  if (cutter) {
    recorder.emplace(*cutter, folder);
    slot.recipe = cutter->Recipe();
    slot.withCutter = true;
  }
  const std::function<void()> check = [this, &slot] {
    if (stop_ || slot.dropped) {
      throw UnpackCancelled{};
    }
  };
  const UnpackProgressScope progress([](std::int64_t) {});
  const bool whole = UnpackArchive(slot.entry.kind, slot.entry.path, folder, check, recorder ? &*recorder : nullptr);
  if (recorder) {
    if (!recorder->Valid()) {
      return false;
    }
    for (const RecordingCutter::Commit& commit : recorder->Commits()) {
      slot.commits.push_back({commit.relative, commit.heldBack, commit.size});
    }
  }
  slot.bytes = progress.Total();
  return whole;
}

void ReadAhead::Work(std::size_t worker) {
  const std::string folder = FolderOf(worker);
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] {
        return stop_ ||
               std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.state == SlotState::Waiting; });
      });
      if (stop_) {
        return;
      }
      slot = &*std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.state == SlotState::Waiting; });
      slot->state = SlotState::Running;
      slot->worker = worker;
    }
    bool ready = false;
    try {
      slot->stamp = StampText(slot->entry.path);
      ready = !slot->stamp.empty() && Unpack(*slot, folder);
    } catch (...) {
      // Whatever went wrong is met again, and told, by the step's own unpack.
      ready = false;
    }
    {
      std::unique_lock lock(mutex_);
      if (slot->state == SlotState::Running) {
        slot->state = ready ? SlotState::Ready : SlotState::Failed;
      }
      changed_.notify_all();
      changed_.wait(lock, [&] { return stop_ || slot->state != SlotState::Ready; });
    }
    try {
      ClearScratchFolder(folder);
    } catch (const std::exception&) {
      return;  // a folder that cannot be emptied takes no more work; the steps unpack themselves
    }
  }
}

bool ReadAhead::Take(ArchiveKind kind, const std::string& path, const std::string& folder,
                     const std::function<void()>& wait, TailCutter* cutter) {
  std::unique_lock lock(mutex_);
  const auto found = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) {
    return s.entry.path == path && s.entry.kind == kind && s.state != SlotState::Taken && s.state != SlotState::Dropped;
  });
  if (found == slots_.end()) {
    return false;
  }
  Slot& slot = *found;
  while (slot.state == SlotState::Running) {
    changed_.wait_for(lock, std::chrono::milliseconds(50));
    if (wait) {
      lock.unlock();
      wait();  // may raise: the slot is dropped as the run passes the entry
      lock.lock();
    }
  }
  if (slot.state != SlotState::Ready) {
    slot.state = SlotState::Taken;  // not started, or failed: the step unpacks itself
    changed_.notify_all();
    return false;
  }
  const bool sameCutter =
      slot.withCutter == (cutter != nullptr) && (cutter == nullptr || slot.recipe == cutter->Recipe());
  const std::string from = FolderOf(slot.worker);
  const bool usable = sameCutter && StampText(path) == slot.stamp && HoldsNothing(folder);
  slot.state = usable ? SlotState::Taken : SlotState::Dropped;
  if (!usable) {
    changed_.notify_all();
    return false;
  }
  // The worker waits for its folder to be emptied: the files go over within the one file system.
  // Where they cannot (the folders on two file systems), what went over comes back and the step
  // unpacks itself.
  std::vector<std::string> moved;
  bool complete = true;
  for (const std::string& name : EntriesOf(from)) {
    if (!RenameNoReplace(JoinPath(from, name), JoinPath(folder, name))) {
      complete = false;
      break;
    }
    moved.push_back(name);
  }
  if (!complete) {
    slot.state = SlotState::Dropped;
    changed_.notify_all();
    for (const std::string& name : moved) {
      if (!RenameNoReplace(JoinPath(folder, name), JoinPath(from, name))) {
        std::string what = "Cannot move " + name;
        what += " out of " + folder;
        ThrowIoError(what, errno);
      }
    }
    return false;
  }
  changed_.notify_all();
  lock.unlock();
  if (cutter != nullptr) {
    for (const Commit& commit : slot.commits) {
      cutter->Committed(JoinPath(folder, commit.relative), commit.heldBack, commit.size);
    }
  }
  ReportUnpacked(slot.bytes);
  return true;
}

void ReadAhead::Passed(const std::string& path) {
  {
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.entry.path == path; });
    if (found == slots_.end()) {
      return;
    }
    for (auto it = slots_.begin(); it <= found; ++it) {
      if (it->state == SlotState::Waiting || it->state == SlotState::Running || it->state == SlotState::Ready ||
          it->state == SlotState::Failed) {
        it->state = SlotState::Dropped;
        it->dropped = true;
      }
    }
  }
  changed_.notify_all();
}

ReadAhead::Scope::Scope(ReadAhead* readAhead) : previous_(currentReadAhead) {
  currentReadAhead = readAhead;
}

ReadAhead::Scope::~Scope() {
  currentReadAhead = previous_;
}

ReadAhead* ReadAhead::Current() {
  return currentReadAhead;
}

}  // namespace kelvra
