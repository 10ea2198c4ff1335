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
