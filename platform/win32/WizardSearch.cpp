/*
 * Lets a second start find the first instance's wizard by walking the top-level windows for the
 * marker in the user data and the instance name in control 1000, then restores that window and
 * hands the foreground to it, or to the popup it last activated.
 */
#include "platform/win32/WizardSearch.h"

#include "platform/win32/WindowMarker.h"

namespace keymill::win32 {

HWND FindWizardWindow(const std::wstring& instanceName) {
    // Top-level windows from the first, each next one in turn.
    for (HWND window = ::GetTopWindow(nullptr); window != nullptr;
         window = ::GetWindow(window, GW_HWNDNEXT)) {
        if (::GetWindowLongPtrW(window, GWLP_USERDATA) != kWizardMarker) {
            continue;
        }
        HWND holder = ::GetDlgItem(window, kInstanceNameControl);
        if (holder == nullptr) {
            continue;
        }
        const int length = ::GetWindowTextLengthW(holder);
        // The buffer has room for the terminator, and the string is then cut to the count
        // GetWindowTextW copied, so a text that shrank since its length was read still compares
        // exactly.
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        const int got = ::GetWindowTextW(holder, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
        if (text == instanceName) {
            return window;
        }
    }
    return nullptr;
}

bool RaiseWizardWindow(HWND wizard) {
    if (wizard == nullptr || !::IsWindow(wizard)) {
        return false;
    }
    ::ShowWindow(wizard, SW_RESTORE);
    ::ShowWindow(wizard, SW_SHOW);
    HWND front = ::GetLastActivePopup(wizard);
    ::SetForegroundWindow(front != nullptr ? front : wizard);
    return true;
}

}  // namespace keymill::win32
