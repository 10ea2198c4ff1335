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

#include "platform/Dialog.h"
#include "platform/SecretText.h"

namespace keymill::cli {

class ConsoleDialog : public Dialog {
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

    // A click as the user would make it: ignored (false) unless the control is
    // visible and enabled; an option button becomes the checked one of its group.
    bool Click(ControlId id);
    // Selects a list entry as the user would, notifying the owner.
    bool Choose(ControlId id, int index);
    // The window's close box.
    void Close();
    // The position of the entry with exactly this text, or -1.
    [[nodiscard]] int FindListItem(ControlId id, std::string_view text) const;

    // --- Dialog -----------------------------------------------------------------

    void SetSize(int, int) override {}
    void AddControl(const ControlSpec& control) override;
    void MoveControl(ControlId, int, int) override {}
    // Runs the script and then the armed timers as they fall due until End is
    // called; returns the value given to End, or IDCANCEL when nothing is left
    // that could end it.
    int32_t RunModal(DialogEvents& events) override;
    void End(int32_t result) override { endResult_ = result; }

    void SetText(ControlId id, std::string_view text) override;
    [[nodiscard]] std::string GetText(ControlId id) const override;
    void Show(ControlId id, bool visible) override;
    [[nodiscard]] bool IsVisible(ControlId id) const override;
    void Enable(ControlId id, bool enabled) override { controls_[id].enabled = enabled; }
    [[nodiscard]] bool IsEnabled(ControlId id) const override;
    void SetCheck(ControlId id, bool checked) override;
    [[nodiscard]] bool IsChecked(ControlId id) const override;
    void SetFocus(ControlId) override {}

    void ClearList(ControlId id) override;
    void AddListItem(ControlId id, std::string_view text) override;
    [[nodiscard]] int ListCount(ControlId id) const override;
    [[nodiscard]] std::string ListItemText(ControlId id, int index) const override;
    void SelectListItem(ControlId id, int index) override;
    [[nodiscard]] int SelectedListItem(ControlId id) const override;

    void SetProgressRange(ControlId id, int low, int high) override;
    void SetProgress(ControlId id, int position) override;

    // Written to the stream; answered by boxAnswer or with the box's default button.
    [[nodiscard]] int32_t MessageBox(std::string_view text, std::string_view caption,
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

    void SetTimer(int32_t timerId, std::chrono::milliseconds delay) override;
    void KillTimer(int32_t timerId) override { timers_.erase(timerId); }
    void Pump() override;
    void SetWaitCursor(bool) override {}

private:
    struct Control {
        ControlKind kind = ControlKind::kLabel;
        bool groupStart = false;
        std::string text;
        bool visible = true;
        bool enabled = true;
        bool checked = false;
        std::vector<std::string> items;
        int selected = -1;
        int low = 0;
        int high = 100;
        int position = 0;
    };
    const Control* Find(ControlId id) const;
    void RunDueTimers();
    void BackgroundCheck();
    void DrawBar(const Control& bar);
    // Ends a bar line before other output follows.
    void EndBar();

    std::ostream& out_;
    bool verbose_;
    long pumps_ = 0;
    std::map<ControlId, Control> controls_;
    std::vector<ControlId> order_;
    std::map<int32_t, std::chrono::steady_clock::time_point> timers_;
    std::optional<int32_t> endResult_;
    DialogEvents* events_ = nullptr;
    std::function<void()> backgroundCheck_;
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
