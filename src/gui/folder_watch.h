#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace kelvra::gui {

// Watches folders for changes other programs make and reports them once the folders have gone
// quiet: a copy of many files changes a folder many times, and one read after it is enough.
// A folder that never goes quiet (a long copy, a busy folder further up) is still reported
// now and then.
class FolderWatch : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSettleMilliseconds = 250;
  static constexpr int kLongestWaitMilliseconds = 2000;

  explicit FolderWatch(QObject* parent = nullptr);
  // Watches exactly these folders from now on (none for an empty list).
  void Watch(const QStringList& folders);
  // Off while a run changes the folders itself; a change seen meanwhile is reported once
  // following resumes, so nothing another program did then is missed.
  void SetFollowing(bool follow);

 signals:
  // The watched folders changed and have been quiet since (or have been busy for long).
  void Settled();

 private:
  void Changed();
  void Quiet();

  QFileSystemWatcher watcher_;
  QTimer settle_;
  QTimer longestWait_;
  bool following_ = true;
  bool missed_ = false;
};

}  // namespace kelvra::gui
