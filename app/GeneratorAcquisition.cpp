#include "app/GeneratorAcquisition.h"

#include <chrono>
#include <thread>

#include "app/WizardLayout.h"
#include "host/MessageIndex.h"

namespace keymill {

namespace {
// The generator's commands around the stream.
constexpr const char* kStreamStart = "#rnd go#";
constexpr const char* kStreamStop = "#rnd stop#";
}  // namespace

AcquisitionResult GeneratorAcquisition::Begin(std::span<uint8_t> pad) {
    cCOMrecording& generator = *program_.generator;
    generator.SetTarget(pad);
    generator.SetRequestedCount(static_cast<int64_t>(pad.size()));
    if (Status s = GeneratorHandshake(generator, dialog_, wiz::kSourceLine); s != err::kOk) {
        // Closed, so that the next try opens the port with the settings of then.
        (void)generator.Close();
        // The handshake's own verdicts have no system error text; what the
        // user can act on is that nothing came through with these settings.
        if (s > 0) {
            return {.status = s};
        }
        // A cancelled wait still fails the start, but shows nothing.
        return {.message = Msg::kReceptionFailed, .cancelled = s == kHandshakeCancelled};
    }
    generator.SendCommand(kStreamStart);
    return {};
}

AcquisitionResult GeneratorAcquisition::Run(const std::function<void()>& show) {
    ReceiveLoop(*program_.generator, dialog_, show);
    return {};
}

AcquisitionProgress GeneratorAcquisition::Progress() {
    cCOMrecording& generator = *program_.generator;
    AcquisitionProgress progress{.bytes = generator.ReceivedCount(),
                                 .percent = generator.Percent(),
                                 .percentChanged = generator.ProgressChanged() != 0,
                                 .blankWhenFull = true};
    generator.SetProgressChanged(0);
    return progress;
}

bool GeneratorAcquisition::Complete() const {
    const cCOMrecording& generator = *program_.generator;
    return generator.StopRequest() == 0 && generator.ReceivedCount() >= generator.RequestedCount();
}

AcquisitionResult GeneratorAcquisition::Finish() {
    cCOMrecording& generator = *program_.generator;
    generator.SendLine(kStreamStop);
    std::this_thread::sleep_for(program_.timing.streamStopWait);
    (void)generator.Poll();
    (void)generator.Close();
    AcquisitionResult result{.cancelled = generator.Stopped() == 1};
    if (generator.HealthFailed()) {
        result.message = Msg::kSourceStuck;
    } else if (generator.TimedOut() == 1) {
        result.message = Msg::kReceptionFailed;
    }
    return result;
}

}  // namespace keymill
