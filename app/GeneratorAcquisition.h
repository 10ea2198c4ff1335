#pragma once
// The hardware generator on its serial line: the handshake, the stream
// between "#rnd go#" and "#rnd stop#", and the close.

#include "app/Acquisition.h"
#include "app/Program.h"
#include "platform/Dialog.h"

namespace keymill {

class GeneratorAcquisition final : public Acquisition {
public:
    GeneratorAcquisition(Program& program, Dialog& dialog) : program_(program), dialog_(dialog) {}

    [[nodiscard]] AcquisitionResult Begin(std::span<uint8_t> pad) override;
    [[nodiscard]] AcquisitionResult Run(const std::function<void()>& show) override;
    [[nodiscard]] AcquisitionProgress Progress() override;
    [[nodiscard]] bool Cancellable() const override { return true; }
    [[nodiscard]] bool Complete() const override;
    void RequestStop() override { program_.generator->SetStopRequest(1); }
    [[nodiscard]] AcquisitionResult Finish() override;

private:
    Program& program_;
    Dialog& dialog_;
};

}  // namespace keymill
