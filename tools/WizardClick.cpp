// keymill-wizard-click CONTROL...: presses controls of the running Windows
// wizard the way a click does (BM_CLICK, posted, so the wizard may open a
// modal window without holding this tool up). The screenshot tour under Wine
// drives keymill.exe with it; it finds the wizard as a second start does.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/win32/WizardSearch.h"

int wmain(int argc, wchar_t** argv) {
    HWND wizard = keymill::win32::FindWizardWindow(
        L"mtxTessarin-Keymill_F6E48D7E-B60A-497D-AF7A-8316FDAED6C0");
    if (wizard == nullptr) {
        std::fputs("no Keymill wizard is running\n", stderr);
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        const int id = static_cast<int>(std::wcstol(argv[i], nullptr, 10));
        HWND control = ::GetDlgItem(wizard, id);
        if (control == nullptr || !::IsWindowVisible(control) || !::IsWindowEnabled(control)) {
            std::fprintf(stderr, "control %d cannot be pressed now\n", id);
            return 1;
        }
        ::PostMessageW(control, BM_CLICK, 0, 0);
        ::Sleep(300);
    }
    return 0;
}
