#pragma once
// UTF-8 (the program's text) to and from the UTF-16 the window functions take.

#include <string>
#include <string_view>

namespace keymill::win32 {

// Text that is not valid UTF-8 loses the bad bytes, never the rest.
[[nodiscard]] std::wstring Wide(std::string_view utf8);
[[nodiscard]] std::string Utf8(std::wstring_view wide);
// Every line break (CR, LF or CR LF) as CR LF, which static controls and
// edits break lines at.
[[nodiscard]] std::wstring WithCrLf(std::wstring_view text);

}  // namespace keymill::win32
