// Writes the images of the application icon as a freedesktop icon theme's files, so that desktop
// menus, docks and search show the same mark as the window.
//
//   export_icon_theme_images(read_file("app/icons/icon.ico"), "cn.tarvelin.virel", out / "icons");
//   // out/icons/hicolor/16x16/apps/cn.tarvelin.virel.png ... 256x256/apps/cn.tarvelin.virel.png
//
// The freedesktop.org Icon Theme standard: a theme folder holds one folder
// per image size; "hicolor" is the theme that every other one falls back to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace virel::gen {

// Replaces `root`/hicolor with one PNG file per size that the icon group holds, named after
// `icon_name`, and returns the sizes written, smallest first. Each file is the group's own PNG
// image, copied byte for byte. Throws std::runtime_error when the group cannot be read, an image
// is a bitmap rather than a PNG, is not square, or its PNG header disagrees with the directory.
// Of two images of one size the one with more bits per pixel is taken, the first of equals.
std::vector<std::uint32_t> export_icon_theme_images(std::span<const std::uint8_t> ico, const std::string& icon_name,
                                                    const std::filesystem::path& root);

}  // namespace virel::gen
