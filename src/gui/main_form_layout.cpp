// The main window's controls: names, captions, hints, places.

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "gui/builtin_pictures.h"
#include "gui/flow_layout.h"
#include "gui/main_form.h"
#include "gui/title_bar.h"
#include "state/source_file_list.h"
#include "util/file_tree.h"

namespace kelvra::gui {

namespace {

constexpr int kTrimmingHeight = 139;
constexpr int kRenamingHeight = 230;
constexpr int kPanelGap = 4;

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setToolTip(hint);
  StyleOnWallpaper(box);
  return box;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// Dark text on a wallpaper reads on a light backing of its own.
void GiveLightBacking(QLabel* label) {
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, QColor(235, 240, 250, 215));
  label->setPalette(palette);
  label->setContentsMargins(4, 0, 4, 0);
}

}  // namespace

void TForm1::CreateControls() {
  TitleBar = new GradientTitleBar(this);
  ClientArea = new WallpaperWidget(this);
  ClientArea->setObjectName(QStringLiteral("ClientArea"));
  CreateFileBrowserPane();
  RightPane = new QWidget(ClientArea);
  RightPane->setObjectName(QStringLiteral("RightPane"));
  CreateTrimmingPanel();
  CreateRenamingPanel();
  CreateLowerArea();
  LayOutPanes();

  // Both folder browsers stand at the process's current folder until start-up moves them;
  // moving a browser to the folder it already shows raises nothing.
  const std::string current = CurrentFolder().Path();
  DirectoryListBox1->StartAt(current);
  FileListBox1->SetDirectory(current);
  DriveComboBox1->FollowFolder(current);
  DirectoryListBox2->StartAt(current);
  ShowOutputFolder(current);
}

void TForm1::CreateFileBrowserPane() {
  FileBrowserPane = new QWidget(ClientArea);
  FileBrowserPane->setObjectName(QStringLiteral("FileBrowserPane"));
  auto* column = new QVBoxLayout(FileBrowserPane);
  column->setContentsMargins(6, 4, 6, 6);
  column->setSpacing(4);

  Label1 = NewLabel(FileBrowserPane, "Label1", QStringLiteral("   File Browser   "));
  Label1->setFont(ArialFont(16));
  Label1->setAutoFillBackground(true);
  QPalette titlePalette = Label1->palette();
  titlePalette.setColor(QPalette::Window, pictures::kActiveTitle);
  titlePalette.setColor(QPalette::WindowText, Qt::white);
  Label1->setPalette(titlePalette);
  column->addWidget(Label1, 0, Qt::AlignRight);

  DriveComboBox1 =
      new DriveComboBox(QStringLiteral("DriveComboBox1"),
                        QStringLiteral("Uses this to select the drive your  roms are located on."), FileBrowserPane);
  column->addWidget(DriveComboBox1);
  DirectoryListBox1 =
      new DirectoryListBox(QStringLiteral("DirectoryListBox1"),
                           QStringLiteral("Use this to select the folder your roms are in."), FileBrowserPane);
  column->addWidget(DirectoryListBox1, 2);

  Label4 = NewLabel(FileBrowserPane, "Label4", QStringLiteral("Show file types :"));
  StyleOnWallpaper(Label4);
  Label4->setFont(ArialFont(13, FontStyle::BoldItalic));
  column->addWidget(Label4);
  const QString filterHint =
      QStringLiteral("Use these to select to the types of files you want visible in the file browser");
  auto* filters = new FlowLayout(nullptr, 8);
  CheckBox11 = NewCheckBox(FileBrowserPane, "CheckBox11", QStringLiteral(".NDS"), filterHint);
  CheckBox12 = NewCheckBox(FileBrowserPane, "CheckBox12", QStringLiteral(".ZIP"), filterHint);
  CheckBox13 = NewCheckBox(FileBrowserPane, "CheckBox13", QStringLiteral(".RAR"), filterHint);
  CheckBox14 = NewCheckBox(FileBrowserPane, "CheckBox14", QStringLiteral(".7Z"), filterHint);
  for (QCheckBox* filter : {CheckBox11, CheckBox12, CheckBox13, CheckBox14}) {
    filter->setChecked(true);
    filters->addWidget(filter);
  }
  column->addLayout(filters);

  FileListBox1 = new FileListBox(QStringLiteral("FileListBox1"),
                                 QStringLiteral("Use this to select the roms you wan to process (Holding Ctrl or "
                                                "Shift allows you to select multiple roms)"),
                                 kAllFileTypesMask, FileBrowserPane);
  column->addWidget(FileListBox1, 3);

  auto* runStrip = new QHBoxLayout;
  ProgressBar1 = new QProgressBar(FileBrowserPane);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setFormat(QStringLiteral("%v / %m"));
  ProgressBar1->hide();
  CancelButton = new QPushButton(QStringLiteral("Cancel"), FileBrowserPane);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  CancelButton->setToolTip(QStringLiteral("Stop the run after the file being processed"));
  CancelButton->hide();
  runStrip->addWidget(ProgressBar1, 1);
  runStrip->addWidget(CancelButton);
  column->addLayout(runStrip);

  JvTransparentButton1 = new ImageButton(QStringLiteral("JvTransparentButton1"), pictures::TrimButton(),
                                         QStringLiteral("Trim selected files"), FileBrowserPane);
  JvTransparentButton2 = new ImageButton(
      QStringLiteral("JvTransparentButton2"), pictures::FullRenameButton(),
      QStringLiteral("Full rename of selected files (inside and outside of archives)"), FileBrowserPane);
  JvTransparentButton3 = new ImageButton(
      QStringLiteral("JvTransparentButton3"), pictures::QuickRenameButton(),
      QStringLiteral("Trim and quick rename selected files (outside of archive and unpacked file)"), FileBrowserPane);
  JvTransparentButton5 = new ImageButton(QStringLiteral("JvTransparentButton5"), pictures::IdentifyButton(),
                                         QStringLiteral("Identify rom"), FileBrowserPane);
  JvTransparentButton4 = new ImageButton(QStringLiteral("JvTransparentButton4"), pictures::ExtrasButton(),
                                         QStringLiteral("Show extras window"), FileBrowserPane);
  SpeedButton1 = new ImageButton(QStringLiteral("SpeedButton1"), pictures::SelectAllButton(),
                                 QStringLiteral("Select all"), FileBrowserPane);
  SpeedButton3 = new ImageButton(QStringLiteral("SpeedButton3"), pictures::StatusLogButton(),
                                 QStringLiteral("Show status log"), FileBrowserPane);

  auto* smallButtons = new QWidget(FileBrowserPane);
  smallButtons->setObjectName(QStringLiteral("SmallButtons"));
  auto* smallColumn = new QVBoxLayout(smallButtons);
  smallColumn->setContentsMargins(0, 0, 0, 0);
  smallColumn->setSpacing(2);
  for (ImageButton* button : {SpeedButton1, SpeedButton3}) {
    button->setParent(smallButtons);
    button->setFixedSize(pictures::kSmallButtonSize + 2, pictures::kSmallButtonSize + 2);
    smallColumn->addWidget(button);
  }
  auto* commands = new FlowLayout(nullptr, 2);
  for (ImageButton* button : {JvTransparentButton1, JvTransparentButton2, JvTransparentButton3, JvTransparentButton5}) {
    button->setFixedSize(pictures::kCommandButtonSize + 6, pictures::kCommandButtonSize + 6);
    commands->addWidget(button);
  }
  commands->AddRightAlignedBreak();
  JvTransparentButton4->setFixedSize(pictures::kCommandButtonSize + 6, pictures::kCommandButtonSize + 6);
  commands->addWidget(JvTransparentButton4);
  commands->addWidget(smallButtons);
  column->addLayout(commands);
}

void TForm1::CreateTrimmingPanel() {
  TrimmingPanel = new CaptionPanel(QStringLiteral("Trimming"), RightPane);
  TrimmingPanel->setObjectName(QStringLiteral("TrimmingPanel"));
  CheckBox1 = NewCheckBox(TrimmingPanel, "CheckBox1", QStringLiteral("Permanent trim"),
                          QStringLiteral("Select this if you don't wan to create backups (this with plain .NDS "
                                         "files is the fastest mode)"));
  CheckBox1->setGeometry(10, 32, 300, 22);
  CheckBox2 =
      NewCheckBox(TrimmingPanel, "CheckBox2", QStringLiteral("Use custom output path"),
                  QStringLiteral("Select this option if you want the trimmed roms to be copied to a custom folder."));
  CheckBox2->setGeometry(10, 60, 300, 22);
  Label5 = NewLabel(TrimmingPanel, "Label5", QString());
  Label5->setToolTip(QStringLiteral("This is the default output path for your trimmed roms."));
  StyleDarkText(Label5);
  GiveLightBacking(Label5);
  Label5->setGeometry(10, 94, kRightPaneWidth - 20, 24);
}

void TForm1::CreateRenamingPanel() {
  RenamingPanel = new CaptionPanel(QStringLiteral("Renaming"), RightPane);
  RenamingPanel->setObjectName(QStringLiteral("RenamingPanel"));
  struct Option {
    QCheckBox** box;
    const char* name;
    const char* caption;
    const char* hint;
    bool indented;
  };
  const Option options[] = {
      {&CheckBox3, "CheckBox3", "Include release number", "Select this to include release number when renaming", false},
      {&CheckBox4, "CheckBox4", "Put () around release number",
       "Select this to put a bracket around the release number when renamin", true},
      {&CheckBox5, "CheckBox5", "Put - after release number",
       "Select this to put a dash after the release number when renaming", true},
      {&CheckBox6, "CheckBox6", "Include Country Code",
       "Select this to include the releases country of origin when renaming.", false},
      {&CheckBox8, "CheckBox8", "Put () around country code",
       "Select this to put a bracket around the country of origin when renaming.", true},
      {&CheckBox7, "CheckBox7", "Use 3 letter country codes",
       "Select this to use 3 letter country codes instead of one.  ie USA instead of U, EUR instead of E", true},
      {&CheckBox9, "CheckBox9", "Include Language count",
       "Select this to include the number of lanuages the game has in the new name (ie M5 for 5 languages, games "
       "with 1 language won't include a count)",
       false},
      {&CheckBox10, "CheckBox10", "Put () around language count",
       "Select this to put brackets around the language count when renaming.", true},
  };
  int top = CaptionPanel::kCaptionHeight + 4;
  for (const Option& option : options) {
    *option.box =
        NewCheckBox(RenamingPanel, option.name, QString::fromUtf8(option.caption), QString::fromUtf8(option.hint));
    const int left = option.indented ? 28 : 10;
    (*option.box)->setGeometry(left, top, 256 - left, 22);
    top += 25;
  }

  RadioGroup1 = new RadioGroup(
      QStringLiteral("RadioGroup1"), QStringLiteral("Seperator"),
      {QStringLiteral("Space ( )"), QStringLiteral("Full stop (.)"), QStringLiteral("Underscore (_)")}, RenamingPanel);
  RadioGroup1->setToolTip(QStringLiteral("Select the character you'd like to use between words."));
  StyleOnWallpaper(RadioGroup1);
  RadioGroup1->setGeometry(262, CaptionPanel::kCaptionHeight + 4, 185, 78);

  RadioGroup2 = new RadioGroup(QStringLiteral("RadioGroup2"), QStringLiteral("Repack as"),
                               {QStringLiteral(".7z archive"), QStringLiteral(".Zip archive"),
                                QStringLiteral(".NDS file"), QStringLiteral("Don't repack")},
                               RenamingPanel);
  StyleOnWallpaper(RadioGroup2);
  StyleDarkCaption(RadioGroup2);
  for (int i = 0; i < RadioGroup2->Count(); ++i) {
    StyleOnWallpaper(RadioGroup2->Item(i));
  }
  RadioGroup2->setGeometry(262, CaptionPanel::kCaptionHeight + 86, 150, 96);

  SpeedButton2 = new ImageButton(QStringLiteral("SpeedButton2"), pictures::UpdateDatabaseButton(),
                                 QStringLiteral("Update release database"), RenamingPanel);
  SpeedButton2->setGeometry(kRightPaneWidth - 34, kRenamingHeight - 32, 28, 28);
}

void TForm1::CreateLowerArea() {
  LowerArea = new QWidget(RightPane);
  LowerArea->setObjectName(QStringLiteral("LowerArea"));
  auto* stack = new QVBoxLayout(LowerArea);
  stack->setContentsMargins(0, 0, 0, 0);

  OutputPanel = new QWidget(LowerArea);
  OutputPanel->setObjectName(QStringLiteral("OutputPanel"));
  stack->addWidget(OutputPanel);
  auto* grid = new QGridLayout(OutputPanel);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);

  DriveComboBox2 = new DriveComboBox(QStringLiteral("DriveComboBox2"), QString(), OutputPanel);
  DirectoryListBox2 = new DirectoryListBox(QStringLiteral("DirectoryListBox2"), QString(), OutputPanel);
  FileListBox2 = new FileListBox(QStringLiteral("FileListBox2"), QString(), "*.*", OutputPanel);
  FileListBox2->setFont(ArialFont(11, FontStyle::Regular));
  grid->addWidget(DriveComboBox2, 0, 0);
  grid->addWidget(DirectoryListBox2, 1, 0);
  grid->addWidget(FileListBox2, 0, 1, 2, 1);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  auto* freeSpace = new QHBoxLayout;
  Label8 = NewLabel(OutputPanel, "Label8", QStringLiteral("Free Space :"));
  Label9 = NewLabel(OutputPanel, "Label9", QString());
  for (QLabel* label : {Label8, Label9}) {
    StyleOnWallpaper(label);
    freeSpace->addWidget(label);
  }
  freeSpace->addStretch();
  grid->addLayout(freeSpace, 2, 0);
  JvCheckBox1 = NewCheckBox(OutputPanel, "JvCheckBox1", QStringLiteral("Output to seperate folders"),
                            QStringLiteral("Select this to output games to individual folders"));
  grid->addWidget(JvCheckBox1, 2, 1);

  auto* path = new QHBoxLayout;
  path->setSpacing(0);
  Label6 = NewLabel(OutputPanel, "Label6", QStringLiteral("Path : "));
  Label7 = NewLabel(OutputPanel, "Label7", QString());
  for (QLabel* label : {Label6, Label7}) {
    StyleOnWallpaper(label, 12);
    path->addWidget(label);
  }
  Label7->setMinimumWidth(1);
  path->addStretch();
  grid->addLayout(path, 3, 0);
  auto* showLog = new QHBoxLayout;
  Label2 = NewLabel(OutputPanel, "Label2", QStringLiteral("Show log after?"));
  StyleDarkText(Label2);
  GiveLightBacking(Label2);
  CheckBox15 = NewCheckBox(OutputPanel, "CheckBox15", QString(),
                           QStringLiteral("Tick here to display the status log after trimming."));
  showLog->addStretch();
  showLog->addWidget(Label2);
  showLog->addWidget(CheckBox15);
  grid->addLayout(showLog, 3, 1);

  Memo1 = new LogView(LowerArea);
  stack->addWidget(Memo1);
  Memo1->hide();
}

void TForm1::LayOutPanes() {
  if (TitleBar == nullptr) {
    return;
  }
  TitleBar->setGeometry(kFrameBorder, kFrameBorder, width() - 2 * kFrameBorder, GradientTitleBar::kHeight);
  const int top = kFrameBorder + GradientTitleBar::kHeight;
  ClientArea->setGeometry(kFrameBorder, top, width() - 2 * kFrameBorder, height() - top - kFrameBorder);
  const int clientWidth = ClientArea->width();
  const int clientHeight = ClientArea->height();
  FileBrowserPane->setGeometry(0, 0, std::max(0, clientWidth - kRightPaneWidth), clientHeight);
  RightPane->setGeometry(clientWidth - kRightPaneWidth, 0, kRightPaneWidth, clientHeight);
  TrimmingPanel->setGeometry(0, 0, kRightPaneWidth, kTrimmingHeight);
  RenamingPanel->setGeometry(0, kTrimmingHeight + kPanelGap, kRightPaneWidth, kRenamingHeight);
  const int lowerTop = kTrimmingHeight + kRenamingHeight + 2 * kPanelGap;
  LowerArea->setGeometry(0, lowerTop, kRightPaneWidth, std::max(0, clientHeight - lowerTop));
}

}  // namespace kelvra::gui
