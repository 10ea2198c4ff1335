#pragma once
// The waits of one generation that exist for the eye: the page is painted
// before the transfer starts, the archive tasks last long enough to be seen,
// and the transfer's progress is looked at in steps. The defaults are the
// program's own figures; tests pass shorter ones so that a generation does not
// sleep through them.

#include <chrono>

namespace keymill {

struct GenerationTiming {
    // The generation begins this long after page 4 is shown, so the page is painted first.
    std::chrono::milliseconds pageSettle{500};
    // Minimum durations of the archive tasks (seconds), so their wait is visible.
    float archiveCheckMinimum = 0.1f;
    float currentPadBackupMinimum = 0.1f;
    float newPadBackupMinimum = 0.11f;
    float backupRetryMinimum = 0.12f;
    // How often the file preparation's progress is put on the page.
    std::chrono::milliseconds progressStep{100};
    // After the generator's "#rnd stop#", before its last bytes are read and the line is closed.
    std::chrono::milliseconds streamStopWait{250};
};

}  // namespace keymill
