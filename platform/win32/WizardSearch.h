#pragma once
// A second start finds the first instance's wizard among the top-level
// windows by its marker and the instance name in its control 1000, and brings
// it to the front. The second start may do that: it is the program the user
// just started, so the system lets it hand over the foreground.

#include <windows.h>

#include <string>

namespace keymill::win32 {

// The wizard window showing `instanceName`, or nullptr.
[[nodiscard]] HWND FindWizardWindow(const std::wstring& instanceName);

// Restores the window, shows it, and makes it (or the modal window it has
// open) the foreground window. True when the window exists.
bool RaiseWizardWindow(HWND wizard);

}  // namespace keymill::win32
