#pragma once
// Where a trimmed ROM goes, as the output options say: decided in one place for plain ROMs
// and for the ROMs that come out of archives.

#include <string>

#include "state/run_options.h"

namespace kelvra {

enum class OutputPlace {
  InPlace,       // the source itself is cut ("Permanent trim", plain ROMs only)
  Beside,        // the source's folder: a "_trim.NDS" copy, or an archive's ROM
  OutputFolder,  // CustomOutputPath itself
  GameFolder,    // a folder per game below CustomOutputPath
};

struct OutputPlan {
  OutputPlace place = OutputPlace::Beside;
  std::string outputFolder;  // CustomOutputPath, for the two output places

  [[nodiscard]] bool IntoOutputFolder() const {
    return place == OutputPlace::OutputFolder || place == OutputPlace::GameFolder;
  }
  // The folder a ROM named `romName` lands in: `sourceFolder`, the output folder, or the
  // game folder named after the ROM, which is created here with any missing parents.
  [[nodiscard]] std::string TargetFolder(const std::string& sourceFolder, const std::string& romName) const;
};

// An archive's ROM has no place of its own: InPlace there means its source folder, as Beside.
OutputPlan PlanOutput(const RunOptions& options);

}  // namespace kelvra
