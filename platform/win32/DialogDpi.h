#pragma once
// Pixel density for the wizard's window. The window declares itself aware of
// each screen's density (the manifest), so when it moves to a screen of
// another density the system leaves its content to it: the font is made anew
// and the layout, kept in dialog units, is mapped again. The functions that
// newer Windows has for this are looked up at run time; older systems have
// one density for all screens and never send the change.

#include <windows.h>

namespace keymill::win32 {

// The density the window is shown at (96 where the system cannot tell).
[[nodiscard]] UINT DpiOfWindow(HWND window);

// Keeps the dialog manager from resizing the window and moving or refitting
// its controls on a density change: the wizard places its controls itself.
void TakeOverDpiChanges(HWND dialog);

// `font` made for `dpi` instead of `fontDpi`: the same face and weight at the
// height the new density gives it. Null when it cannot be made.
[[nodiscard]] HFONT FontForDpi(HFONT font, UINT fontDpi, UINT dpi);

// A rectangle in pixels at `fromDpi` scaled to `toDpi`.
[[nodiscard]] RECT ScaledRect(RECT rect, UINT fromDpi, UINT toDpi);

// The window rectangle around a client area of `client`, with the frame the
// system draws at `dpi`.
[[nodiscard]] RECT FrameAround(RECT client, DWORD style, DWORD exStyle, UINT dpi);

}  // namespace keymill::win32
