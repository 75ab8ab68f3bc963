#pragma once
// The background pictures beside the program: which files start-up loads, which dropped
// files are taken, and reading them.

#include <optional>
#include <string>
#include <vector>

#include <QPixmap>

namespace kelvra::gui {

inline constexpr const char* kWindowWallpaper = "background";
inline constexpr const char* kRenamingWallpaper = "background2";
inline constexpr const char* kTrimmingWallpaper = "background3";

// The picture files of `baseName` in the program folder, in the order start-up loads them
// (".bmp", ".jpg", ".png"; a later one replaces an earlier one). Names are matched without
// regard to case, so a dropped "background3.PNG" is found.
std::vector<std::string> WallpaperFiles(const std::string& programFolder, const std::string& baseName);

// The upper-case extension of a dropped file that may become a wallpaper; none for others.
std::optional<std::string> WallpaperExtension(const std::string& file);

// Reads a picture; raises std::runtime_error naming the file when it cannot be read.
QPixmap LoadPicture(const std::string& path);

}  // namespace kelvra::gui
