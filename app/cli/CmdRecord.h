#pragma once
// keymill-cli record --seconds N -o OUT.wav [--force]: N seconds of sound-card
// noise, after the discarded first second, kept as a capture file. Also the
// recording step that keymill-cli acquire --sound shares.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>

#include "platform/Status.h"

namespace keymill {
class cBITrecorder;
}

namespace keymill::cli {

// One day of audio; the capture file's 32-bit sizes hold about 27 hours.
inline constexpr int64_t kMaxRecordSeconds = 86400;

struct SoundRecording {
    Status status = err::kOk;  // Stop's result: a failed or stalled device, a capture file error
    bool cancelled = false;    // the user's stop was taken before the request was met
    bool stuck = false;        // the health tests found a flat line
};

// What keymill-cli says when the health tests stop a source.
inline constexpr char kSourceStuck[] =
    "The random source delivers a constant signal (the health tests stopped the transfer); "
    "no file was written.";

// Runs a started recorder until its request is met, `cancelled` returns true or
// the recording fails, then stops it. With `progress` a bar is drawn there
// about once a second.
SoundRecording RecordUntilDone(cBITrecorder& recorder, const std::function<bool()>& cancelled,
                               std::ostream* progress);

// Records `seconds` (1 .. kMaxRecordSeconds) into the capture file `output`.
// Without `force` an existing output is refused before recording and left
// alone. The file appears only when the recording is complete; a failure or
// cancel leaves nothing behind. Returns 0, or 1 after a message on `err`.
int RunRecord(int64_t seconds, const std::filesystem::path& output, bool force, std::ostream& err,
              const std::function<bool()>& cancelled = {}, std::ostream* progress = nullptr);

// Records `size` raw random bytes from the sound card and writes them as
// `output` (replacing it only with `force`), whole or not at all. Returns 0,
// or 1 after a message on `err`. The caller has checked size and output.
int RunSoundAcquire(int64_t size, const std::filesystem::path& output, bool force,
                    std::ostream& err, const std::function<bool()>& cancelled = {},
                    std::ostream* progress = nullptr);

// keymill-cli acquire --sound: RunSoundAcquire with Ctrl-C caught and a
// progress bar on `err` when it is the standard error stream and a terminal.
int AcquireFromSoundCard(int64_t size, const std::filesystem::path& output, bool force,
                         std::ostream& err);

}  // namespace keymill::cli
