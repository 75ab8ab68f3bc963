/*
 * Points the app state at temporary folders, then runs trims whose returned log lines cover just
 * that run.
 */
#include "support/trim_fixture.h"

#include "trim/trim_run.h"
#include "util/fs_rules.h"

namespace kelvra::test {

// `source` is made inside `dir`, so `dir` must be declared first.
TrimFixture::TrimFixture() : source(dir.Folder("src")) {
  state.SetProgramFolder(dir.Folder("prog"));
  CreateFolders(state.TempFolder);
  state.SourceFolder = source;
}

std::vector<std::string> TrimFixture::Trim(const std::vector<std::string>& names) {
  state.StatusLog.ClearLog();
  state.SourceFileList = ReadSourceFileList(source, state.FileTypeMask);
  state.SourceFileList.SelectNames(names);
  TrimFiles(state, host);
  return state.StatusLog.Lines();
}

}  // namespace kelvra::test
