#pragma once
// The wizard: one dialog with five pages (storage options, source, summary,
// transfer, finished) drawn on the same window by showing and hiding
// controls. It keeps the generation's choices, hands the serial settings to
// the hardware generator, offers the two file modes in a popup menu, opens the
// system's sound settings on request, and lets the generation driver do the
// work of each page.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/GenerationDriver.h"
#include "app/Program.h"
#include "app/SoundSettingsLauncher.h"
#include "platform/Dialog.h"

namespace keymill {

namespace wizard {
// The wizard's end results: Cancel on pages 1 to 3, the final OK, and the
// window closed by its close box outside a transfer.
inline constexpr int32_t kCancelled = 1301;
inline constexpr int32_t kFinished = 1303;
inline constexpr int32_t kClosed = 0;
}  // namespace wizard

// Shows and hides the controls of `page`; `fileChosen` tells whether the file
// source has a file yet.
void ShowPage(Dialog& dialog, const C_LANGUAGE& texts, int32_t page, int32_t source,
              bool fileChosen);

// Enables and shows the page-2 controls that belong to `source`.
void ShowSourceControls(Dialog& dialog, int32_t source, bool fileChosen);

// The box shown when no sound settings program could be started.
[[nodiscard]] std::string SoundSettingsUnavailableText(int language);

class Wizard final : public DialogEvents {
public:
    Wizard(Program& program, Dialog& dialog);
    Wizard(const Wizard&) = delete;
    Wizard& operator=(const Wizard&) = delete;

    // Builds the dialog, runs it modally and returns its end result.
    [[nodiscard]] int32_t Run();

    // Adds the controls, fills their texts and lists and sets their first state.
    void Build();

    [[nodiscard]] GenerationDriver& Driver() noexcept { return driver_; }

    // What "Audio devices" starts; the system's sound settings unless replaced.
    void SetSoundSettingsCommands(std::vector<CommandLine> commands) {
        soundCommands_ = std::move(commands);
    }
    void SetSoundSettingsDuration(std::chrono::duration<double> duration) {
        soundDuration_ = duration;
    }
    // Runs the sound-settings launcher on its thread and keeps the dialog alive
    // until it ends; says so when nothing could be started.
    void OpenSoundSettings(int32_t versionIndicator);

    // --- DialogEvents -------------------------------------------------------

    void OnInit() override;
    void OnCommand(ControlId id, Notification what) override;
    void OnTimer(int32_t timerId) override;
    void OnCloseRequest() override;

private:
    // Runs `action` with the step guard set; ignored while another runs.
    template <typename Action>
    void Guarded(Action&& action);
    void Browse();
    void ChooseFile(int32_t fileMode);
    void AudioDevices();
    void Back();
    void CancelPressed();
    void FillPortList();
    [[nodiscard]] bool FileChosen() const { return !driver_.State().filePath.empty(); }

    Program& program_;
    Dialog& dialog_;
    GenerationDriver driver_;
    std::optional<std::vector<CommandLine>> soundCommands_;
    std::chrono::duration<double> soundDuration_{C_CPL_START::kDefaultDuration};
};

// Builds and runs the wizard for `program` on `dialog`: 1301 after Cancel,
// 1303 after the final OK, 0 when the window was closed.
[[nodiscard]] int32_t RunWizard(Program& program, Dialog& dialog);

}  // namespace keymill
