// The main window as the backend creates it: size, centring, minimum size, title and icon, read
// back from the system.
#include "win32/window_win32.h"

#include <gtest/gtest.h>

#include "win32/dpi_win32.h"
#include "win32/icon_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

// The tests below repeat these sizes as literals (1280 x 820, minimum 1080 x 680), so a change
// here has to be made there too.
WindowRecord main_record() {
  WindowRecord record;
  record.label = "main";
  record.title = "Virel 智慧课堂";
  record.width = 1280;
  record.height = 820;
  record.min_width = 1080;
  record.min_height = 680;
  record.center = true;
  return record;
}

SIZE client_size(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}

class MainWindow : public ::testing::Test {
 protected:
  // A failed ASSERT here returns early and gtest then skips the test body, which is why the tests
  // use `window_` without checking it. The icon is made before the window because creation takes
  // its raw handle.
  void SetUp() override {
    const std::optional<Image> image = default_window_icon(GetModuleHandleW(nullptr), IconSize{32, 32});
    ASSERT_TRUE(image);
    image_ = *image;
    icon_ = icon_from_image(image_);
    ASSERT_TRUE(icon_);
    auto created = Win32Window::create(main_record(), nullptr, icon_.get());
    ASSERT_TRUE(created) << created.error().message;
    window_ = std::move(created).value();
    window_->show();
  }

  // Members are destroyed in reverse order, so the window goes before the icon whose handle it
  // carries. The image is kept for the pixel comparison.
  Image image_;
  IconHandle icon_;
  std::unique_ptr<Win32Window> window_;
};

TEST_F(MainWindow, HasTheClientSizeCentredInTheWorkArea) {
  const UINT dpi = dpi_of_window(window_->handle());
  const double scale = dpi / 96.0;
  const SIZE client = client_size(window_->handle());
  // Adding 0.5 before the cast rounds to the nearest pixel: at 120 DPI the scale is 1.25, and 820
  // becomes 1025.
  EXPECT_EQ(client.cx, static_cast<LONG>(1280 * scale + 0.5));
  EXPECT_EQ(client.cy, static_cast<LONG>(820 * scale + 0.5));

  MONITORINFO monitor{};
  // GetMonitorInfoW fails unless the size field is set first.
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  RECT outer{};
  GetWindowRect(window_->handle(), &outer);
  const FrameInsets frame = window_frame(kWindowStyle, kWindowExStyle, dpi);
  // Centred with the whole frame's width and the frame's top only, as the placement rule says.
  const LONG width = client.cx + static_cast<LONG>(frame.left + frame.right);
  // This is not the outer height, so only the width is compared with the window's rectangle. In a
  // work area 1040 high, a client of 820 with a top of 31 would start at (1040 - 851) / 2 = 94.
  const LONG height = client.cy + static_cast<LONG>(frame.top);
  EXPECT_EQ(outer.left, work.left + (work.right - work.left - width) / 2);
  EXPECT_EQ(outer.top, work.top + (work.bottom - work.top - height) / 2);
  EXPECT_EQ(outer.right - outer.left, width);
}

TEST_F(MainWindow, KeepsItsMinimumClientSize) {
  const double scale = dpi_of_window(window_->handle()) / 96.0;
  // The size given is the outer one and lies below the minimum on both axes, so the window itself
  // has to raise it before the call returns.
  SetWindowPos(window_->handle(), nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  const SIZE client = client_size(window_->handle());
  EXPECT_EQ(client.cx, static_cast<LONG>(1080 * scale + 0.5));
  EXPECT_EQ(client.cy, static_cast<LONG>(680 * scale + 0.5));
  SetWindowPos(window_->handle(), nullptr, 0, 0, 1600, 1000, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_GT(client_size(window_->handle()).cx, client.cx) << "there is no maximum";
}

TEST_F(MainWindow, TakesTheSystemsRectangleWhenTheDpiChanges) {
  // On a monitor of another DPI the system suggests the rectangle that keeps the logical size.
  RECT suggested{100, 50, 100 + 1400, 50 + 900};
  // SendMessageW returns only once the window procedure has handled the message, so the pointer to
  // the local rectangle stays valid and the new position can be read at once.
  SendMessageW(window_->handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT outer{};
  GetWindowRect(window_->handle(), &outer);
  EXPECT_EQ(outer.left, suggested.left);
  EXPECT_EQ(outer.top, suggested.top);
  EXPECT_EQ(outer.right, suggested.right);
  EXPECT_EQ(outer.bottom, suggested.bottom);
}

TEST_F(MainWindow, ShowsTheTitleAsUtf16) {
  wchar_t text[64] = {};
  GetWindowTextW(window_->handle(), text, 64);
  EXPECT_EQ(std::wstring(text), L"Virel \u667a\u6167\u8bfe\u5802");
  EXPECT_EQ(window_->title(), "Virel 智慧课堂");
  ASSERT_TRUE(window_->set_title("Ünïcode ✓"));
  EXPECT_EQ(window_->title(), "Ünïcode ✓");
  // The bytes 0xFF and 0xFE occur in no valid UTF-8 text, so the title must be refused.
  EXPECT_FALSE(window_->set_title("\xff\xfe"));
}

TEST_F(MainWindow, CarriesTheDefaultIconAsBigAndSmallIcon) {
  for (const WPARAM which : {ICON_BIG, ICON_SMALL}) {
    const auto icon = reinterpret_cast<HICON>(SendMessageW(window_->handle(), WM_GETICON, which, 0));
    ASSERT_EQ(icon, icon_.get()) << which;
  }
  // What the window carries is the image itself, alpha included.
  ICONINFO info{};
  // GetIconInfo makes copies of both bitmaps, which the caller has to delete.
  ASSERT_TRUE(GetIconInfo(icon_.get(), &info));
  BITMAP colour{};
  GetObjectW(info.hbmColor, sizeof colour, &colour);
  EXPECT_EQ(colour.bmWidth, 32);
  EXPECT_EQ(colour.bmBitsPixel, 32);
  std::vector<std::uint8_t> bgra(32 * 32 * 4);
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = 32;
  // A negative height asks for rows from the top down, the order of `image_`; a positive one would
  // give them bottom first.
  header.bmiHeader.biHeight = -32;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDIBits(dc, info.hbmColor, 0, 32, bgra.data(), &header, DIB_RGB_COLORS), 32);
  DeleteDC(dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  // GDI stores a pixel as blue, green, red, alpha and the image as red, green, blue, alpha, so
  // bytes 0 and 2 change places. A failure reports the pixel's index, not the byte's.
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    ASSERT_EQ(bgra[i], image_.rgba[i + 2]) << i / 4;
    ASSERT_EQ(bgra[i + 1], image_.rgba[i + 1]) << i / 4;
    ASSERT_EQ(bgra[i + 2], image_.rgba[i]) << i / 4;
    ASSERT_EQ(bgra[i + 3], image_.rgba[i + 3]) << i / 4;
  }
}

TEST(WindowFrame, AddsABorderAndATitleBar) {
  const FrameInsets frame = window_frame(kWindowStyle, kWindowExStyle, 96);
  EXPECT_GT(frame.top, frame.bottom);
  EXPECT_GT(frame.left, 0);
  EXPECT_EQ(frame.left, frame.right);
  // Equality is allowed, so the frame may stay the same at the higher DPI but not shrink.
  const FrameInsets larger = window_frame(kWindowStyle, kWindowExStyle, 144);
  EXPECT_GE(larger.top, frame.top);
}

}  // namespace
}  // namespace virel::win32
