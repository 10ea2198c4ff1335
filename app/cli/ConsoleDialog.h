#pragma once
// A dialog for the command line: it keeps every control's state so the
// wizard's objects can run unchanged, writes message boxes (and, when verbose,
// every text change) to a stream, and lets the command hook into pumping —
// where Ctrl-C and time-outs become stop requests.
//
// A command that runs the whole wizard plays the user's part through it: a
// script of steps (clicks and list choices) that RunModal runs one after the
// other, letting the armed timers fire as they fall due after each step, and
// answers for message boxes, popup menus, the file-open dialog and the
// passphrase prompt.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/HeadlessDialog.h"
#include "platform/Dialog.h"
#include "platform/SecretText.h"

namespace keymill::cli {

class ConsoleDialog : public HeadlessDialog {
public:
    explicit ConsoleDialog(std::ostream& out, bool verbose = false) : out_(out), verbose_(verbose) {}

    // Called on every Pump.
    std::function<void()> onPump;
    // How often Pump was called.
    [[nodiscard]] long Pumps() const { return pumps_; }

    // --- the user's part ------------------------------------------------------

    // Steps RunModal runs after OnInit, in order; a step that returns false
    // ends the script. After each step the armed timers fire as they fall due.
    std::vector<std::function<bool()>> script;
    // Answers a message box; 0 (or no function) takes the box's default button.
    std::function<int32_t(BoxKind kind, std::string_view text, std::string_view caption,
                          uint32_t flags)>
        boxAnswer;
    // Commands chosen from popup menus, in order; none left dismisses the menu.
    std::deque<int32_t> menuAnswers;
    // Files chosen in file-open dialogs, in order; none left cancels. A file
    // that must exist and does not is refused with a line on the stream.
    std::deque<std::filesystem::path> fileAnswers;
    // Draws a progress bar on the stream while a progress bar control moves.
    bool progressBar = false;

    // The answer to the next passphrase prompt (entry and confirmation); it is
    // given once and wiped when taken or when the dialog goes.
    void SetPassphraseAnswer(SecretText entry, SecretText confirmation);


    // --- Dialog -----------------------------------------------------------------

    // Runs the script and then the armed timers as they fall due until End is
    // called; returns the value given to End, or IDCANCEL when nothing is left
    // that could end it.
    int32_t RunModal(DialogEvents& events) override;

    void SetText(ControlId id, std::string_view text) override;
    void Show(ControlId id, bool visible) override;
    void SetProgress(ControlId id, int position) override;

    // Written to the stream; answered by boxAnswer or with the box's default button.
    [[nodiscard]] int32_t ShowMessage(std::string_view text, std::string_view caption,
                                      uint32_t flags) override;
    [[nodiscard]] int32_t TypedBox(BoxKind kind, std::string_view text, std::string_view caption,
                                   uint32_t flags) override;
    [[nodiscard]] int32_t PopupMenu(std::span<const MenuItem> items) override;
    [[nodiscard]] bool OpenFile(const FileOpenRequest& request,
                                std::filesystem::path& chosen) override;
    // Names the folder on the stream; a console has no file manager to start.
    [[nodiscard]] Status OpenFolder(const std::filesystem::path& folder) override;
    [[nodiscard]] bool AskPassphrase(const PassphrasePrompt& prompt, SecretText& entry,
                                     SecretText& confirmation) override;
    // `generate` never reaches the finished page's button; `analyze --report`
    // is the console's quality report.
    void ShowQualityReport(const QualityReportView& report) override { (void)report; }
    void SetBackgroundCheck(std::function<void()> check) override {
        backgroundCheck_ = std::move(check);
    }
    void SetBackgroundCheckInterval(std::chrono::milliseconds every) {
        backgroundCheckInterval_ = every;
    }

    void Pump() override;

private:
    void RunDueTimers();
    void BackgroundCheck();
    void DrawBar(const Control& bar);
    // Ends a bar line before other output follows.
    void EndBar();

    std::ostream& out_;
    bool verbose_;
    long pumps_ = 0;
    std::function<void()> backgroundCheck_;
    std::chrono::milliseconds backgroundCheckInterval_ = kBackgroundCheckInterval;
    std::chrono::steady_clock::time_point lastBackgroundCheck_{};
    SecretText passphraseEntry_;
    SecretText passphraseConfirmation_;
    bool passphraseGiven_ = false;
    bool barShown_ = false;
    int barPercent_ = -1;
};

// Turns the CR and CR LF line breaks of dialog texts into plain line feeds.
[[nodiscard]] std::string ConsoleText(std::string_view text);

}  // namespace keymill::cli
