/*
 * The sound-card source behind the generic acquisition interface. Every call goes through the
 * program's recorder, so that recorder must exist before Begin. Cancelling is allowed: RequestStop
 * only raises the recorder's stop flag, for the capture loop and Complete to see.
 */
#pragma once
// The sound card's noise: the recorder's capture loop into the PAD buffer.

#include "app/Acquisition.h"
#include "app/Program.h"
#include "platform/Dialog.h"

namespace keymill {

class SoundAcquisition final : public Acquisition {
public:
    SoundAcquisition(Program& program, Dialog& dialog) : program_(program), dialog_(dialog) {}

    [[nodiscard]] AcquisitionResult Begin(std::span<uint8_t> pad) override;
    [[nodiscard]] AcquisitionResult Run(const std::function<void()>& show) override;
    [[nodiscard]] AcquisitionProgress Progress() override;
    [[nodiscard]] bool Cancellable() const override { return true; }
    [[nodiscard]] bool Complete() const override;
    void RequestStop() override { program_.recorder->SetStopRequest(1); }
    [[nodiscard]] AcquisitionResult Finish() override;

private:
    Program& program_;
    Dialog& dialog_;
};

}  // namespace keymill
