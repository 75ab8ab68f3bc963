#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "gui/command_pane.h"
#include "gui/option_bindings.h"
#include "gui/output_pane.h"
#include "gui/painting.h"
#include "gui/renaming_panel.h"
#include "gui/run_controller.h"
#include "gui/source_pane.h"
#include "gui/title_bar.h"
#include "gui/trimming_panel.h"
#include "gui/window_environment.h"
#include "state/app_state.h"
#include "state/ini_file.h"
#include "state/options_model.h"

namespace kelvra::gui {

class ExtrasWindow;
class StatusLogWindow;

// The main window: the source browser with the commands on the left, the trimming and renaming
// options on the right, and below them the output folder or the status log. It composes the
// panes and runs the commands they ask for.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Designed placement and limits of the window's outer frame.
  static constexpr QRect kDesignedGeometry{203, 67, 798, 562};
  static constexpr QSize kMinimumSize{630, 562};
  static constexpr int kRightPaneWidth = 455;

  // Runs the start-up sequence.
  explicit MainWindow(const WindowEnvironment& environment, QWidget* parent = nullptr);
  // Runs the shutdown.
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void SetSideWindows(ExtrasWindow* extras, StatusLogWindow* statusLog);

  [[nodiscard]] AppState& State() { return state_; }
  [[nodiscard]] const std::string& ProgramFolder() const { return state_.ProgramFolder; }
  [[nodiscard]] RunController& Runs() { return runs_; }
  [[nodiscard]] bool HandlersActive() const { return options_ != nullptr && options_->HandlersActive(); }
  [[nodiscard]] RunOptions CurrentOptions() const { return options_ != nullptr ? options_->Snapshot() : RunOptions{}; }
  [[nodiscard]] OptionsModel* Options() { return options_.get(); }
  [[nodiscard]] IniFile* Settings() { return settings_.get(); }
  [[nodiscard]] const std::string& FileTypeMask() const { return source_->Mask(); }
  [[nodiscard]] bool LogViewShown() const { return output_->LogViewShown(); }

  // Reads the DAT at `path` and stores it as the one identify and untrim match against ("DAT",
  // "Path"); a DAT that cannot be read is refused with the reason and the previous choice stays.
  // Not during a run.
  void ChooseDatFile(const std::string& path);
  // Identify and untrim match against no DAT.
  void ChooseNoDat();
  // "Untrim" for the selected source files, into the output folder when one is in use.
  void RunUntrim();
  // "Convert save" for the selected source files, beside them.
  void RunSaveConvert(bool toDesmume);

  // The lower right area.
  void ShowLogView();
  void ShowOutputView();
  // Copies the status log into the status-log window.
  void PublishLog();
  void ClearLog();

 signals:
  // The lines of the status log shown so far have been brought up to date.
  void LogViewUpdated();
  // Lines were appended on another thread; queued onto the window's thread.
  void LogLinesPending();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreatePanes();
  void LoadDatChoice();
  void ShowDatChoice();
  // Asks for a DAT file and chooses it.
  void PickDatFile();
  void ConnectEvents();
  void ConnectRunEvents();

  // Start-up and shutdown.
  void StartUp();
  void ShutDown();

  // Events of the controls.
  void WindowActivated();
  void SourceFolderChanged();
  void FileTypeFilterChanged();
  void SelectAllSourceFiles();
  void ShowStatusLogWindow();
  void RunTrim();
  void RunFullRename();
  void RunTrimAndQuickRename();
  void ShowExtrasWindow();
  void RunIdentify();
  void RunDatabaseUpdate();
  // Renames back what the last rename run renamed, as the journal says.
  void RunUndoLastRename();
  void OutputDriveChosen();
  void OutputFolderChanged();
  // The output folder went away outside the program: the source folder stands in, as at start-up.
  void OutputFolderGone(const QString& folder);
  void LogViewDoubleClicked();
  // Ctrl+Z in the log view: the lines the last double-click cleared come back.
  void UndoLogClear();

  // Command frames and what they share.
  enum class TrimCommand { Trim, TrimAndQuickRename };
  void RunTrimCommand(TrimCommand command);
  // A folder's listing read by a run's worker, to be shown without reading the disk again.
  struct FolderListing {
    std::string folder;
    std::string mask;
    SourceFileList list;
  };
  // Reads the output folder the panel will show after the run (on the worker); none when the
  // folder cannot be opened.
  [[nodiscard]] static std::shared_ptr<FolderListing> ReadOutputListing(const std::string& folder,
                                                                        const std::string& mask);
  void RefreshOutputPanel();
  // The output file list, drive and path line follow the output tree.
  void ShowOutputFolder(const std::string& folder);
  void FinishCommandFrame();
  // A run has ended: the output panel comes back unless "Show log after?" keeps the log in sight.
  void ShowLowerAreaAfterRun();
  // Stores the DAT choice; false (and the error shown) when the settings cannot be written.
  bool StoreDatChoice(const std::string& path);
  // The source list as the run left it.
  void ShowListAfterRun();
  // The run's copy of the source folder, mask and selection; the browser stays free meanwhile.
  void TakeSourceSelection();
  void StartRun(RunController::Work work, RunController::Finished finished);
  // Starts a run over the file list's selection (untrim, save conversion, undo): a run-ending
  // error is a line and a box; otherwise the list is read afresh, the output panel too when
  // `refreshOutput`.
  void StartFileListRun(RunController::Work work, bool refreshOutput);
  void RunStarted();
  void RunEnded();
  void EnableCommands();
  // Clears the selection of the entries the run has taken up.
  void DeselectHandledEntries();
  void ShowError(const QString& text);
  void ShowFreeSpace(const std::string& folder);
  // A run-ending error: a line in the log as well as the message box.
  void ShowRunError(const QString& text);
  void CancelRun();

  // The status log as it grows.
  void LogLineAdded();
  // Shows at most `most` of the lines not shown yet; returns how many it showed.
  std::size_t ShowNewLogLines(std::size_t most = SIZE_MAX);
  void ShowQueuedLogLines();

  // Wallpapers.
  void DropPicture(const QPoint& position, const QString& file);
  [[nodiscard]] WallpaperWidget* WallpaperAt(const QPoint& position) const;

  // The resize arrow shows only while the pointer is on the frame's edge.
  void UpdateFrameCursor(QPoint position);

  void BindOptionControls();
  void ApplyWindowPlacement();
  void LayOutPanes();

  const WindowEnvironment& environment_;
  AppState state_;
  std::unique_ptr<IniFile> settings_;
  std::unique_ptr<OptionsModel> options_;
  std::unique_ptr<OptionBindings> bindings_;
  RunController runs_;
  ExtrasWindow* extras_ = nullptr;
  StatusLogWindow* statusLog_ = nullptr;
  std::size_t logLinesShown_ = 0;
  // The log was cleared or a clear undone since the status-log window took its copy.
  bool logRewritten_ = true;
  std::atomic<bool> logUpdatePending_{false};
  bool frameWatched_ = false;
  bool frameCursorShown_ = false;
  // The user closed the window during a run: it goes once the run has ended.
  bool closeWhenRunEnds_ = false;
  // Where the keyboard focus was when the run started; it goes back there afterwards.
  QPointer<QWidget> runStarter_;
  // The log's length when the run started, to find the run's last line.
  std::size_t runFirstLine_ = 0;
  // The output folder as the last run left it, read on the run's worker; set only while the
  // run's frame shows the output panel afresh.
  std::shared_ptr<FolderListing> outputListing_;
  // The folder the output browser shows in place of one that went away; the stored output
  // folder stays as the user chose it while the browser shows this one.
  std::string outputStandIn_;
  // What the last double-click on the log view cleared, for Ctrl+Z.
  std::vector<std::string> clearedLog_;

  // The panes; each owns its controls, which carry the object names the window was designed
  // with ("CheckBox3"), which is how tests and other code find them.
  TitleBar* titleBar_ = nullptr;
  WallpaperWidget* clientArea_ = nullptr;
  QWidget* leftColumn_ = nullptr;
  SourcePane* source_ = nullptr;
  CommandPane* commands_ = nullptr;
  QWidget* rightColumn_ = nullptr;
  TrimmingPanel* trimming_ = nullptr;
  RenamingPanel* renaming_ = nullptr;
  OutputPane* output_ = nullptr;
};

}  // namespace kelvra::gui
