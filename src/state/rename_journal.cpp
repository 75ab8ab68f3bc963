#include "state/rename_journal.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "util/path_names.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kelvra {

namespace {

// ISO 8601 in UTC; `compact` without separators, for run ids.
std::string UtcText(std::time_t when, bool compact) {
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
  static std::atomic<unsigned> counter{0};
#ifdef _WIN32
  const long process = 0;
#else
  const long process = static_cast<long>(::getpid());
#endif
  return UtcText(Now(), true) + "-" + std::to_string(process) + "-" + std::to_string(counter++);
}

}  // namespace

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

RenameJournal::RenameJournal(std::string path) : path_(std::move(path)), runId_(NewRunId()) {}

std::string RenameJournal::Renamed(const std::string& from, const std::string& to) {
  return Append("rename", from, to);
}

std::string RenameJournal::Repacked(const std::string& from, const std::string& to) {
  return Append("repack", from, to);
}

std::string RenameJournal::Deleted(const std::string& path) {
  return Append("delete", path, std::string());
}

std::string RenameJournal::Append(const std::string& action, const std::string& from, const std::string& to) {
  nlohmann::json line = {{"run", runId_}, {"time", UtcText(Now(), false)}, {"action", action}, {"from", from}};
  if (!to.empty()) {
    const FileStamp stamp = StampOf(to);
    line["to"] = to;
    line["size"] = stamp.size;
    line["modified"] = stamp.modified;
  }
  // One write per line, appended: a crash loses at most the line being written.
  std::ofstream out(ToFsPath(path_), std::ios::binary | std::ios::app);
  out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  out.flush();
  if (!out) {
    return "Could not write the rename journal " + path_;
  }
  return {};
}

std::vector<JournalAction> ReadJournal(const std::string& path) {
  std::vector<JournalAction> actions;
  std::ifstream in(ToFsPath(path), std::ios::binary);
  std::string text;
  while (std::getline(in, text)) {
    const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
    if (!line.is_object() || !line.contains("run") || !line.contains("action") || !line.contains("from")) {
      continue;  // a line cut short by a crash, or not ours
    }
    try {
      JournalAction action;
      action.run = line.at("run").get<std::string>();
      action.time = line.value("time", std::string());
      action.action = line.at("action").get<std::string>();
      action.from = line.at("from").get<std::string>();
      action.to = line.value("to", std::string());
      action.size = line.value("size", std::int64_t{-1});
      action.modified = line.value("modified", std::int64_t{0});
      actions.push_back(std::move(action));
    } catch (const nlohmann::json::exception&) {
      continue;  // fields of the wrong type
    }
  }
  return actions;
}

std::vector<JournalAction> ActionsOfRun(const std::vector<JournalAction>& journal, const std::string& runId) {
  const std::string run = runId.empty() && !journal.empty() ? journal.back().run : runId;
  std::vector<JournalAction> actions;
  for (const JournalAction& action : journal) {
    if (action.run == run) {
      actions.push_back(action);
    }
  }
  return actions;
}

}  // namespace kelvra
