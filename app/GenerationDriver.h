#pragma once
// One generation of a new PAD file, step by step as the wizard's pages go:
// the security question and the archive's safekeeping of the current PAD
// (page 1), the check of the chosen source (page 2), the summary (page 3), the
// transfer from the source into the PAD buffer and the stop step that assesses,
// writes and installs the new PAD (page 4), and the safekeeping of the new PAD
// before the wizard ends (page 5).
//
// Everything runs on the dialog thread. The acquisition loops and the waits for
// worker threads pump the dialog, so Cancel and the close box reach the wizard
// while a step runs; they only set requests that the loops read.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/Acquisition.h"
#include "app/FileAcquisition.h"
#include "app/GeneratorAcquisition.h"
#include "app/PadCheck.h"
#include "app/Program.h"
#include "app/SoundAcquisition.h"
#include "host/ArchiveBackup.h"
#include "platform/Dialog.h"
#include "platform/Status.h"

namespace keymill {

namespace gen {
inline constexpr int32_t kPageOptions = 1;
inline constexpr int32_t kPageSource = 2;
inline constexpr int32_t kPageSummary = 3;
inline constexpr int32_t kPageTransfer = 4;
inline constexpr int32_t kPageFinished = 5;

// File modes of the file source.
inline constexpr int32_t kPrepareFile = 0;
inline constexpr int32_t kActivateFile = 1;

// Results of the checks: 0 accepted, -1 refused (a message has been shown).
inline constexpr int32_t kAccepted = 0;
inline constexpr int32_t kRefused = -1;

// The wizard's end result after the final OK.
inline constexpr int32_t kFinished = 1303;

inline constexpr const char* kCaption = "Keymill";
}  // namespace gen

// The wizard's choices and the progress of a generation. The wizard reads and
// sets some of it; everything else is the driver's.
struct GenerationState {
    int32_t page = gen::kPageOptions;
    int32_t sizeOption = 1101;  // 1101 Variant 1, 1102 Variant 2
    int32_t source = 1201;      // 1201 file, 1202 hardware generator, 1203 sound card
    int32_t fileMode = gen::kPrepareFile;
    std::filesystem::path filePath;    // the file chosen for the file source
    bool wavFile = false;              // the chosen file's extension is ".wav"
    int64_t padSize = 0;               // set when page 1 is left
    std::filesystem::path targetPath;  // where the new PAD is written
    bool busy = false;
    bool stepGuard = false;
    bool timerArmed = false;
    bool newPadBackupPending = false;
    std::string detailText;  // paths of the last failed archive operation
};

// "1,097,728" with `separator` between groups of three digits.
[[nodiscard]] std::string GroupThousands(int64_t value, char separator);

class GenerationDriver {
public:
    GenerationDriver(Program& program, Dialog& dialog);
    GenerationDriver(const GenerationDriver&) = delete;
    GenerationDriver& operator=(const GenerationDriver&) = delete;
    ~GenerationDriver();

    [[nodiscard]] GenerationState& State() noexcept { return state_; }
    [[nodiscard]] const GenerationState& State() const noexcept { return state_; }

    // --- the operations of one generation ----------------------------------

    // The security question before the current PAD is replaced: the box's
    // answer, or 0 when there is no PAD file yet.
    [[nodiscard]] int32_t CheckReplace();
    // The PAD size of a size option (0 for an unknown option).
    [[nodiscard]] int64_t PadSizeFor(int32_t sizeOption) const;
    // Before page 2 is left; an activated random-number file is read into the
    // PAD buffer and assessed here already.
    [[nodiscard]] int32_t CheckSource(int32_t source, int32_t fileMode);
    // Refuses the hardware source while no serial port is chosen.
    [[nodiscard]] int32_t CheckInterface(int32_t source);
    // The texts of pages 3 to 5.
    void ShowSummary(int32_t sizeOption, int32_t source, int32_t fileMode);
    // Fills the PAD buffer from the source: 0 when the source has delivered
    // (or was cancelled), -1 after a failure (shown; the page is back at 3).
    [[nodiscard]] int32_t StartGeneration(int32_t& page, int32_t sizeOption, int32_t source,
                                          int32_t fileMode);
    // Finishes the source, assesses, writes and installs the new PAD; the page
    // becomes 5 on success and 3 on failure or cancel.
    void StopGeneration(int32_t& page, int32_t sizeOption, int32_t source, int32_t fileMode);

    // --- what the wizard's events lead to -------------------------------------

    // Next on the current page.
    void Next();
    // The generation timer has fired.
    void OnGenerationTimer();
    // Cancel on page 4.
    void CancelTransfer();
    // The window's close box on page 4.
    void CloseRequest();

    // Shows `page` as the wizard draws it with the current source.
    void ShowPage(int32_t page);

    // The quality report of the PAD just written, in its window; nothing
    // before a generation has succeeded.
    void ShowQualityReport();
    [[nodiscard]] const std::optional<QualityReportView>& QualityReport() const noexcept {
        return qualityReport_;
    }

private:
    void LeaveOptionsPage();
    void LeaveSourcePage();
    void LeaveSummaryPage();
    void Finish();
    // The transfer of a source; nullptr for an unknown one.
    [[nodiscard]] Acquisition* AcquisitionFor(int32_t source);
    void ShowProgress(Acquisition& acquisition);
    // Backs the PAD file up into the archive; a failure is shown with
    // `failureMessage` in front and leaves the backup pending.
    [[nodiscard]] ArchiveResult BackUpPad(float minimumDuration, Msg failureMessage);
    [[nodiscard]] std::string FailureText(const AcquisitionResult& result) const;
    [[nodiscard]] std::string VerdictText(const PadCheckResult& result) const;
    [[nodiscard]] std::string SourceRefusalText(Status result) const;
    [[nodiscard]] std::string ArchiveMessage(ArchiveResult result) const;
    [[nodiscard]] std::string SystemErrorText(Status status) const;
    [[nodiscard]] std::string BytesText(int64_t count) const;
    [[nodiscard]] std::string Text(Msg message) const { return program_.Text(message); }
    int32_t Box(std::string_view text, uint32_t flags, std::string_view caption = gen::kCaption);
    void SetBusy(bool busy);
    // Back to page 3; `error` (when given) is shown first.
    void ReturnToSummary(int32_t& page, int32_t sizeOption, int32_t source, int32_t fileMode,
                         const std::optional<std::string>& error = std::nullopt);
    // Wipes the PAD buffer and lets no source keep its address.
    void ReleasePadBuffer();
    void Pump() { dialog_.Pump(); }

    Program& program_;
    Dialog& dialog_;
    GenerationState state_;
    FileAcquisition fileSource_;
    GeneratorAcquisition generatorSource_;
    SoundAcquisition soundSource_;
    // Figures only (counts and statistics), never key material.
    std::optional<QualityReportView> qualityReport_;
};

}  // namespace keymill
