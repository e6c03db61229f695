// Platform-wide queries of the Linux backend: monitors, the cursor and the theme from GDK and
// GTK (physical pixels: GDK's application pixels times the monitor's scale), image decoding, how
// the executable was installed, and the XDG standard folders.
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "gtk/gobject_ptr.h"
#include "gtk/platform_gtk.h"
#include "gtk/png_decoder_gtk.h"

namespace virel::gtk {
namespace {

Rect physical(const GdkRectangle& r, int scale) {
  return Rect{std::int64_t{r.x} * scale, std::int64_t{r.y} * scale, std::int64_t{r.width} * scale,
              std::int64_t{r.height} * scale};
}

MonitorState monitor_state(GdkMonitor* monitor) {
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  GdkRectangle bounds;
  gdk_monitor_get_geometry(monitor, &bounds);
  GdkRectangle work_area;
  gdk_monitor_get_workarea(monitor, &work_area);
  MonitorState state;
  const char* model = gdk_monitor_get_model(monitor);
  state.name = model != nullptr ? model : "";
  state.bounds = physical(bounds, scale);
  state.work_area = work_area.width > 0 && work_area.height > 0 ? physical(work_area, scale) : state.bounds;
  state.scale = scale;
  state.primary = gdk_monitor_is_primary(monitor);
  return state;
}

// A Debian package name: lowercase letters, digits, "+", "-" and ".", so it names one file.
bool is_package_name(std::string_view name) {
  return name.size() >= 2 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
         });
}

std::optional<std::string> text(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::vector<MonitorState> GtkPlatform::monitors() const {
  std::vector<MonitorState> all;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return all;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) all.push_back(monitor_state(gdk_display_get_monitor(display, i)));
  // A display that names no primary monitor: GDK takes the first as the primary one.
  if (!all.empty() && std::none_of(all.begin(), all.end(), [](const MonitorState& m) { return m.primary; })) {
    all.front().primary = true;
  }
  return all;
}

std::optional<std::array<std::int64_t, 2>> GtkPlatform::cursor_position() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const std::int64_t scale = monitor != nullptr ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
  return std::array<std::int64_t, 2>{x * scale, y * scale};
}

Theme GtkPlatform::theme() const {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return Theme::light;
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  // Dark variants of a theme are named so by convention ("Adwaita-dark").
  const bool dark_name = name != nullptr && std::string_view(name).ends_with("-dark");
  g_free(name);
  return prefer_dark || dark_name ? Theme::dark : Theme::light;
}

Result<Image> GtkPlatform::decode_image(std::span<const std::uint8_t> bytes, const ImageSizeCheck& admit) const {
  return gtk::decode_image(bytes, admit);
}

// dpkg-query is the package system's own interface to what it installed (its database files are
// not one). It names every file of an installed package, one path a line, and fails for a package
// that is not installed or a system without dpkg. The answer holds for the life of the process.
std::optional<std::string> GtkPlatform::installed_by(std::string_view package_name) const {
  if (!is_package_name(package_name)) return std::nullopt;
  static std::map<std::string, std::optional<std::string>, std::less<>> answers;
  if (auto known = answers.find(package_name); known != answers.end()) return known->second;
  std::optional<std::string>& answer = answers[std::string(package_name)];
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return answer;
  const std::string name(package_name);
  const char* argv[] = {"dpkg-query", "--listfiles", "--", name.c_str(), nullptr};
  gchar* listed = nullptr;
  int status = 0;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                    &listed, nullptr, &status, nullptr)) {
    return answer;
  }
  const GCharPtr output{listed};
  if (!g_spawn_check_wait_status(status, nullptr)) return answer;
  std::istringstream lines(listed);
  for (std::string line; std::getline(lines, line);) {
    if (line == executable.string()) answer = "deb";
  }
  return answer;
}

// The freedesktop.org XDG Base Directory standard
std::optional<std::string> GtkPlatform::user_folder(UserFolder folder) const {
  auto special = [](GUserDirectory directory) { return text(g_get_user_special_dir(directory)); };
  switch (folder) {
    case UserFolder::home: return text(g_get_home_dir());
    case UserFolder::temp: return text(g_get_tmp_dir());
    case UserFolder::data:
    case UserFolder::local_data: return text(g_get_user_data_dir());
    case UserFolder::config: return text(g_get_user_config_dir());
    case UserFolder::cache: return text(g_get_user_cache_dir());
    // GLib falls back to the cache folder when the session sets none; a runtime folder it is not.
    case UserFolder::runtime: return text(g_getenv("XDG_RUNTIME_DIR"));
    case UserFolder::fonts: {
      auto data = text(g_get_user_data_dir());
      return data ? std::optional<std::string>(*data + "/fonts") : std::nullopt;
    }
    case UserFolder::desktop: return special(G_USER_DIRECTORY_DESKTOP);
    case UserFolder::documents: return special(G_USER_DIRECTORY_DOCUMENTS);
    case UserFolder::downloads: return special(G_USER_DIRECTORY_DOWNLOAD);
    case UserFolder::pictures: return special(G_USER_DIRECTORY_PICTURES);
    case UserFolder::music: return special(G_USER_DIRECTORY_MUSIC);
    case UserFolder::videos: return special(G_USER_DIRECTORY_VIDEOS);
    case UserFolder::public_share: return special(G_USER_DIRECTORY_PUBLIC_SHARE);
    case UserFolder::templates: return special(G_USER_DIRECTORY_TEMPLATES);
  }
  return std::nullopt;
}

std::string GtkPlatform::working_directory() const {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string("/") : current.string();
}

}  // namespace virel::gtk
