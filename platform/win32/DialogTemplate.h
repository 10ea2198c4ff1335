#pragma once
// An empty dialog template built in memory: the window gets the standard
// dialog class, the keyboard handling of dialogs, and the dialog font that
// dialog units are measured in. Controls are added afterwards in code.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace keymill::win32 {

// The system's message font (Segoe UI on current Windows) as a template
// font: its face and its size in points.
struct DialogFont {
    std::wstring face;
    WORD points = 8;
};

[[nodiscard]] DialogFont SystemDialogFont();

// A control of a dialog made from such a template, placed in dialog units,
// visible, in the dialog's font.
HWND MakeDialogControl(HWND dialog, const wchar_t* kind, const std::wstring& text, DWORD style,
                       int id, RECT du, DWORD exStyle = 0);

// The context a small dialog's procedure works on: WM_INITDIALOG brings it
// and keeps it in the dialog's DWLP_USER, every later message reads it back
// (null for the few that come before WM_INITDIALOG).
template <typename Context>
Context* DialogContext(HWND dialog, UINT message, LPARAM l) {
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(dialog, DWLP_USER, l);
        return reinterpret_cast<Context*>(l);
    }
    return reinterpret_cast<Context*>(::GetWindowLongPtrW(dialog, DWLP_USER));
}

// Posted by a small dialog to itself as it starts, so that what watches it
// (a test answering it) hears once it is on screen.
inline constexpr UINT kDialogShownMessage = WM_APP + 1;

// The end of a small dialog's WM_INITDIALOG: the focus on `control`, the
// shown message posted; what WM_INITDIALOG returns (the focus is set).
INT_PTR StartWithFocusOn(HWND dialog, HWND control);

// Answers kDialogShownMessage: `shown`, when set, hears of the dialog.
INT_PTR TellShown(HWND dialog, const std::function<void(HWND)>* shown);

// A template with no controls, in dialog units; DS_SETFONT is added.
[[nodiscard]] std::vector<WORD> EmptyDialogTemplate(DWORD style, DWORD exStyle, short width,
                                                    short height, const DialogFont& font);

}  // namespace keymill::win32
