#pragma once
// The stop step's chain on new key material, free of any dialog: the
// preliminary assessment and mixing of sound-card noise, the final
// assessment, and the writing of the PAD file. It returns a verdict and the
// parts of the message that shows it; the driver composes and shows it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "host/MessageIndex.h"
#include "keymaterial/PadAnalyzer.h"
#include "keymaterial/VelHash.h"
#include "platform/Status.h"

namespace keymill {

enum class PadVerdict {
    kWritten,             // assessed and written
    kIncomplete,          // the buffer does not hold the whole PAD: nothing assessed
    kPreliminaryRefused,  // the noise's preliminary distribution is bad
    kFinalRefused,        // the final distribution is bad
    kWriteFailed,         // the PAD file could not be written (the old one stays)
};

struct PadCheckResult {
    PadVerdict verdict = PadVerdict::kWritten;
    // What the failing step returned.
    Status status = err::kOk;
    // The message parts: the target path in front (a failed write), the
    // catalogue message, the step's result after it (" 5", "-11"), and
    // "System error: …" with the status's text.
    bool targetFirst = false;
    Msg message = Msg::kNone;
    bool numbered = false;
    bool systemError = false;
    // MixingPad's failure: shown, but the chain goes on with the unmixed noise.
    Status mixingStatus = err::kOk;

    [[nodiscard]] bool Written() const { return verdict == PadVerdict::kWritten; }
    // The final assessment passed (whether or not the file could be written).
    [[nodiscard]] bool PassedFinalCheck() const {
        return verdict == PadVerdict::kWritten || verdict == PadVerdict::kWriteFailed;
    }
};

struct PadCheckInput {
    std::span<uint8_t> pad;
    int64_t padSize = 0;
    // Sound-card noise is assessed before and mixed before its final assessment.
    bool mix = false;
    std::filesystem::path target;
    int32_t sizeOption = 0;  // the PAD writer's variant
    // How the assessed PAD is written; WritePad to `target` when empty (the
    // wizard installs it together with its passphrase file instead).
    std::function<Status(std::span<const uint8_t>)> write;
};

// Analyze → CheckPreliminary → MixingPad (noise only) → Analyze → CheckFinal → write.
[[nodiscard]] PadCheckResult CheckAndWritePad(const PadCheckInput& input, cPADanalyzer& analyzer,
                                              cVelHash& hash);

}  // namespace keymill
