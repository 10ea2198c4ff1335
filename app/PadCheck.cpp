/*
 * Puts new key material through its assessments and then writes it, stopping at the first failing
 * step. Each failure fills the result with a verdict, the failing status and the message parts.
 * Sound-card noise is analysed twice: first raw for the preliminary check, then again after
 * mixing.
 */
#include "app/PadCheck.h"

#include "keymaterial/PadWriter.h"

namespace keymill {

PadCheckResult CheckAndWritePad(const PadCheckInput& input, cPADanalyzer& analyzer,
                                cVelHash& hash) {
    PadCheckResult result;
    if (input.pad.size() != static_cast<std::size_t>(input.padSize)) {
        // Never assess or write a buffer that does not hold the whole PAD.
        result.verdict = PadVerdict::kIncomplete;
        result.status = err::kIllegalCall;
        result.systemError = true;
        return result;
    }
    if (input.mix) {
        Status s = analyzer.Analyze(input.pad);
        if (s == err::kOk) {
            s = analyzer.CheckPreliminary();
        }
        if (s != err::kOk) {
            result.verdict = PadVerdict::kPreliminaryRefused;
            result.status = s;
            result.message = Msg::kBadPreliminary;
            result.numbered = true;
            return result;
        }
        result.mixingStatus = hash.MixingPad(input.pad);
    }
    // This analysis runs again so that CheckFinal judges the bytes as they now stand. Without it,
    // mixed noise would be judged on the analysis of the unmixed bytes.
    Status s = analyzer.Analyze(input.pad);
    if (s == err::kOk) {
        s = analyzer.CheckFinal();
    }
    if (s != err::kOk) {
        result.verdict = PadVerdict::kFinalRefused;
        result.status = s;
        result.message = Msg::kBadDistribution;
        result.numbered = true;
        return result;
    }
    // A caller-supplied writer takes precedence. When one is set, `target` and `sizeOption` are
    // not used at all.
    s = input.write ? input.write(input.pad) : WritePad(input.target, input.sizeOption, input.pad);
    if (s != err::kOk) {
        result.verdict = PadVerdict::kWriteFailed;
        result.status = s;
        result.targetFirst = true;
        result.message = Msg::kCantSave;
        result.systemError = true;
    }
    return result;
}

}  // namespace keymill
