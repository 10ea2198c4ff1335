/*
 * Builds dialogs from memory rather than from resources: the template's font, the template words,
 * controls placed in dialog units, and the steps at a dialog's start. A caller runs the words of
 * EmptyDialogTemplate, adds controls with MakeDialogControl in WM_INITDIALOG, ends that message
 * with StartWithFocusOn, and answers the message it posts with TellShown.
 */
#include "platform/win32/DialogTemplate.h"

namespace keymill::win32 {

DialogFont SystemDialogFont() {
    // Kept when the metrics cannot be read or name no face.
    DialogFont font{L"MS Shell Dlg", 8};
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) ||
        metrics.lfMessageFont.lfFaceName[0] == L'\0') {
        return font;
    }
    font.face = metrics.lfMessageFont.lfFaceName;
    const LONG height = metrics.lfMessageFont.lfHeight;
    if (height != 0) {
        HDC screen = ::GetDC(nullptr);
        const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen != nullptr) {
            ::ReleaseDC(nullptr, screen);
        }
        const LONG pixels = height < 0 ? -height : height;
        // A height of -12 at 96 dpi gives 12 * 72 / 96 = 9 points; a result outside 6 to 24 keeps
        // 8 points with the new face.
        const int points = ::MulDiv(static_cast<int>(pixels), 72, dpi > 0 ? dpi : 96);
        if (points >= 6 && points <= 24) {
            font.points = static_cast<WORD>(points);
        }
    }
    return font;
}

HWND MakeDialogControl(HWND dialog, const wchar_t* kind, const std::wstring& text, DWORD style,
                       int id, RECT du, DWORD exStyle) {
    ::MapDialogRect(dialog, &du);
    // After MapDialogRect the rectangle is in pixels of the dialog's font, so right minus left is
    // the width; the id travels in the menu argument.
    HWND control = ::CreateWindowExW(exStyle, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                                     du.left, du.top, du.right - du.left, du.bottom - du.top,
                                     dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                     ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(control, WM_SETFONT, ::SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
    return control;
}

INT_PTR StartWithFocusOn(HWND dialog, HWND control) {
    ::SetFocus(control);
    ::PostMessageW(dialog, kDialogShownMessage, 0, 0);
    // FALSE says the focus is already set, so the dialog manager does not move it to the first tab
    // stop.
    return FALSE;
}

INT_PTR TellShown(HWND dialog, const std::function<void(HWND)>* shown) {
    if (shown != nullptr && *shown) {
        (*shown)(dialog);
    }
    return TRUE;
}

std::vector<WORD> EmptyDialogTemplate(DWORD style, DWORD exStyle, short width, short height,
                                      const DialogFont& font) {
    std::vector<WORD> words;
    auto dword = [&words](DWORD value) {
        words.push_back(LOWORD(value));
        words.push_back(HIWORD(value));
    };
    auto text = [&words](const std::wstring& s) {
        for (wchar_t c : s) {
            words.push_back(static_cast<WORD>(c));
        }
        words.push_back(0);
    };
    // DLGTEMPLATE: style, extended style, control count, x, y, cx, cy.
    dword(style | DS_SETFONT);
    dword(exStyle);
    // No controls, and x and y of 0.
    words.push_back(0);
    words.push_back(0);
    words.push_back(0);
    words.push_back(static_cast<WORD>(width));
    words.push_back(static_cast<WORD>(height));
    words.push_back(0);  // no menu
    words.push_back(0);  // the standard dialog class
    words.push_back(0);  // no title yet
    // With DS_SETFONT the point size and the zero-terminated face must follow the title.
    words.push_back(font.points);
    text(font.face);
    return words;
}

}  // namespace keymill::win32
