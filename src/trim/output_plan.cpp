/*
 * Turns the output options into a place, then that place into a folder for one ROM.
 */
#include "trim/output_plan.h"

#include "util/fs_rules.h"
#include "util/path_names.h"

namespace kelvra {

OutputPlan PlanOutput(const RunOptions& options) {
  // Without custom output the folder stays empty, as TargetFolder then answers with the source
  // folder; with it, PermanentTrim has no say.
  if (!options.UseCustomOutput) {
    return {options.PermanentTrim ? OutputPlace::InPlace : OutputPlace::Beside, {}};
  }
  return {options.SeparateFolders ? OutputPlace::GameFolder : OutputPlace::OutputFolder, options.CustomOutputPath};
}

std::string OutputPlan::TargetFolder(const std::string& sourceFolder, const std::string& romName) const {
  switch (place) {
    case OutputPlace::OutputFolder:
      return outputFolder;
    case OutputPlace::GameFolder: {
      std::string folder = JoinPath(outputFolder, BaseNameOf(romName));
      // Asking for the folder writes to disk, so dry runs must not come here.
      CreateFolders(folder);
      return folder;
    }
    case OutputPlace::InPlace:
    case OutputPlace::Beside:
      break;
  }
  return sourceFolder;
}

}  // namespace kelvra
