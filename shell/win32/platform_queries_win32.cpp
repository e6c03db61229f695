// What the plugins ask of the platform as a whole, on Windows: monitors, the cursor, the theme,
// images, how the executable was installed, the user's standard folders.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wincodec.h>

#include <string>

#include "win32/dpi_win32.h"
#include "win32/handle_win32.h"
#include "win32/platform_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

// Windows gives the edges, and the core's Rect takes an origin and a size. A monitor to the left
// of the primary one, with left -1920 and right 0, becomes x -1920 and width 1920.
Rect rect_of(const RECT& r) { return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// MONITOR_DPI_TYPE's effective DPI, through shcore when the system has it (Windows 8.1 and later).
UINT dpi_of_monitor(HMONITOR monitor) {
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Looked up by the first call and then kept. A null is kept too, so a system without the
  // function takes the primary monitor's DPI each time.
  static const auto get_dpi = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");  // kept for the process: the function is used again
    return shcore != nullptr ? reinterpret_cast<GetDpiForMonitorFn>(
                                   reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                             : nullptr;
  }();
  UINT x = 0;
  UINT y = 0;
  // Only x is used, because the system reports the same DPI for both axes.
  if (get_dpi != nullptr && SUCCEEDED(get_dpi(monitor, 0, &x, &y)) && x > 0) return x;
  return dpi_of_primary_monitor();
}

// EnumDisplayMonitors calls this for each monitor before it returns; `list` is the address of the
// vector in monitors().
BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFOEXW info{};
  // The size tells the system that this is the longer structure, the one with room for szDevice;
  // GetMonitorInfoW fails when it is not set.
  info.cbSize = sizeof info;
  // TRUE goes on with the next monitor, so one that cannot be read is only left out; FALSE would
  // end the enumeration and lose those after it.
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  MonitorState state;
  state.name = to_utf8(info.szDevice);
  state.bounds = rect_of(info.rcMonitor);
  state.work_area = rect_of(info.rcWork);
  // 96 DPI is a scale of 1, so 144 gives 1.5; the divisor is a double to keep the fraction.
  state.scale = dpi_of_monitor(monitor) / 96.0;
  state.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  reinterpret_cast<std::vector<MonitorState>*>(list)->push_back(std::move(state));
  return TRUE;
}

// The flag asks for the path without checking that the folder exists, so a caller may get a folder
// that still has to be created. A failure and an empty path both give nothing.
std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT found = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::optional<std::string> result;
  if (SUCCEEDED(found) && path != nullptr && *path != L'\0') result = to_utf8(path);
  // The system allocated the path and this function owns it; freeing a null is allowed, so the
  // failed case needs no branch.
  CoTaskMemFree(path);
  return result;
}

template <typename T>
struct ComRelease {
  // unique_ptr does not call its deleter for a null pointer, so no check is needed here. A
  // ComObject takes over the one reference that came with the raw pointer, without adding another.
  void operator()(T* object) const { object->Release(); }
};
template <typename T>
using ComObject = std::unique_ptr<T, ComRelease<T>>;

}  // namespace

std::vector<MonitorState> Win32Platform::monitors() const {
  std::vector<MonitorState> all;
  // The address of a local is enough, since the callbacks have all run when the call returns.
  EnumDisplayMonitors(nullptr, nullptr, &add_monitor, reinterpret_cast<LPARAM>(&all));
  return all;
}

// The coordinates are those of the whole desktop, so they are negative left of or above the
// primary monitor.
std::optional<std::array<std::int64_t, 2>> Win32Platform::cursor_position() const {
  POINT point{};
  if (!GetCursorPos(&point)) return std::nullopt;
  return std::array<std::int64_t, 2>{point.x, point.y};
}

// The apps' light or dark mode of the Settings app; light where the system has no such setting.
Theme Win32Platform::theme() const {
  // Dark needs a successful read of exactly 0: a missing value, or one that is not a DWORD, fails
  // the read and gives light.
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                    L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0 ? Theme::dark : Theme::light;
}

// https://learn.microsoft.com/windows/win32/wic/-wic-about-windows-imaging-codec (WIC decodes
// PNG, JPEG, ICO, BMP, GIF, TIFF and what codecs the system adds)
Result<Image> Win32Platform::decode_image(std::span<const std::uint8_t> bytes, const ImageSizeCheck& admit) const {
  if (bytes.empty()) return Error{"the image is empty"};
  // The stream below takes its length as a 32-bit UINT, and the cast would silently cut a longer
  // one.
  if (bytes.size() > 0xFFFFFFFFu) return Error{"the image is too large"};
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // A thread that is already in a multithreaded apartment makes the call fail, yet COM can be used
  // there; only a successful call, S_FALSE included, has to be balanced by CoUninitialize.
  const bool uninitialize = SUCCEEDED(com);
  const auto fail = [&](const char* what) {
    if (uninitialize) CoUninitialize();
    return Error{std::string("the image could not be decoded: ") + what};
  };
  Image image;
  {
    IWICImagingFactory* raw_factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&raw_factory)))) {
      return fail("the system's image decoders are not available");
    }
    ComObject<IWICImagingFactory> factory{raw_factory};
    // The stream holds its own copy of the bytes.
    ComObject<IStream> stream{SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()))};
    if (!stream) return fail("out of memory");
    IWICBitmapDecoder* raw_decoder = nullptr;
    if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, &raw_decoder))) {
      return fail("not an image format the system reads");
    }
    ComObject<IWICBitmapDecoder> decoder{raw_decoder};
    IWICBitmapFrameDecode* raw_frame = nullptr;
    // Only the first frame is read: the first picture of an animated GIF, or the first entry of an
    // ICO.
    if (FAILED(decoder->GetFrame(0, &raw_frame))) return fail("it holds no image");
    ComObject<IWICBitmapFrameDecode> frame{raw_frame};
    UINT width = 0;
    UINT height = 0;
    if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0) return fail("it holds no image");
    // A small file can declare a huge picture: 30000 by 30000 pixels need 3.6 GB as RGBA. The size
    // is therefore checked here, and then by the caller's `admit`, before the buffer is allocated.
    if (!image_size_allowed(width, height)) {
      if (uninitialize) CoUninitialize();
      return Error{kImageTooLarge};
    }
    if (admit) {
      // The caller's own error is passed on as it is, without the prefix that `fail` adds.
      if (Result<void> admitted = admit(width, height); !admitted) {
        if (uninitialize) CoUninitialize();
        return admitted.error();
      }
    }
    IWICFormatConverter* raw_converter = nullptr;
    if (FAILED(factory->CreateFormatConverter(&raw_converter))) return fail("out of memory");
    ComObject<IWICFormatConverter> converter{raw_converter};
    // From here the source format no longer matters: each pixel is four bytes, red, green, blue
    // and alpha, with the alpha not multiplied into the colours.
    if (FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
      return fail("its pixels cannot be read as RGBA");
    }
    image.width = width;
    image.height = height;
    // Starting with size_t keeps the product out of UINT arithmetic. The rows have no padding: 100
    // by 50 pixels make rows of 400 bytes and a buffer of 20000.
    image.rgba.resize(std::size_t{width} * height * 4);
    if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.rgba.size()), image.rgba.data()))) {
      return fail("its pixels cannot be read");
    }
  }
  // On success the block above has ended, so the stream and the decoder objects are released while
  // COM is still initialised.
  if (uninitialize) CoUninitialize();
  return image;
}

// Windows has no package manager that this client is installed by: it runs from its folder.
std::optional<std::string> Win32Platform::installed_by(std::string_view) const { return std::nullopt; }

// data and config share the roaming folder, and local_data and cache the local one, so files kept
// under both of a pair must differ in name.
std::optional<std::string> Win32Platform::user_folder(UserFolder folder) const {
  switch (folder) {
    case UserFolder::home: return known_folder(FOLDERID_Profile);
    case UserFolder::temp: {
      wchar_t path[MAX_PATH + 1];
      const DWORD length = GetTempPathW(MAX_PATH + 1, path);
      // When the buffer is too small the result is the size needed, not a length, and `path` holds
      // nothing usable.
      if (length == 0 || length > MAX_PATH) return std::nullopt;
      std::wstring text(path, length);
      // The system ends the path with a backslash: "C:\Temp\" becomes "C:\Temp". Without its
      // backslash, "C:" would mean the current folder of that drive.
      if (text.size() > 3 && text.back() == L'\\') text.pop_back();  // keep "C:\" whole
      return to_utf8(text);
    }
    case UserFolder::data:
    case UserFolder::config: return known_folder(FOLDERID_RoamingAppData);
    case UserFolder::local_data:
    case UserFolder::cache: return known_folder(FOLDERID_LocalAppData);
    case UserFolder::runtime: return std::nullopt;  // Windows has no per-session runtime folder
    case UserFolder::fonts: return known_folder(FOLDERID_Fonts);
    case UserFolder::desktop: return known_folder(FOLDERID_Desktop);
    case UserFolder::documents: return known_folder(FOLDERID_Documents);
    case UserFolder::downloads: return known_folder(FOLDERID_Downloads);
    case UserFolder::pictures: return known_folder(FOLDERID_Pictures);
    case UserFolder::music: return known_folder(FOLDERID_Music);
    case UserFolder::videos: return known_folder(FOLDERID_Videos);
    case UserFolder::public_share: return known_folder(FOLDERID_Public);
    case UserFolder::templates: return known_folder(FOLDERID_Templates);
  }
  // Reached only by a value that no case names.
  return std::nullopt;
}

std::string Win32Platform::working_directory() const {
  // Without a buffer the call returns the size with the terminating null, and with one the length
  // without it: 8 and then 7 for "C:\Temp". The resize below drops the null.
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return {};
  std::wstring path(length, L'\0');
  const DWORD written = GetCurrentDirectoryW(length, path.data());
  path.resize(written);
  return to_utf8(path);
}

}  // namespace virel::win32
