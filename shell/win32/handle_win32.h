// Owning wrappers for the Win32 handles the shell holds, so that every path releases them.
//
//   IconHandle icon{static_cast<HICON>(LoadImageW(...))};   // DestroyIcon when it goes
//   if (!icon) return Error{...};
#pragma once

#include <windows.h>

#include <memory>
#include <utility>

namespace virel::win32 {

// A handle of type H, released by Release unless it is null.
template <typename H, auto Release>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(H handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  H get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  H release() { return std::exchange(handle_, nullptr); }
  void reset(H handle = nullptr) {
    if (handle_ != nullptr) Release(handle_);
    handle_ = handle;
  }

 private:
  H handle_ = nullptr;
};

inline void destroy_icon(HICON icon) { DestroyIcon(icon); }
inline void delete_object(HBITMAP bitmap) { DeleteObject(bitmap); }
inline void delete_dc(HDC dc) { DeleteDC(dc); }
inline void close_key(HKEY key) { RegCloseKey(key); }
inline void close_handle(HANDLE handle) { CloseHandle(handle); }
inline void free_library(HMODULE module) { FreeLibrary(module); }

using IconHandle = UniqueHandle<HICON, &destroy_icon>;
using BitmapHandle = UniqueHandle<HBITMAP, &delete_object>;
using MemoryDc = UniqueHandle<HDC, &delete_dc>;  // from CreateCompatibleDC
using RegistryKey = UniqueHandle<HKEY, &close_key>;
using KernelHandle = UniqueHandle<HANDLE, &close_handle>;
using LibraryHandle = UniqueHandle<HMODULE, &free_library>;  // from LoadLibraryW

// A function of a system DLL that older systems may lack, looked up at run time so that the
// executable still loads there. Null when the DLL or the function is missing.
template <typename F>
F system_function(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace virel::win32
