/*
 * Drives the program's recorder for one generation. Begin points it at the PAD buffer and starts
 * it, Run blocks in its capture loop, Progress and Complete are polled meanwhile, and Finish stops
 * it. Finish reports a health failure or the status of the stop, together with whether the user
 * cancelled.
 */
#include "app/SoundAcquisition.h"

#include "host/MessageIndex.h"

namespace keymill {

AcquisitionResult SoundAcquisition::Begin(std::span<uint8_t> pad) {
    cBITrecorder& recorder = *program_.recorder;
    recorder.SetTarget(pad);
    // The whole buffer is requested, so Complete holds only once the recorder has produced
    // pad.size() bytes without a stop request.
    recorder.SetRequestedCount(static_cast<int32_t>(pad.size()));
    if (!recorder.Start()) {
        return {.message = Msg::kRecordingNotStarted};
    }
    return {};
}

AcquisitionResult SoundAcquisition::Run(const std::function<void()>& show) {
    program_.recorder->RecordLoop(dialog_, show);
    return {};
}

AcquisitionProgress SoundAcquisition::Progress() {
    cBITrecorder& recorder = *program_.recorder;
    AcquisitionProgress progress{.bytes = recorder.ProducedCount(),
                                 .percent = recorder.Percent(),
                                 .percentChanged = recorder.ProgressChanged() != 0,
                                 .blankWhenFull = true};
    // The flag is cleared after each read, so percentChanged is true once per change rather than
    // on every poll.
    recorder.SetProgressChanged(0);
    return progress;
}

bool SoundAcquisition::Complete() const {
    const cBITrecorder& recorder = *program_.recorder;
    return recorder.StopRequest() == 0 && recorder.ProducedCount() >= recorder.RequestedCount();
}

AcquisitionResult SoundAcquisition::Finish() {
    cBITrecorder& recorder = *program_.recorder;
    const Status stopped = recorder.Stop();
    // A failed health check takes the place of Stop's status, and the user sees the stuck-source
    // message instead.
    if (recorder.HealthFailed()) {
        return {.message = Msg::kSourceStuck, .cancelled = recorder.Stopped() == 1};
    }
    return {.status = stopped, .cancelled = recorder.Stopped() == 1};
}

}  // namespace keymill
