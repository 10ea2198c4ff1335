#pragma once
// Short waits for tests that run whole generations, so that they do not sleep
// through the figures meant for the eye: the scrawler's pauses, the page's
// settling time, the archive tasks' minimum durations and the progress steps.

#include <chrono>

#include "app/GenerationTiming.h"
#include "host/VelPhrFile.h"
#include "keymaterial/PadScrawler.h"
#include "tests/support/QuickGenerator.h"

namespace keymill::test {

inline constexpr ScrawlerTiming kQuickScrawler{std::chrono::milliseconds(1),
                                               std::chrono::milliseconds(1)};

inline constexpr GenerationTiming kQuickGeneration{.pageSettle = std::chrono::milliseconds(1),
                                                   .archiveCheckMinimum = 0.0f,
                                                   .currentPadBackupMinimum = 0.0f,
                                                   .newPadBackupMinimum = 0.0f,
                                                   .backupRetryMinimum = 0.0f,
                                                   .progressStep = std::chrono::milliseconds(5),
                                                   .streamStopWait = std::chrono::milliseconds(10)};

// Passphrase files written without the pauses between their seed bytes.
inline constexpr PhrSeedTiming kQuickPhrSeed{std::chrono::milliseconds(0),
                                             std::chrono::milliseconds(0)};

}  // namespace keymill::test
