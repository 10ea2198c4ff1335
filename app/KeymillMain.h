#pragma once
// One run of Keymill, whatever the front end: the single-instance check,
// start-up, the wizard, and the exit steps. The desktop program passes its
// window, `keymill-cli generate` its console dialog.

#include <cstdint>

#include "app/StartUp.h"
#include "platform/Dialog.h"

namespace keymill {

// RunKeymill's results besides the wizard's end result (1303 after the final
// OK, 1301 after Cancel, …).
inline constexpr int32_t kStartUpRefused = -1;    // a message box said why
inline constexpr int32_t kAnotherInstance = -2;  // the running one was asked to show itself
// Another instance without a window (keymill-cli generate) holds the lock; a
// message box named it and its installation.
inline constexpr int32_t kAnotherInstanceBusy = -3;

[[nodiscard]] int32_t RunKeymill(Dialog& dialog, const StartUpOptions& options);

}  // namespace keymill
