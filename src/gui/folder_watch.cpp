/*
 * Turns a burst of folder changes into one Settled signal with two single-shot timers. Each change
 * restarts the short one, while the long one runs on from the first change; whichever ends first
 * calls Quiet.
 */
#include "gui/folder_watch.h"

namespace kelvra::gui {

FolderWatch::FolderWatch(QObject* parent) : QObject(parent) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMilliseconds);
  longestWait_.setSingleShot(true);
  longestWait_.setInterval(kLongestWaitMilliseconds);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderWatch::Changed);
  connect(&settle_, &QTimer::timeout, this, &FolderWatch::Quiet);
  connect(&longestWait_, &QTimer::timeout, this, &FolderWatch::Quiet);
}

void FolderWatch::Watch(const QStringList& folders) {
  QStringList wanted = folders;
  wanted.removeAll(QString());
  // Folders that stay keep their watch (the watcher itself drops one whose folder went away).
  if (watcher_.directories() == wanted) {
    return;
  }
  // Qt prints a warning when given an empty list of paths, so both calls are guarded.
  if (!watcher_.directories().isEmpty()) {
    watcher_.removePaths(watcher_.directories());
  }
  if (!wanted.isEmpty()) {
    watcher_.addPaths(wanted);
  }
}

void FolderWatch::SetFollowing(bool follow) {
  following_ = follow;
  if (!follow) {
    settle_.stop();
    longestWait_.stop();
  } else if (missed_) {
    missed_ = false;
    // following_ is already true here, so this starts the timers and does not note another miss.
    Changed();
  }
}

void FolderWatch::Changed() {
  if (!following_) {
    missed_ = true;
    return;
  }
  // Changes at 0, 200 and 400 ms are reported at 650; if they keep coming every 200 ms, the long
  // timer reports at 2000.
  settle_.start();
  if (!longestWait_.isActive()) {
    longestWait_.start();
  }
}

void FolderWatch::Quiet() {
  // Stops the other timer too, so one burst is not reported twice.
  settle_.stop();
  longestWait_.stop();
  if (following_) {
    emit Settled();
  }
}

}  // namespace kelvra::gui
