/*
 * Records file changes in an append-only text journal, so that a later start can tell which ones a
 * killed run left open. Journaled writes an intent through Intend, makes the change, then writes
 * the outcome through Done; both reach the disk by way of Append, which checksums, serialises and
 * syncs the lines. The journal in force is a per-thread pointer set by Scope. ReadChangeJournal
 * joins intents and outcomes again by run id and number, and also reads the older line format. A
 * byte lock held by a live run lets RunIsAlive tell it from a dead one.
 */
#include "util/change_journal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include <zlib.h>
#include <nlohmann/json.hpp>

#include "util/file_io.h"
#include "util/io_error.h"
#include "util/path_names.h"
#include "util/text_utils.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#endif

namespace kelvra {

namespace {

using Json = nlohmann::json;

// Indexed by the value of ChangeKind, so the order must match that enum. The names are also what
// the journal stores: changing one makes KindNamed reject the lines already written with it.
constexpr const char* kKindNames[] = {"rename", "repack", "create", "delete", "cut", "extend", "aside", "placeholder"};

std::optional<ChangeKind> KindNamed(const std::string& name) {
  for (std::size_t i = 0; i < std::size(kKindNames); ++i) {
    if (name == kKindNames[i]) {
      return static_cast<ChangeKind>(i);
    }
  }
  return std::nullopt;
}

// ISO 8601 in UTC; `compact` without separators, for run ids.
std::string UtcText(std::time_t when, bool compact) {
  // The two forms take 16 and 20 characters for a four-digit year, well inside the buffer below.
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &when);
#else
  gmtime_r(&when, &parts);
#endif
  char text[32];
  const std::size_t n = compact ? std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts)
                                : std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return {text, n};
}

std::time_t Now() {
  return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

// Unique among the runs of this machine: the second it began, the process and a counter.
std::string NewRunId() {
  // Separates runs that begin within the same second in one process, where the time and process id
  // are equal.
  static std::atomic<unsigned> counter{0};
#ifdef _WIN32
  const auto process = static_cast<long>(::GetCurrentProcessId());
#else
  const long process = static_cast<long>(::getpid());
#endif
  return UtcText(Now(), true) + "-" + std::to_string(process) + "-" + std::to_string(counter++);
}

// A path as JSON: its text where it is UTF-8, otherwise its bytes in hex.
Json PathJson(const std::string& path) {
  // The JSON library throws when asked to dump a string that is not UTF-8, so such a path must not
  // be stored as text. A single byte 0xE9, for instance, becomes {"hex":"e9"}.
  if (IsUtf8(path)) {
    return path;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4U];
    hex += kDigits[byte & 0xFU];
  }
  return Json{{"hex", hex}};
}

// Reverses PathJson. A value that is neither a string nor an object with a "hex" string throws, as
// do digits that are not hex; ReadChangeJournal catches that and skips the line.
std::string PathFrom(const Json& value) {
  if (value.is_string()) {
    return value.get<std::string>();
  }
  const std::string hex = value.at("hex").get<std::string>();
  std::string path;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    path += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return path;
}

std::string Crc32Hex(const std::string& text) {
  const uLong crc =
      ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  // Eight digits and the terminating null. The zero padding matters: RecordOf expects the checksum
  // to fill exactly the eight characters before the space, so a value of 1 must read 00000001.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(crc));
  return hex;
}

// The JSON of a journal line whose checksum holds; a line glued to a torn one is found after it.
std::optional<Json> RecordOf(const std::string& line) {
  // `at` is the index of the space between checksum and JSON and must be at least 8, since the
  // eight characters before it are compared. The checksum is tested before parsing, and parsing is
  // told to return a discarded value instead of throwing.
  const auto recordAt = [&line](std::size_t at) -> std::optional<Json> {
    const std::string json = line.substr(at + 1);
    if (json.empty() || json.front() != '{' || line.compare(at - 8, 8, Crc32Hex(json)) != 0) {
      return std::nullopt;
    }
    Json record = Json::parse(json, nullptr, false);
    return record.is_object() ? std::optional<Json>(std::move(record)) : std::nullopt;
  };
  // The usual case: the checksum fills positions 0 to 7, the space is at 8 and the JSON follows.
  if (line.size() > 9 && line[8] == ' ') {
    if (auto record = recordAt(8)) {
      return record;
    }
  }
  // Tries the spaces from the right for a record that starts later in the line. Spaces inside JSON
  // strings are tried too, but what follows them must begin with a brace and match the checksum in
  // front. Position 8 was tried above and ends the search.
  for (std::size_t at = line.rfind(' '); at != std::string::npos && at >= 8; at = line.rfind(' ', at - 1)) {
    if (auto record = at > 8 ? recordAt(at) : std::nullopt) {
      return record;
    }
    if (at == 8) {
      break;
    }
  }
  return std::nullopt;
}

// Each live run holds a write lock on one byte of the journal, far past its end, named by its id:
// the lock goes with the process, however it ends. On Linux open file description locks, on
// Windows byte-range locks, which belong to the handle: two runs of one process (the window's)
// do not share theirs.
std::uint64_t RunLockOffset(const std::string& run) {
  // 32-bit FNV-1a over the id. Adding 2^62 puts the result in the range 2^62 to 2^62 + 2^32 - 1,
  // far from real journal data, and the same id gives the same byte in the writer and in
  // RunIsAlive.
  std::uint32_t hash = 2166136261U;
  for (const char c : run) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
  }
  return (std::uint64_t{1} << 62U) + hash;
}

#ifdef _WIN32
// Appends take turns on this byte, below every run's.
constexpr std::uint64_t kAppendLockOffset = (std::uint64_t{1} << 62U) - 1;

HANDLE HandleOf(const UniqueFd& file) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(file.Get()));  // NOLINT(performance-no-int-to-ptr)
}

// Locks a single byte for exclusive use. With `wait` false the call fails at once when another
// handle holds the byte, which is how RunIsAlive probes; Append passes true to queue for its turn.
bool LockByte(HANDLE handle, std::uint64_t offset, bool wait) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return ::LockFileEx(handle, flags, 0, 1, 0, &at) != 0;
}

void UnlockByte(HANDLE handle, std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
  ::UnlockFileEx(handle, 0, 1, 0, &at);
}

// Whether the file ends in a line break (or is empty); the position is left at its end.
bool EndsWithLineBreak(const UniqueFd& file) {
  const __int64 size = ::_lseeki64(file.Get(), 0, SEEK_END);
  // Starts as a line break so that an empty file, or a last byte that cannot be read, counts as
  // properly ended and gets no extra break.
  char last = '\n';
  if (size > 0 && ::_lseeki64(file.Get(), size - 1, SEEK_SET) == size - 1) {
    if (::_read(file.Get(), &last, 1) != 1) {
      last = '\n';
    }
  }
  ::_lseeki64(file.Get(), 0, SEEK_END);
  return last == '\n';
}
#else
// The structure is zeroed first because open file description locks require l_pid to be 0. The
// same shape serves for taking the lock in Open and for asking about it in RunIsAlive.
struct flock RunLock(const std::string& run, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(RunLockOffset(run));
  lock.l_len = 1;
  return lock;
}
#endif

// A test hook: with KELVRA_TEST_STOP_AFTER_JOURNAL_RECORD=N the process kills itself once it
// has written its Nth record, to test recovery at each step. Unset, it does nothing.
void StopIfTestAsks() {
  // Read from the environment once, at the first record. Zero, also the result for text that is
  // not a number, leaves the hook off.
  static const long stopAfter = [] {
    const char* text = std::getenv("KELVRA_TEST_STOP_AFTER_JOURNAL_RECORD");
    return text != nullptr ? std::strtol(text, nullptr, 10) : 0L;
  }();
  static std::atomic<long> written{0};
  if (stopAfter > 0 && ++written == stopAfter) {
#ifdef _WIN32
    ::TerminateProcess(::GetCurrentProcess(), 9);
#else
    // SIGKILL cannot be caught, so no destructor or handler runs and the files stay just as the
    // last record found them.
    std::raise(SIGKILL);
#endif
  }
}

// One per thread: a thread started while a Scope is active begins with null, so changes it makes
// through Journaled are not recorded unless it sets a Scope of its own.
thread_local ChangeJournal* currentJournal = nullptr;

}  // namespace

const char* ChangeKindName(ChangeKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

// Leaves the kind at the default of Change. A nonzero `reverts` is the number of an earlier change
// that this one takes back; Intend omits the field when it is 0.
Change Renaming(const std::string& from, const std::string& to, std::uint64_t reverts) {
  Change change;
  change.from = from;
  change.to = to;
  change.reverts = reverts;
  return change;
}

Change Repacking(const std::string& source, const std::string& output) {
  Change change = Renaming(source, output);
  change.kind = ChangeKind::Repack;
  return change;
}

Change Deleting(const std::string& path) {
  Change change;
  change.kind = ChangeKind::Delete;
  change.from = path;
  return change;
}

Change SettingAside(const std::string& from, const std::string& to, const std::string& aside) {
  Change change = Renaming(from, to);
  change.kind = ChangeKind::Aside;
  change.aside = aside;
  return change;
}

Change ClaimingName(const std::string& from, const std::string& to) {
  Change change = Renaming(from, to);
  change.kind = ChangeKind::Placeholder;
  return change;
}

// `length` may be 0, which Intend still records; a negative length is what stands for none, and
// IntentOf fills in -1 when the field is absent.
Change Cutting(const std::string& path, std::int64_t length) {
  Change change;
  change.kind = ChangeKind::Cut;
  change.from = path;
  change.length = length;
  return change;
}

Change Extending(const std::string& path, std::int64_t length) {
  Change change = Cutting(path, length);
  change.kind = ChangeKind::Extend;
  return change;
}

// Links are not followed, so a link, a folder, a missing path or a failed query gives the default
// stamp. The time is a raw tick count of the library's file clock, not Unix seconds, and is
// meaningful when compared with other stamps taken the same way.
FileStamp StampOf(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p = ToFsPath(path);
  if (!fs::is_regular_file(fs::symlink_status(p, ec))) {
    return {};
  }
  const auto size = fs::file_size(p, ec);
  if (ec) {
    return {};
  }
  const auto modified = fs::last_write_time(p, ec);
  if (ec) {
    return {};
  }
  return {static_cast<std::int64_t>(size), static_cast<std::int64_t>(modified.time_since_epoch().count())};
}

// Opens nothing yet: the file is created by the first Append, so a run that changes nothing leaves
// no journal behind.
ChangeJournal::ChangeJournal(std::string path, std::string command)
    : path_(std::move(path)), command_(std::move(command)), runId_(NewRunId()) {}

ChangeJournal::~ChangeJournal() = default;  // the lock goes with the descriptor

// Takes the run's lock before the first record is written, so a reader that finds records of this
// run can already ask about its lock. A journal path that is a link is refused.
void ChangeJournal::Open() {
#ifndef _WIN32
  const int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    ThrowRunEndingError("Cannot write the change journal " + path_, errno);
  }
  file_ = UniqueFd(fd);
  // Where the file system keeps no locks, the run goes on: others then never take it for dead.
  struct flock lock = RunLock(runId_, F_WRLCK);
  ::fcntl(file_.Get(), F_OFD_SETLK, &lock);
#else
  file_ = UniqueFd::Open(
      path_, {.access = FileAccess::ReadWrite, .creation = FileCreation::OpenOrCreate, .followLink = false});
  if (!file_.IsOpen()) {
    ThrowRunEndingError("Cannot write the change journal " + path_, errno);
  }
  LockByte(HandleOf(file_), RunLockOffset(runId_), false);
#endif
}

// Writes one record as checksum, space, JSON and line break. A compact dump escapes line breaks
// inside strings, so a record stays on one line. Failure to write or sync ends the run, which for
// an intent means before its change is made.
void ChangeJournal::Append(const std::string& json) {
  if (!file_.IsOpen()) {
    Open();
  }
  const std::string line = Crc32Hex(json) + " " + json + "\n";
#ifndef _WIN32
  // Writers of other processes append too: one at a time, each after a whole line.
  while (::flock(file_.Get(), LOCK_EX) != 0 && errno == EINTR) {
  }
  int error = 0;
  struct stat st {};
  if (::fstat(file_.Get(), &st) == 0 && st.st_size > 0) {
    char last = '\n';
    if (::pread(file_.Get(), &last, 1, st.st_size - 1) == 1 && last != '\n') {
      error = WriteAll(file_, "\n", 1);  // a torn line ends here, before ours begins
    }
  }
  if (error == 0) {
    error = WriteAll(file_, line.data(), line.size());
  }
  if (error == 0) {
    // The record must be on disk before the caller goes on: a change made ahead of its intent
    // could not be recovered after a crash.
    error = SyncToDisk(file_);
  }
  ::flock(file_.Get(), LOCK_UN);
#else
  // Writers of other processes append too: one at a time, each after a whole line.
  const HANDLE handle = HandleOf(file_);
  LockByte(handle, kAppendLockOffset, true);
  // The check leaves the position at the end of the file, where the writes below then land, so it
  // has to run under the lock.
  int error = EndsWithLineBreak(file_) ? 0 : WriteAll(file_, "\n", 1);
  if (error == 0) {
    error = WriteAll(file_, line.data(), line.size());
  }
  if (error == 0) {
    error = SyncToDisk(file_);
  }
  UnlockByte(handle, kAppendLockOffset);
#endif
  // Raised after the unlock above, so that an error does not leave other writers waiting on this
  // handle.
  if (error != 0) {
    ThrowRunEndingError("Cannot write the change journal " + path_, error);
  }
  StopIfTestAsks();
}

// Returns the number that pairs this intent with its outcome; numbers count within one run, so a
// reader needs the run id as well. The record is synced when this returns, and the caller may then
// touch the files.
std::uint64_t ChangeJournal::Intend(const Change& change) {
  const std::uint64_t seq = next_++;
  Json record = {{"run", runId_},
                 {"seq", seq},
                 {"time", UtcText(Now(), false)},
                 {"command", command_},
                 {"kind", ChangeKindName(change.kind)},
                 {"from", PathJson(change.from)}};
  if (!change.to.empty()) {
    record["to"] = PathJson(change.to);
  }
  if (!change.aside.empty()) {
    record["aside"] = PathJson(change.aside);
  }
  if (change.length >= 0) {
    record["length"] = change.length;
  }
  if (change.reverts != 0) {
    record["reverts"] = change.reverts;
  }
  Append(record.dump());
  // Remembers where the result will stand, so that Done can stamp it. For the other kinds Done
  // finds no target and writes no stamp.
  if (change.kind == ChangeKind::Rename || change.kind == ChangeKind::Repack) {
    targets_.emplace_back(seq, change.to);
  }
  return seq;
}

// Must follow the change itself, since the stamp describes the file as the change left it. With
// `made` false the outcome is recorded without size or time.
void ChangeJournal::Done(std::uint64_t seq, bool made) {
  std::string to;
  const auto target =
      std::find_if(targets_.begin(), targets_.end(), [seq](const auto& entry) { return entry.first == seq; });
  if (target != targets_.end()) {
    to = target->second;
    targets_.erase(target);
  }
  Json record = {{"run", runId_}, {"done", seq}, {"made", made}};
  if (made && !to.empty()) {
    const FileStamp stamp = StampOf(to);
    record["size"] = stamp.size;
    record["modified"] = stamp.modified;
  }
  Append(record.dump());
}

// Notes progress inside a change that is still open. HistoryBuilder has no branch for these
// records and passes over them.
void ChangeJournal::Step(std::uint64_t seq, const std::string& what) {
  Append(Json{{"run", runId_}, {"step", seq}, {"what", what}}.dump());
}

// Here "run" is the run doing the undoing and "undone" the one taken back; the reader collects the
// latter in undoneRuns.
void ChangeJournal::MarkUndone(const std::string& run) {
  Append(Json{{"run", runId_}, {"time", UtcText(Now(), false)}, {"undone", run}}.dump());
}

// Writes the outcome that a dead run could not. The record carries that run's id, not this one's,
// because the reader looks up the intent by run and number; this run appears as "recovered_by".
void ChangeJournal::Close(const std::string& run, std::uint64_t seq, bool made, const std::string& to) {
  Json record = {{"run", run}, {"done", seq}, {"made", made}, {"recovered_by", runId_}};
  if (made && !to.empty()) {
    const FileStamp stamp = StampOf(to);
    record["size"] = stamp.size;
    record["modified"] = stamp.modified;
  }
  Append(record.dump());
}

// Scopes nest: the destructor puts the former journal back, and passing null switches journaling
// off until then. Each must end on the thread that began it, in reverse order.
ChangeJournal::Scope::Scope(ChangeJournal* journal) : previous_(currentJournal) {
  currentJournal = journal;
}

ChangeJournal::Scope::~Scope() {
  currentJournal = previous_;
}

ChangeJournal* ChangeJournal::Current() {
  return currentJournal;
}

// `seq` is set before `make` runs, so `make` can pass it to Step; without a journal it is 0. If
// `make` throws, no outcome is written and the intent stays open in the history.
bool Journaled(const Change& change, const std::function<bool()>& make, std::uint64_t& seq) {
  ChangeJournal* journal = ChangeJournal::Current();
  seq = journal != nullptr ? journal->Intend(change) : 0;
  const bool made = make();
  if (journal != nullptr) {
    journal->Done(seq, made);
  }
  return made;
}

bool Journaled(const Change& change, const std::function<bool()>& make) {
  std::uint64_t seq = 0;
  return Journaled(change, make, seq);
}

namespace {

// A line of the former journal: one action, written after it was made.
std::optional<JournaledChange> FormerAction(const std::string& line, std::uint64_t number) {
  const Json old = Json::parse(line, nullptr, false);
  if (!old.is_object() || !old.contains("run") || !old.contains("action") || !old.contains("from")) {
    return std::nullopt;
  }
  const auto kind = KindNamed(old.at("action").get<std::string>());
  if (!kind) {
    return std::nullopt;
  }
  JournaledChange change;
  change.run = old.at("run").get<std::string>();
  change.command = "rename";
  change.time = old.value("time", std::string());
  change.seq = number;
  change.change.kind = *kind;
  change.change.from = old.at("from").get<std::string>();
  change.change.to = old.value("to", std::string());
  // Such a line was written after its action, so there is no open state to settle. The line's
  // number stands in for the sequence number that the old format lacks.
  change.state = JournaledChange::State::Made;
  change.stamp = {old.value("size", std::int64_t{-1}), old.value("modified", std::int64_t{0})};
  return change;
}

// Gives the change without an outcome: the state keeps its default until a "done" record for the
// same run and number arrives. An unknown kind yields nothing, while a missing required field
// throws and costs that line alone.
std::optional<JournaledChange> IntentOf(const Json& record) {
  const auto kind = KindNamed(record.at("kind").get<std::string>());
  if (!kind) {
    return std::nullopt;
  }
  JournaledChange change;
  change.run = record.at("run").get<std::string>();
  change.seq = record.at("seq").get<std::uint64_t>();
  change.command = record.value("command", std::string());
  change.time = record.value("time", std::string());
  change.change.kind = *kind;
  change.change.from = PathFrom(record.at("from"));
  change.change.to = record.contains("to") ? PathFrom(record.at("to")) : std::string();
  change.change.aside = record.contains("aside") ? PathFrom(record.at("aside")) : std::string();
  change.change.length = record.value("length", std::int64_t{-1});
  change.change.reverts = record.value("reverts", std::uint64_t{0});
  return change;
}

// The history as its records are read, each intent found by its run and number.
class HistoryBuilder {
 public:
  // Expects a line that is not empty. The first character tells the formats apart: old lines are
  // bare JSON, current ones begin with a checksum. `whole` matters just for old lines, as a torn
  // current one fails its checksum.
  void Add(const std::string& line, bool whole) {
    if (line.front() == '{') {
      // The former journal; its torn tail is skipped.
      if (auto change = whole ? FormerAction(line, ++formerLines_) : std::nullopt) {
        history_.changes.push_back(std::move(*change));
      }
      return;
    }
    const std::optional<Json> record = RecordOf(line);
    if (!record || !record->contains("run")) {
      return;
    }
    if (record->contains("kind")) {
      if (auto change = IntentOf(*record)) {
        index_[{change->run, change->seq}] = history_.changes.size();
        history_.changes.push_back(std::move(*change));
      }
    } else if (record->contains("done")) {
      // An outcome without a known intent is dropped. If two arrive for one intent, say from Done
      // and later from Close, the last one read stands.
      const auto found = index_.find({record->at("run").get<std::string>(), record->at("done").get<std::uint64_t>()});
      if (found != index_.end()) {
        JournaledChange& change = history_.changes[found->second];
        change.state = record->value("made", false) ? JournaledChange::State::Made : JournaledChange::State::NotMade;
        change.stamp = {record->value("size", std::int64_t{-1}), record->value("modified", std::int64_t{0})};
      }
    } else if (record->contains("undone")) {
      history_.undoneRuns.insert(record->at("undone").get<std::string>());
    }
  }
  JournalHistory Take() { return std::move(history_); }

 private:
  JournalHistory history_;
  // Maps run id and sequence number to a position in history_.changes. Positions stay valid as the
  // vector grows, where pointers would not.
  std::map<std::pair<std::string, std::uint64_t>, std::size_t> index_;
  std::uint64_t formerLines_ = 0;
};

}  // namespace

JournalHistory ReadChangeJournal(const std::string& path) {
  std::string text;
  {
    const UniqueFd file = UniqueFd::Open(path, {.access = FileAccess::Read, .followLink = false});
    int error = 0;
    // A journal that cannot be opened, such as one not created yet, reads as an empty history.
    if (file.IsOpen()) {
      text = ReadAll(file, error);
    }
  }
  HistoryBuilder builder;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t newline = text.find('\n', start);
    const bool whole = newline != std::string::npos;
    const std::size_t end = whole ? newline : text.size();
    const std::string line = text.substr(start, end - start);
    // Steps past the line break. For a last line without one this lands beyond the text and ends
    // the loop: in "a\nb" the starts are 0, 2 and then 4.
    start = end + 1;
    try {
      if (!line.empty()) {
        builder.Add(line, whole);
      }
    } catch (const std::exception&) {
      continue;  // fields of the wrong type: not ours
    }
  }
  return builder.Take();
}

bool RunIsAlive(const std::string& path, const std::string& run) {
#ifndef _WIN32
  // Dead only where that is proven: a lock that cannot be asked about counts as held.
  const UniqueFd file = UniqueFd::Open(path, {.access = FileAccess::Read, .followLink = false});
  if (!file.IsOpen()) {
    return true;
  }
  struct flock lock = RunLock(run, F_WRLCK);
  // Asking does not take the lock, so a read-only descriptor is enough. The system sets l_type to
  // F_UNLCK when nothing stands in the way, which is the one answer that means dead.
  return ::fcntl(file.Get(), F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
#else
  const UniqueFd file = UniqueFd::Open(path, {.access = FileAccess::Read, .followLink = false});
  if (!file.IsOpen()) {
    return true;
  }
  const HANDLE handle = HandleOf(file);
  if (!LockByte(handle, RunLockOffset(run), false)) {
    return true;  // held by the run's own handle, in this process or another
  }
  // The probe took the byte itself, so it is given back at once; otherwise another probe in the
  // meantime would see the dead run as alive.
  UnlockByte(handle, RunLockOffset(run));
  return false;
#endif
}

}  // namespace kelvra
