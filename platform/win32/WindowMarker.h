#pragma once
// How a second start finds the wizard of the first: the wizard window's user
// data holds the marker, and its hidden control 1000 the single-instance name.

#include <cstdint>

namespace keymill::win32 {

inline constexpr intptr_t kWizardMarker = 0x7CFB6340;
inline constexpr int kInstanceNameControl = 1000;

}  // namespace keymill::win32
