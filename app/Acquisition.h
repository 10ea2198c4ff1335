#pragma once
// One source's transfer of new key material into the PAD buffer on page 4, as
// the generation driver runs it: begin, run (pumping the dialog and showing
// progress) until the source has delivered or was stopped, a stop request
// from Cancel or the close box, and the finish that tells how it ended.
//
// The adapters (file, hardware generator, sound card) run on the dialog
// thread; a stop request only sets a flag that their loop reads.

#include <cstdint>
#include <functional>
#include <span>

#include "host/MessageIndex.h"
#include "platform/Status.h"

namespace keymill {

// How a step of a transfer ended. A failure carries either a message of the
// catalogue or a system error; a cancelled transfer shows nothing.
struct AcquisitionResult {
    Status status = err::kOk;  // a system error, shown as "System error: …"
    Msg message = Msg::kNone;  // else a message of the catalogue
    bool cancelled = false;    // the user stopped the transfer

    [[nodiscard]] bool Failed() const { return status != err::kOk || message != Msg::kNone; }
};

// What the transfer page shows while a source delivers.
struct AcquisitionProgress {
    int64_t bytes = -1;  // bytes delivered so far; -1: the source does not count them
    int32_t percent = 0;
    bool percentChanged = false;  // the bar and percent text need redrawing
    bool blankWhenFull = false;   // at 100 % the percent text is cleared
};

class Acquisition {
public:
    Acquisition() = default;
    Acquisition(const Acquisition&) = delete;
    Acquisition& operator=(const Acquisition&) = delete;
    virtual ~Acquisition() = default;

    // Prepares the source to fill `pad` (PAD-size bytes) and starts it.
    [[nodiscard]] virtual AcquisitionResult Begin(std::span<uint8_t> pad) = 0;
    // Runs until the source has delivered or was stopped; `show` is called
    // whenever the page should show the progress.
    [[nodiscard]] virtual AcquisitionResult Run(const std::function<void()>& show) = 0;
    // The progress to show now (reading it takes the "changed" mark).
    [[nodiscard]] virtual AcquisitionProgress Progress() = 0;
    // Whether Cancel applies to this source at all (the file preparation
    // cannot be cancelled; only the close box stops it).
    [[nodiscard]] virtual bool Cancellable() const = 0;
    // Every byte is in and no stop was requested: a late Cancel changes nothing.
    [[nodiscard]] virtual bool Complete() const = 0;
    // Cancel or the close box: the loop ends at its next pass.
    virtual void RequestStop() = 0;
    // Ends the transfer after Run; says whether it failed or was cancelled.
    [[nodiscard]] virtual AcquisitionResult Finish() = 0;
};

}  // namespace keymill
