#pragma once
// Unpacking the archives a run will come to, ahead of it, on other cores. The run itself still
// takes one entry after another on its own thread and makes every decision, log line and change
// there, in list order; only the decoding moves. When the run's step unpacks an archive that was
// read ahead (UnpackArchive on the thread holding the Scope), the files are moved into the step's
// scratch folder instead of being decoded again. Anything a worker could not do as the step
// would (a damaged archive, a source changed since, other cutting rules) is thrown away and the
// step unpacks as it always did, so the outcome is the one-by-one run's.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_kind.h"

namespace kelvra {

class TailCutter;

struct ReadAheadEntry {
  std::string path;
  ArchiveKind kind = ArchiveKind::Zip;
};

class ReadAhead {
 public:
  using CutterMaker = std::function<std::unique_ptr<TailCutter>()>;

  // `entries` in the order the run takes them; each of `workers` threads unpacks into its own
  // scratch folder `root`/N (made with a marker, emptied by the scratch folder's rules) and holds
  // at most one finished archive. `makeCutter`, when given, makes the cutter the step will pass.
  // Raises as MakeScratchFolder does.
  ReadAhead(std::vector<ReadAheadEntry> entries, std::string root, std::size_t workers, CutterMaker makeCutter = {});
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  // Stops every worker at its next cancel point, waits for them and removes their folders.
  ~ReadAhead();

  // The step's unpack of `path` into `folder`: true when the files read ahead are now there (the
  // cutter told what it would have been told), false when the caller must unpack itself. `wait`
  // runs while a worker is still on it, a few times a second; it may raise (UnpackCancelled).
  bool Take(ArchiveKind kind, const std::string& path, const std::string& folder, const std::function<void()>& wait,
            TailCutter* cutter);
  // The run is done with the entry `path`: what was read ahead for it and those before is dropped.
  void Passed(const std::string& path);

  // The read-ahead UnpackArchive consults on this thread, as long as the scope lives.
  class Scope {
   public:
    explicit Scope(ReadAhead* readAhead);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    ReadAhead* previous_;
  };
  static ReadAhead* Current();

 private:
  enum class SlotState { Waiting, Running, Ready, Failed, Taken, Dropped };
  struct Commit {
    std::string relative;
    bool heldBack = false;
    std::int64_t size = 0;
  };
  struct Slot {
    ReadAheadEntry entry;
    SlotState state = SlotState::Waiting;
    std::atomic<bool> dropped{false};
    std::size_t worker = 0;
    std::string recipe;  // of the cutter it was unpacked with
    bool withCutter = false;
    std::string stamp;  // of the archive as the worker began
    std::vector<Commit> commits;
    std::int64_t bytes = 0;
  };

  void Work(std::size_t worker);
  // Unpacks `slot` into `folder`; whether everything arrived as the step would have it.
  bool Unpack(Slot& slot, const std::string& folder);
  [[nodiscard]] std::string FolderOf(std::size_t worker) const;

  std::string root_;
  CutterMaker makeCutter_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace kelvra
