#include "support/trim_fixture.h"

#include "support/rar_builder.h"
#include "support/rom_builder.h"
#include "trim/trim_run.h"
#include "util/fs_rules.h"

namespace kelvra::test {

const char* ExtensionOf(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Zip:
      return ".zip";
    case ArchiveKind::Rar:
      return ".rar";
    case ArchiveKind::SevenZip:
      return ".7z";
  }
  return "";
}

std::string KindName(ArchiveKind kind) {
  return kind == ArchiveKind::Zip ? "Zip" : kind == ArchiveKind::Rar ? "Rar" : "SevenZip";
}

void WriteArchive(ArchiveKind kind, const std::string& path, const std::vector<FixtureEntry>& entries) {
  if (kind == ArchiveKind::Zip) {
    WriteZip(path, entries);
  } else if (kind == ArchiveKind::SevenZip) {
    WriteSevenZip(path, entries);
  } else {
    RarSpec spec;
    for (const FixtureEntry& e : entries) {
      RarEntry entry;
      entry.name = e.name;
      entry.data = e.data;
      entry.directory = e.kind == FixtureEntry::Kind::Folder;
      entry.symlink = e.kind == FixtureEntry::Kind::Symlink;
      spec.entries.push_back(entry);
    }
    WriteBytes(path, BuildRar(RarVersion::Rar5, spec));
  }
}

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
