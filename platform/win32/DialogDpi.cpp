/*
 * Answers the density questions of the wizard's window: the density it is shown at, a font and a
 * rectangle remade for another density, and the frame around a client area. Each newer user32
 * function is looked up once and kept in a function static, and where one is missing the older
 * screen-wide call stands in.
 */
#include "platform/win32/DialogDpi.h"

namespace keymill::win32 {

namespace {

constexpr UINT kDefaultDpi = 96;

// Found in user32 at run time: Windows 10 brought them.
template <typename Function>
Function User32(const char* name) {
    // GetModuleHandleW finds user32 only when it is already loaded and adds no reference, so
    // nothing here is freed.
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) {
        return nullptr;
    }
    // The cast through a generic function type is how GetProcAddress is used.
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(::GetProcAddress(user32, name)));
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using SetDialogDpiChangeBehaviorFn = BOOL(WINAPI*)(HWND, int, int);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// The dialog manager's density behaviours: all of them (1), resizing the
// window (2) and refitting the controls (4).
constexpr int kDisableAll = 0x1 | 0x2 | 0x4;

}  // namespace

UINT DpiOfWindow(HWND window) {
    // No function, no window or a zero answer falls through to the screen-wide density below.
    static const auto getDpiForWindow = User32<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow != nullptr && window != nullptr) {
        if (const UINT dpi = getDpiForWindow(window); dpi != 0) {
            return dpi;
        }
    }
    UINT dpi = kDefaultDpi;
    if (HDC screen = ::GetDC(nullptr)) {
        const int pixels = ::GetDeviceCaps(screen, LOGPIXELSY);
        if (pixels > 0) {
            dpi = static_cast<UINT>(pixels);
        }
        ::ReleaseDC(nullptr, screen);
    }
    return dpi;
}

void TakeOverDpiChanges(HWND dialog) {
    static const auto setBehavior =
        User32<SetDialogDpiChangeBehaviorFn>("SetDialogDpiChangeBehavior");
    if (setBehavior != nullptr) {
        (void)setBehavior(dialog, kDisableAll, kDisableAll);
    }
}

HFONT FontForDpi(HFONT font, UINT fontDpi, UINT dpi) {
    LOGFONTW shape{};
    // A zero fontDpi is refused because MulDiv would divide by it; the caller owns the font that
    // is returned.
    if (font == nullptr || fontDpi == 0 || ::GetObjectW(font, sizeof shape, &shape) == 0) {
        return nullptr;
    }
    // MulDiv rounds and keeps the sign: a height of -12 made at 96 becomes -18 at 144.
    shape.lfHeight = ::MulDiv(shape.lfHeight, static_cast<int>(dpi), static_cast<int>(fontDpi));
    shape.lfWidth = ::MulDiv(shape.lfWidth, static_cast<int>(dpi), static_cast<int>(fontDpi));
    return ::CreateFontIndirectW(&shape);
}

RECT ScaledRect(RECT rect, UINT fromDpi, UINT toDpi) {
    // Each edge is rounded on its own: {10, 20, 110, 40} from 96 to 120 becomes {13, 25, 138, 50}.
    if (fromDpi == toDpi || fromDpi == 0) {
        return rect;
    }
    auto scale = [fromDpi, toDpi](LONG v) {
        return static_cast<LONG>(
            ::MulDiv(static_cast<int>(v), static_cast<int>(toDpi), static_cast<int>(fromDpi)));
    };
    return RECT{scale(rect.left), scale(rect.top), scale(rect.right), scale(rect.bottom)};
}

RECT FrameAround(RECT client, DWORD style, DWORD exStyle, UINT dpi) {
    static const auto adjustForDpi = User32<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    RECT frame = client;
    // A failed per-density call may have changed frame, so it restarts from client and takes the
    // frame of the system density instead.
    if (adjustForDpi == nullptr || !adjustForDpi(&frame, style, FALSE, exStyle, dpi)) {
        frame = client;
        ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    }
    return frame;
}

}  // namespace keymill::win32
