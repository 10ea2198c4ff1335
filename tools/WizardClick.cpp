// keymill-wizard-click CONTROL[=ENTRY]...: presses controls of the running
// Windows wizard the way a click does (BM_CLICK, posted, so the wizard may open
// a modal window without holding this tool up), or picks the entry ENTRY of a
// drop-down list and tells the wizard as the list does after a choice. The
// screenshot tour under Wine drives keymill.exe with it; it finds the wizard as
// a second start does.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/win32/WizardSearch.h"

int wmain(int argc, wchar_t** argv) {
    HWND wizard = keymill::win32::FindWizardWindow(
        L"mtxTessarin-Keymill_F6E48D7E-B60A-497D-AF7A-8316FDAED6C0");
    if (wizard == nullptr) {
        std::fputs("no Keymill wizard is running\n", stderr);
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        wchar_t* rest = nullptr;
        const int id = static_cast<int>(std::wcstol(argv[i], &rest, 10));
        HWND control = ::GetDlgItem(wizard, id);
        if (control == nullptr || !::IsWindowVisible(control) || !::IsWindowEnabled(control)) {
            std::fprintf(stderr, "control %d cannot be pressed now\n", id);
            return 1;
        }
        if (*rest == L'=') {
            const LRESULT index = ::SendMessageW(control, CB_FINDSTRINGEXACT,
                                                 static_cast<WPARAM>(-1),
                                                 reinterpret_cast<LPARAM>(rest + 1));
            if (index == CB_ERR) {
                std::fprintf(stderr, "list %d has no entry %ls\n", id, rest + 1);
                return 1;
            }
            ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            ::PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(control));
        } else {
            ::PostMessageW(control, BM_CLICK, 0, 0);
        }
        ::Sleep(300);
    }
    return 0;
}
