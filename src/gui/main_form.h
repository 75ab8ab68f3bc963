#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "gui/directory_list_box.h"
#include "gui/drive_combo_box.h"
#include "gui/file_list_box.h"
#include "gui/image_button.h"
#include "gui/log_view.h"
#include "gui/option_bindings.h"
#include "gui/painting.h"
#include "gui/radio_group.h"
#include "gui/run_controller.h"
#include "gui/window_environment.h"
#include "state/app_state.h"
#include "state/ini_file.h"
#include "state/options_model.h"

namespace kelvra::gui {

class GradientTitleBar;
class TForm2;
class TStatusLogForm;

// The main window: the file browser with the commands on the left, the options on the
// right, and below them the output folder or the status log.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Designed placement and limits of the window's outer frame.
  static constexpr QRect kDesignedGeometry{203, 67, 798, 562};
  static constexpr QSize kMinimumSize{630, 562};
  static constexpr int kRightPaneWidth = 455;

  // Runs the start-up sequence.
  explicit TForm1(const WindowEnvironment& environment, QWidget* parent = nullptr);
  // Runs the shutdown.
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  void SetSideWindows(TForm2* extras, TStatusLogForm* statusLog);

  [[nodiscard]] AppState& State() { return state_; }
  [[nodiscard]] const std::string& ProgramFolder() const { return state_.ProgramFolder; }
  [[nodiscard]] RunController& Runs() { return runs_; }
  [[nodiscard]] bool HandlersActive() const { return options_ != nullptr && options_->HandlersActive(); }
  [[nodiscard]] RunOptions CurrentOptions() const { return options_ != nullptr ? options_->Snapshot() : RunOptions{}; }
  [[nodiscard]] OptionsModel* Options() { return options_.get(); }
  [[nodiscard]] IniFile* Settings() { return settings_.get(); }
  [[nodiscard]] const std::string& FileTypeMask() const { return FileListBox1->Mask(); }
  [[nodiscard]] bool LogViewShown() const { return !Memo1->isHidden(); }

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
  void mouseMoveEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void CreateFileBrowserPane();
  void CreateTrimmingPanel();
  void CreateRenamingPanel();
  void CreateLowerArea();
  void ConnectEvents();

  // Start-up and shutdown.
  void FormCreate();
  void FormDestroy();

  // Events of the controls.
  void FormActivate();
  void DriveComboBox1Change(const QString& drive);
  void DirectoryListBox1Change();
  void FileTypeCheckBoxClick();
  void SpeedButton1Click();
  void SpeedButton3Click();
  void JvTransparentButton1Click();
  void JvTransparentButton2Click();
  void JvTransparentButton3Click();
  void JvTransparentButton4Click();
  void JvTransparentButton5Click();
  void SpeedButton2Click();
  void DriveComboBox2Change(const QString& drive);
  void OutputFolderChanged();
  void Memo1DblClick();

  // Command frames and what they share.
  enum class TrimCommand { Trim, TrimAndQuickRename };
  void CommandFrameA(TrimCommand command);
  void RefreshOutputPanel();
  // The output-path label, the output file list, drive and path line follow the output tree.
  void ShowOutputFolder(const std::string& folder);
  // The output tree's folder, shortened to the tree's width.
  void ShowOutputPathLine();
  void FinishCommandFrame();
  // The run's copy of the source folder, mask and selection; the browser stays free meanwhile.
  void TakeSourceSelection();
  void StartRun(RunController::Work work, RunController::Finished finished);
  void RunStarted();
  void RunEnded();
  void EnableCommands();
  void ShowError(const QString& text);

  // The status log as it grows.
  void LogLineAdded();
  void ShowNewLogLines();

  // Wallpapers.
  void DropPicture(const QPoint& position, const QString& file);
  [[nodiscard]] WallpaperWidget* WallpaperAt(const QPoint& position) const;

  void BindOptionControls();
  void ApplyWindowPlacement();
  void LayOutPanes();

  const WindowEnvironment& environment_;
  AppState state_;
  std::unique_ptr<IniFile> settings_;
  std::unique_ptr<OptionsModel> options_;
  std::unique_ptr<OptionBindings> bindings_;
  RunController runs_;
  TForm2* extras_ = nullptr;
  TStatusLogForm* statusLog_ = nullptr;
  std::size_t logLinesShown_ = 0;
  std::atomic<bool> logUpdatePending_{false};

 public:
  // The controls, under the names the window was designed with.
  GradientTitleBar* TitleBar = nullptr;
  WallpaperWidget* ClientArea = nullptr;
  QWidget* FileBrowserPane = nullptr;
  QWidget* RightPane = nullptr;
  QLabel* Label1 = nullptr;
  DriveComboBox* DriveComboBox1 = nullptr;
  DirectoryListBox* DirectoryListBox1 = nullptr;
  QLabel* Label4 = nullptr;
  QCheckBox* CheckBox11 = nullptr;
  QCheckBox* CheckBox12 = nullptr;
  QCheckBox* CheckBox13 = nullptr;
  QCheckBox* CheckBox14 = nullptr;
  FileListBox* FileListBox1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* CancelButton = nullptr;
  ImageButton* JvTransparentButton1 = nullptr;
  ImageButton* JvTransparentButton2 = nullptr;
  ImageButton* JvTransparentButton3 = nullptr;
  ImageButton* JvTransparentButton5 = nullptr;
  ImageButton* JvTransparentButton4 = nullptr;
  ImageButton* SpeedButton1 = nullptr;
  ImageButton* SpeedButton3 = nullptr;

  CaptionPanel* TrimmingPanel = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QLabel* Label5 = nullptr;

  CaptionPanel* RenamingPanel = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  QCheckBox* CheckBox5 = nullptr;
  QCheckBox* CheckBox6 = nullptr;
  QCheckBox* CheckBox8 = nullptr;
  QCheckBox* CheckBox7 = nullptr;
  QCheckBox* CheckBox9 = nullptr;
  QCheckBox* CheckBox10 = nullptr;
  RadioGroup* RadioGroup1 = nullptr;
  RadioGroup* RadioGroup2 = nullptr;
  ImageButton* SpeedButton2 = nullptr;

  QWidget* LowerArea = nullptr;
  QWidget* OutputPanel = nullptr;
  DriveComboBox* DriveComboBox2 = nullptr;
  DirectoryListBox* DirectoryListBox2 = nullptr;
  FileListBox* FileListBox2 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QCheckBox* JvCheckBox1 = nullptr;
  QLabel* Label2 = nullptr;
  QCheckBox* CheckBox15 = nullptr;
  LogView* Memo1 = nullptr;
};

}  // namespace kelvra::gui
