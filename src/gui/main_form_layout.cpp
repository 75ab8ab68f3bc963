// The main window's controls: names, captions, hints, places.

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "gui/builtin_pictures.h"
#include "gui/flow_layout.h"
#include "gui/main_form.h"
#include "gui/title_bar.h"
#include "gui/user_font.h"
#include "state/source_file_list.h"
#include "util/file_tree.h"

namespace kelvra::gui {

namespace {

// The two upper panels of the right pane have fixed heights. LayOutPanes stacks them with a gap
// after each, so the lower area starts at 139 + 4 + 230 + 4 = 377.
constexpr int kTrimmingHeight = 139;
constexpr int kRenamingHeight = 230;
constexpr int kPanelGap = 4;

// The parent owns the box. Callers place it themselves, by geometry or by a layout, and keep the
// returned pointer in a member.
QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setToolTip(hint);
  StyleOnWallpaper(box);
  return box;
}

// Sets no wallpaper style, unlike NewCheckBox: the labels need different looks, so each caller
// picks one.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// Dark text on a wallpaper reads on a light backing of its own.
void GiveLightBacking(QLabel* label) {
  // A label paints no background by default; without this the Window colour set below would not
  // show.
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  // Alpha 215 of 255 lets roughly a sixth of the wallpaper through. Only this one role changes in
  // the label's current palette, so a text colour put there earlier is kept.
  palette.setColor(QPalette::Window, QColor(235, 240, 250, 215));
  label->setPalette(palette);
  label->setContentsMargins(4, 0, 4, 0);
}

}  // namespace

// The order matters: each pane needs its parent widget first, and LayOutPanes touches all the
// panes, so it comes after the last of them is created. The browsers get their folder at the end,
// when the tree, list and drive box of both sides exist.
void TForm1::CreateControls() {
  titleBar_ = new GradientTitleBar(this);
  clientArea_ = new WallpaperWidget(this);
  clientArea_->setObjectName(QStringLiteral("ClientArea"));
  CreateFileBrowserPane();
  rightPane_ = new QWidget(clientArea_);
  rightPane_->setObjectName(QStringLiteral("RightPane"));
  CreateTrimmingPanel();
  CreateRenamingPanel();
  CreateLowerArea();
  LayOutPanes();

  // Both folder browsers stand at the process's current folder until start-up moves them;
  // moving a browser to the folder it already shows raises nothing.
  const std::string current = CurrentFolder().Path();
  // Tree, file list and drive box are set one by one to the same folder, so that the three agree
  // from the start. SourceFolderChanged keeps them in step the same way later.
  sourceFolderTree_->StartAt(current);
  sourceFileList_->SetDirectory(current);
  sourceDriveBox_->FollowFolder(current);
  outputFolderTree_->StartAt(current);
  ShowOutputFolder(current);
}

// Builds the left pane as one column: title, drive, folder tree, type filters, file list, run
// strip, command buttons. The order of the addWidget and addLayout calls is the order on screen.
// Only the tree and the list have a stretch factor, so they take up the height that the other rows
// leave.
void TForm1::CreateFileBrowserPane() {
  fileBrowserPane_ = new QWidget(clientArea_);
  fileBrowserPane_->setObjectName(QStringLiteral("FileBrowserPane"));
  auto* column = new QVBoxLayout(fileBrowserPane_);
  column->setContentsMargins(6, 4, 6, 6);
  column->setSpacing(4);

  fileBrowserTitle_ = NewLabel(fileBrowserPane_, "Label1", QStringLiteral("   File Browser   "));
  fileBrowserTitle_->setFont(ArialFont(16));
  fileBrowserTitle_->setAutoFillBackground(true);
  QPalette titlePalette = fileBrowserTitle_->palette();
  titlePalette.setColor(QPalette::Window, pictures::kActiveTitle);
  titlePalette.setColor(QPalette::WindowText, Qt::white);
  fileBrowserTitle_->setPalette(titlePalette);
  // With an alignment given, the label keeps its own width instead of filling the column. The
  // blanks around the caption therefore become the coloured margin on both sides of the text.
  column->addWidget(fileBrowserTitle_, 0, Qt::AlignRight);

  sourceDriveBox_ =
      new DriveComboBox(QStringLiteral("DriveComboBox1"),
                        QStringLiteral("Uses this to select the drive your  roms are located on."), fileBrowserPane_);
  column->addWidget(sourceDriveBox_);
  sourceFolderTree_ =
      new DirectoryListBox(QStringLiteral("DirectoryListBox1"),
                           QStringLiteral("Use this to select the folder your roms are in."), fileBrowserPane_);
  // Stretch 2 here against 3 for the file list: of 500 spare pixels the tree gets about 200 and
  // the list about 300.
  column->addWidget(sourceFolderTree_, 2);

  fileTypesLabel_ = NewLabel(fileBrowserPane_, "Label4", QStringLiteral("Show file types :"));
  StyleOnWallpaper(fileTypesLabel_);
  fileTypesLabel_->setFont(ArialFont(13, FontStyle::BoldItalic));
  column->addWidget(fileTypesLabel_);
  const QString filterHint =
      QStringLiteral("Use these to select to the types of files you want visible in the file browser");
  // Made without a parent, because addLayout below hands it to the column. The boxes inside
  // already belong to the pane; a layout only places widgets.
  auto* filters = new FlowLayout(nullptr, 8);
  ndsFilterBox_ = NewCheckBox(fileBrowserPane_, "CheckBox11", QStringLiteral(".NDS"), filterHint);
  zipFilterBox_ = NewCheckBox(fileBrowserPane_, "CheckBox12", QStringLiteral(".ZIP"), filterHint);
  rarFilterBox_ = NewCheckBox(fileBrowserPane_, "CheckBox13", QStringLiteral(".RAR"), filterHint);
  sevenZipFilterBox_ = NewCheckBox(fileBrowserPane_, "CheckBox14", QStringLiteral(".7Z"), filterHint);
  // All four filters start checked, matching kAllFileTypesMask, which the file list below is
  // created with. Change one and the other must follow, or the list shows types its boxes deny.
  for (QCheckBox* filter : {ndsFilterBox_, zipFilterBox_, rarFilterBox_, sevenZipFilterBox_}) {
    filter->setChecked(true);
    filters->addWidget(filter);
  }
  column->addLayout(filters);

  sourceFileList_ = new FileListBox(QStringLiteral("FileListBox1"),
                                    QStringLiteral("Use this to select the roms you wan to process (Holding Ctrl or "
                                                   "Shift allows you to select multiple roms)"),
                                    kAllFileTypesMask, fileBrowserPane_);
  column->addWidget(sourceFileList_, 3);

  auto* runStrip = new QHBoxLayout;
  runProgressBar_ = new QProgressBar(fileBrowserPane_);
  runProgressBar_->setObjectName(QStringLiteral("ProgressBar1"));
  // Shows the count instead of a percentage: value 3 with maximum 12 reads "3 / 12".
  runProgressBar_->setFormat(QStringLiteral("%v / %m"));
  runProgressBar_->hide();
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), fileBrowserPane_);
  cancelButton_->setObjectName(QStringLiteral("CancelButton"));
  cancelButton_->setToolTip(QStringLiteral("Stop the run after the file being processed"));
  // The row keeps its height while all of it is hidden, so the status line appearing after a
  // run does not push the file list up.
  QSizePolicy keepsRow = cancelButton_->sizePolicy();
  // Setting this on the button alone is enough: a row is as high as its highest item, so the bar
  // and the label may give up their space when hidden.
  keepsRow.setRetainSizeWhenHidden(true);
  cancelButton_->setSizePolicy(keepsRow);
  cancelButton_->hide();
  // Says what a run is doing beyond the count ("Cancelling…"), and after a run its last line.
  runStatusLabel_ = NewLabel(fileBrowserPane_, "RunStatusLabel", QString());
  StyleOnWallpaper(runStatusLabel_);
  runStatusLabel_->setMinimumWidth(0);
  // Ignored makes the layout disregard the width of the text. A long status line is then cut off
  // at the row's edge; with the default policy it would force the whole pane wider.
  runStatusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  runStatusLabel_->hide();
  // Bar and label have the same stretch, so they share the row when both are visible. A hidden one
  // takes no room, and the other then gets all of it beside the button.
  runStrip->addWidget(runProgressBar_, 1);
  runStrip->addWidget(runStatusLabel_, 1);
  runStrip->addWidget(cancelButton_);
  column->addLayout(runStrip);

  trimButton_ = new ImageButton(QStringLiteral("JvTransparentButton1"), pictures::TrimButton(),
                                QStringLiteral("Trim selected files"), fileBrowserPane_);
  fullRenameButton_ = new ImageButton(QStringLiteral("JvTransparentButton2"), pictures::FullRenameButton(),
                                      QStringLiteral("Full rename of selected files (inside and outside of archives)"),
                                      fileBrowserPane_);
  trimQuickRenameButton_ = new ImageButton(
      QStringLiteral("JvTransparentButton3"), pictures::QuickRenameButton(),
      QStringLiteral("Trim and quick rename selected files (outside of archive and unpacked file)"), fileBrowserPane_);
  identifyButton_ = new ImageButton(QStringLiteral("JvTransparentButton5"), pictures::IdentifyButton(),
                                    QStringLiteral("Identify rom"), fileBrowserPane_);
  extrasButton_ = new ImageButton(QStringLiteral("JvTransparentButton4"), pictures::ExtrasButton(),
                                  QStringLiteral("Show extras window"), fileBrowserPane_);
  selectAllButton_ = new ImageButton(QStringLiteral("SpeedButton1"), pictures::SelectAllButton(),
                                     QStringLiteral("Select all"), fileBrowserPane_);
  statusLogButton_ = new ImageButton(QStringLiteral("SpeedButton3"), pictures::StatusLogButton(),
                                     QStringLiteral("Show status log"), fileBrowserPane_);

  // The two small buttons are stacked inside a widget of their own. The flow layout sees that as
  // one item, so it can't wrap between them.
  auto* smallButtons = new QWidget(fileBrowserPane_);
  smallButtons->setObjectName(QStringLiteral("SmallButtons"));
  auto* smallColumn = new QVBoxLayout(smallButtons);
  smallColumn->setContentsMargins(0, 0, 0, 0);
  smallColumn->setSpacing(2);
  for (ImageButton* button : {selectAllButton_, statusLogButton_}) {
    // The buttons were created on the pane; they move to the small holder so that its column can
    // place them.
    button->setParent(smallButtons);
    button->setFixedSize(pictures::kSmallButtonSize + 2, pictures::kSmallButtonSize + 2);
    smallColumn->addWidget(button);
  }
  auto* commands = new FlowLayout(nullptr, 2);
  for (ImageButton* button : {trimButton_, fullRenameButton_, trimQuickRenameButton_, identifyButton_}) {
    button->setFixedSize(pictures::kCommandButtonSize + 6, pictures::kCommandButtonSize + 6);
    commands->addWidget(button);
  }
  // The place of this call counts: the four buttons added so far come before the break, the extras
  // button and the small pair after it.
  commands->AddRightAlignedBreak();
  extrasButton_->setFixedSize(pictures::kCommandButtonSize + 6, pictures::kCommandButtonSize + 6);
  commands->addWidget(extrasButton_);
  commands->addWidget(smallButtons);
  column->addLayout(commands);
}

// Places its controls by fixed coordinates, not by a layout, which works because both the width
// and the height of the panel are constants. The rows start at 32, 60 and 94; the last one ends at
// 118, inside the height of 139.
void TForm1::CreateTrimmingPanel() {
  trimmingPanel_ = new CaptionPanel(QStringLiteral("Trimming"), rightPane_);
  trimmingPanel_->setObjectName(QStringLiteral("TrimmingPanel"));
  permanentTrimBox_ = NewCheckBox(trimmingPanel_, "CheckBox1", QStringLiteral("Permanent trim"),
                                  QStringLiteral("Select this if you don't wan to create backups (this with plain .NDS "
                                                 "files is the fastest mode)"));
  permanentTrimBox_->setGeometry(10, 32, 220, 22);
  paddingCheckBox_ = NewCheckBox(trimmingPanel_, "PaddingCheckBox", QStringLiteral("Only cut padding"),
                                 QStringLiteral("Leave a ROM uncut when what a trim removes holds anything but "
                                                "padding (0xFF or 0x00)"));
  // The first box covers x 10 to 230, and this one starts at 240. Its width of kRightPaneWidth -
  // 250 leaves a margin of 10 at the right edge.
  paddingCheckBox_->setGeometry(240, 32, kRightPaneWidth - 250, 22);
  useCustomOutputBox_ =
      NewCheckBox(trimmingPanel_, "CheckBox2", QStringLiteral("Use custom output path"),
                  QStringLiteral("Select this option if you want the trimmed roms to be copied to a custom folder."));
  useCustomOutputBox_->setGeometry(10, 60, 300, 22);
  // Created without text; BindOptionControls later ties the label to the options, which supply the
  // path.
  outputPathLabel_ = NewLabel(trimmingPanel_, "Label5", QString());
  outputPathLabel_->setToolTip(QStringLiteral("This is the default output path for your trimmed roms."));
  StyleDarkText(outputPathLabel_);
  GiveLightBacking(outputPathLabel_);
  outputPathLabel_->setGeometry(10, 94, kRightPaneWidth - 20, 24);
}

// The eight check boxes come from a table, the two radio groups and the button are placed by hand
// to the right of them. All coordinates are relative to the panel and have to fit into
// kRenamingHeight.
void TForm1::CreateRenamingPanel() {
  renamingPanel_ = new CaptionPanel(QStringLiteral("Renaming"), rightPane_);
  renamingPanel_->setObjectName(QStringLiteral("RenamingPanel"));
  struct Option {
    // Points at the window's member, not at a box: the loop below creates each box and stores it
    // through this pointer.
    QCheckBox** box;
    const char* name;
    const char* caption;
    const char* hint;
    // Marks an option that refines the one above it, such as the brackets around the release
    // number. It only shifts the box to the right; nothing here links the two boxes.
    bool indented;
  };
  // The order of the entries is the order on the panel from top to bottom.
  const Option options[] = {
      {&includeReleaseNumberBox_, "CheckBox3", "Include release number",
       "Select this to include release number when renaming", false},
      {&bracketReleaseNumberBox_, "CheckBox4", "Put () around release number",
       "Select this to put a bracket around the release number when renamin", true},
      {&dashReleaseNumberBox_, "CheckBox5", "Put - after release number",
       "Select this to put a dash after the release number when renaming", true},
      {&includeCountryCodeBox_, "CheckBox6", "Include Country Code",
       "Select this to include the releases country of origin when renaming.", false},
      {&bracketCountryCodeBox_, "CheckBox8", "Put () around country code",
       "Select this to put a bracket around the country of origin when renaming.", true},
      {&threeLetterCountryCodeBox_, "CheckBox7", "Use 3 letter country codes",
       "Select this to use 3 letter country codes instead of one.  ie USA instead of U, EUR instead of E", true},
      {&includeLanguageCountBox_, "CheckBox9", "Include Language count",
       "Select this to include the number of lanuages the game has in the new name (ie M5 for 5 languages, games "
       "with 1 language won't include a count)",
       false},
      {&bracketLanguageCountBox_, "CheckBox10", "Put () around language count",
       "Select this to put brackets around the language count when renaming.", true},
  };
  // Eight rows at a distance of 25 put the last one at kCaptionHeight + 4 + 175, ending at
  // kCaptionHeight + 201. A ninth row would need a higher panel and a new kRenamingHeight.
  int top = CaptionPanel::kCaptionHeight + 4;
  for (const Option& option : options) {
    *option.box =
        NewCheckBox(renamingPanel_, option.name, QString::fromUtf8(option.caption), QString::fromUtf8(option.hint));
    // The width makes up for the indent: 28 + 228 and 10 + 246 both end at 256, six pixels before
    // the radio groups at 262.
    const int left = option.indented ? 28 : 10;
    (*option.box)->setGeometry(left, top, 256 - left, 22);
    top += 25;
  }

  separatorChoiceGroup_ = new RadioGroup(
      QStringLiteral("RadioGroup1"), QStringLiteral("Seperator"),
      {QStringLiteral("Space ( )"), QStringLiteral("Full stop (.)"), QStringLiteral("Underscore (_)")}, renamingPanel_);
  separatorChoiceGroup_->setToolTip(QStringLiteral("Select the character you'd like to use between words."));
  StyleOnWallpaper(separatorChoiceGroup_);
  // Covers kCaptionHeight + 4 to + 82. The repack group starts at + 86, so a change of this height
  // has to move that group too.
  separatorChoiceGroup_->setGeometry(262, CaptionPanel::kCaptionHeight + 4, 185, 78);

  repackChoiceGroup_ = new RadioGroup(QStringLiteral("RadioGroup2"), QStringLiteral("Repack as"),
                                      {QStringLiteral(".7z archive"), QStringLiteral(".Zip archive"),
                                       QStringLiteral(".NDS file"), QStringLiteral("Don't repack")},
                                      renamingPanel_);
  StyleOnWallpaper(repackChoiceGroup_);
  StyleDarkCaption(repackChoiceGroup_);
  // The loop follows Count(), so a caption added to the group above is styled without a change
  // here.
  for (int i = 0; i < repackChoiceGroup_->Count(); ++i) {
    StyleOnWallpaper(repackChoiceGroup_->Item(i));
  }
  repackChoiceGroup_->setGeometry(262, CaptionPanel::kCaptionHeight + 86, 150, 96);

  updateDatabaseButton_ = new ImageButton(QStringLiteral("SpeedButton2"), pictures::UpdateDatabaseButton(),
                                          QStringLiteral("Update release database"), renamingPanel_);
  // Sits in the bottom right corner: 28 wide at width - 34 leaves 6 pixels at the right, 28 high
  // at 230 - 32 = 198 leaves 4 below. The constants are used because the panel gets its real size
  // only in LayOutPanes.
  updateDatabaseButton_->setGeometry(kRightPaneWidth - 34, kRenamingHeight - 32, 28, 28);
}

// The output panel and the log view share one box layout and are meant to be seen one at a time. A
// hidden widget takes no space there, so the visible one fills the area; code that switches has to
// hide one as well as show the other.
void TForm1::CreateLowerArea() {
  lowerArea_ = new QWidget(rightPane_);
  lowerArea_->setObjectName(QStringLiteral("LowerArea"));
  auto* stack = new QVBoxLayout(lowerArea_);
  stack->setContentsMargins(0, 0, 0, 0);

  outputPanel_ = new QWidget(lowerArea_);
  outputPanel_->setObjectName(QStringLiteral("OutputPanel"));
  stack->addWidget(outputPanel_);
  auto* grid = new QGridLayout(outputPanel_);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);

  outputDriveBox_ = new DriveComboBox(QStringLiteral("DriveComboBox2"), QString(), outputPanel_);
  outputFolderTree_ = new DirectoryListBox(QStringLiteral("DirectoryListBox2"), QString(), outputPanel_);
  outputFileList_ = new FileListBox(QStringLiteral("FileListBox2"), QString(), "*.*", outputPanel_);
  FollowUserFontSize(outputFileList_, 11, FontStyle::Regular);
  grid->addWidget(outputDriveBox_, 0, 0);
  grid->addWidget(outputFolderTree_, 1, 0);
  // Spans rows 0 and 1, so the file list stands beside both the drive box and the folder tree.
  grid->addWidget(outputFileList_, 0, 1, 2, 1);
  // Only row 1 grows with the window; the drive box and the two rows below keep their own height.
  // The equal column stretch divides the width between tree and file list.
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  auto* freeSpace = new QHBoxLayout;
  freeSpaceCaption_ = NewLabel(outputPanel_, "Label8", QStringLiteral("Free Space :"));
  freeSpaceLabel_ = NewLabel(outputPanel_, "Label9", QString());
  for (QLabel* label : {freeSpaceCaption_, freeSpaceLabel_}) {
    StyleOnWallpaper(label);
    freeSpace->addWidget(label);
  }
  // The trailing stretch takes up the spare width and keeps caption and value together at the
  // left.
  freeSpace->addStretch();
  grid->addLayout(freeSpace, 2, 0);
  separateFoldersBox_ = NewCheckBox(outputPanel_, "JvCheckBox1", QStringLiteral("Output to seperate folders"),
                                    QStringLiteral("Select this to output games to individual folders"));
  grid->addWidget(separateFoldersBox_, 2, 1);

  auto* path = new QHBoxLayout;
  path->setSpacing(0);
  outputFolderCaption_ = NewLabel(outputPanel_, "Label6", QStringLiteral("Path : "));
  outputFolderLabel_ = NewLabel(outputPanel_, "Label7", QString());
  for (QLabel* label : {outputFolderCaption_, outputFolderLabel_}) {
    StyleOnWallpaper(label, 12);
    path->addWidget(label);
  }
  // An explicit minimum of 1 overrides the label's own minimum, which is the width of its text.
  // Without it a long folder path would widen the left column at the cost of the file list. A
  // value of 0 would not do, since Qt reads that as "no minimum set".
  outputFolderLabel_->setMinimumWidth(1);
  path->addStretch();
  grid->addLayout(path, 3, 0);
  auto* showLog = new QHBoxLayout;
  showLogAfterLabel_ = NewLabel(outputPanel_, "Label2", QStringLiteral("Show log after?"));
  StyleDarkText(showLogAfterLabel_);
  GiveLightBacking(showLogAfterLabel_);
  // The box has no caption because the label on its left serves as one; a label can have the light
  // backing applied above.
  showLogAfterBox_ = NewCheckBox(outputPanel_, "CheckBox15", QString(),
                                 QStringLiteral("Tick here to display the status log after trimming."));
  // Here the stretch comes first and pushes label and box to the right edge.
  showLog->addStretch();
  showLog->addWidget(showLogAfterLabel_);
  showLog->addWidget(showLogAfterBox_);
  grid->addLayout(showLog, 3, 1);

  logView_ = new LogView(lowerArea_);
  stack->addWidget(logView_);
  // The output panel is the view shown first, so that the two are not stacked one above the other.
  logView_->hide();
}

// Computes everything from the window's current size and keeps nothing between calls, so it can be
// repeated after any change of size. The right pane has a fixed width and the left one takes the
// rest.
void TForm1::LayOutPanes() {
  // Without a title bar the controls have not been created yet, and there is nothing to place.
  if (titleBar_ == nullptr) {
    return;
  }
  titleBar_->setGeometry(kFrameBorder, kFrameBorder, width() - 2 * kFrameBorder, GradientTitleBar::kHeight);
  const int top = kFrameBorder + GradientTitleBar::kHeight;
  clientArea_->setGeometry(kFrameBorder, top, width() - 2 * kFrameBorder, height() - top - kFrameBorder);
  const int clientWidth = clientArea_->width();
  const int clientHeight = clientArea_->height();
  // In a client area narrower than the right pane the difference is negative; the left pane then
  // gets width 0. The right pane stays flush with the right edge either way.
  fileBrowserPane_->setGeometry(0, 0, std::max(0, clientWidth - kRightPaneWidth), clientHeight);
  rightPane_->setGeometry(clientWidth - kRightPaneWidth, 0, kRightPaneWidth, clientHeight);
  trimmingPanel_->setGeometry(0, 0, kRightPaneWidth, kTrimmingHeight);
  renamingPanel_->setGeometry(0, kTrimmingHeight + kPanelGap, kRightPaneWidth, kRenamingHeight);
  const int lowerTop = kTrimmingHeight + kRenamingHeight + 2 * kPanelGap;
  // With lowerTop at 377, a client height of 600 leaves 223 for the lower area, and a height of
  // 300 gives 0 rather than -77.
  lowerArea_->setGeometry(0, lowerTop, kRightPaneWidth, std::max(0, clientHeight - lowerTop));
}

}  // namespace kelvra::gui
