#pragma once
// The entry of a new passphrase: a small modal dialog with two masked fields.

#include <windows.h>

#include <functional>
#include <string>

#include "platform/Dialog.h"

namespace keymill::win32 {

// Control identifiers of the passphrase dialog, for tests that fill it.
inline constexpr int kPassphraseEntry = 101;
inline constexpr int kPassphraseConfirmation = 102;
inline constexpr int kPassphraseCount = 103;

// The texts of the two buttons, in the program's language.
struct PassphraseButtons {
    std::string ok = "OK";
    std::string cancel = "Cancel";
};

// Shows the dialog owned by `owner`; true on OK with both fields taken (and
// wiped from the window), false on Cancel. `shown` is called once the dialog
// is on screen.
[[nodiscard]] bool RunPassphraseWindow(HWND owner, const PassphrasePrompt& prompt,
                                       const PassphraseButtons& buttons,
                                       const std::function<void(HWND)>& shown, SecretText& entry,
                                       SecretText& confirmation);

}  // namespace keymill::win32
