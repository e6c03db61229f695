// UTF-8 inside, UTF-16 at the Windows API: the conversions at the edge, and the system's own
// description of an error code.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/base/result.h"

namespace virel::win32 {

// Invalid UTF-8 is refused rather than replaced: a title or path must reach Windows as written.
Result<std::wstring> to_utf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view utf16);

// "The system cannot find the file specified. (os error 2)"
std::string describe_error(DWORD code);
// A label with a GTK-style mnemonic, as the core writes labels, in the Windows form:
// "允许(_A)" -> L"允许(&A)"; a literal ampersand is doubled, and "__" is one underscore.
std::wstring win32_mnemonic(std::string_view label);

// describe_error() of an HRESULT, with the code in hexadecimal when the system has no text for it.
std::string describe_hresult(HRESULT code);

}  // namespace virel::win32
