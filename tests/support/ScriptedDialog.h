#pragma once
// A dialog without a display: it keeps the state of every control, records
// every message box, answers boxes, menus and file dialogs from queues, and
// runs a script of user actions — so the wizard's whole behaviour can be
// tested fast and headless.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialog.h"

namespace keymill::test {

class ScriptedDialog : public Dialog {
public:
    struct Control {
        ControlSpec placement;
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

    struct Box {
        std::string text;
        std::string caption;
        uint32_t flags = 0;
        int32_t answer = 0;
        BoxKind kind = BoxKind::kMessage;
    };

    // --- what the test prepares --------------------------------------------

    // Answers for message boxes, in order; when empty a box gets IDOK, or IDYES for
    // Yes/No boxes.
    std::deque<int32_t> boxAnswers;
    // Answers for popup menus (the chosen command; 0 dismisses); when empty: 0.
    std::deque<int32_t> menuAnswers;
    // Answers for file-open dialogs; nullopt cancels; when empty: cancel.
    std::deque<std::optional<std::filesystem::path>> fileAnswers;
    // Answers for passphrase prompts: entry and confirmation; nullopt cancels;
    // when empty: cancel.
    std::deque<std::optional<std::pair<std::string, std::string>>> passphraseAnswers;
    // The user's actions, run one after the other by RunModal. After each step the
    // armed timers fire, as an event loop would let them.
    std::vector<std::function<void()>> script;
    // Called on the given pump count (1-based) — e.g. a Cancel press while a
    // transfer runs.
    std::map<long, std::function<void()>> atPump;
    // Called on every pump.
    std::function<void()> onEveryPump;

    // --- what the test reads -----------------------------------------------

    std::vector<Box> boxes;
    std::vector<std::vector<MenuItem>> menus;
    std::vector<FileOpenRequest> fileRequests;
    std::vector<std::filesystem::path> openedFolders;
    std::vector<PassphrasePrompt> passphrasePrompts;
    // Every quality report window asked for, in order.
    std::vector<QualityReportView> qualityReports;
    int broughtToFront = 0;
    std::map<ControlId, Control> controls;
    long pumps = 0;
    bool waitCursor = false;
    std::optional<int32_t> endResult;
    // The delay each timer was last armed with.
    std::map<int32_t, std::chrono::milliseconds> timerDelays;
    int width = 0;
    int height = 0;

    // --- actions a script uses -------------------------------------------

    // A click on an enabled, visible control (ignored otherwise, as a real window would).
    void Click(ControlId id);
    // Selects a list entry as the user would, notifying the owner.
    void Choose(ControlId id, int index);
    void Close();
    // Fires every armed timer once; returns how many fired.
    int FireTimers();
    [[nodiscard]] bool TimerArmed(int32_t timerId) const { return timers_.count(timerId) != 0; }
    [[nodiscard]] const Control& At(ControlId id) const;

    // --- Dialog -------------------------------------------------------------

    void SetSize(int w, int h) override {
        width = w;
        height = h;
    }
    void AddControl(const ControlSpec& control) override;
    void MoveControl(ControlId id, int x, int y) override;
    int32_t RunModal(DialogEvents& events) override;
    void End(int32_t result) override { endResult = result; }
    void SetText(ControlId id, std::string_view text) override { Get(id).text = std::string(text); }
    [[nodiscard]] std::string GetText(ControlId id) const override { return At(id).text; }
    void Show(ControlId id, bool visible) override { Get(id).visible = visible; }
    [[nodiscard]] bool IsVisible(ControlId id) const override { return At(id).visible; }
    void Enable(ControlId id, bool enabled) override { Get(id).enabled = enabled; }
    [[nodiscard]] bool IsEnabled(ControlId id) const override { return At(id).enabled; }
    void SetCheck(ControlId id, bool checked) override;
    [[nodiscard]] bool IsChecked(ControlId id) const override { return At(id).checked; }
    void SetFocus(ControlId) override {}
    void ClearList(ControlId id) override;
    void AddListItem(ControlId id, std::string_view text) override {
        Get(id).items.emplace_back(text);
    }
    [[nodiscard]] int ListCount(ControlId id) const override {
        return static_cast<int>(At(id).items.size());
    }
    [[nodiscard]] std::string ListItemText(ControlId id, int index) const override;
    void SelectListItem(ControlId id, int index) override { Get(id).selected = index; }
    [[nodiscard]] int SelectedListItem(ControlId id) const override { return At(id).selected; }
    void SetProgressRange(ControlId id, int low, int high) override;
    void SetProgress(ControlId id, int position) override { Get(id).position = position; }
    [[nodiscard]] int32_t MessageBox(std::string_view text, std::string_view caption,
                                     uint32_t flags) override;
    [[nodiscard]] int32_t TypedBox(BoxKind kind, std::string_view text, std::string_view caption,
                                   uint32_t flags) override;
    [[nodiscard]] int32_t PopupMenu(std::span<const MenuItem> items) override;
    [[nodiscard]] bool OpenFile(const FileOpenRequest& request,
                                std::filesystem::path& chosen) override;
    [[nodiscard]] Status OpenFolder(const std::filesystem::path& folder) override;
    [[nodiscard]] bool AskPassphrase(const PassphrasePrompt& prompt, SecretText& entry,
                                     SecretText& confirmation) override;
    void BringToFront() override { ++broughtToFront; }
    void ShowQualityReport(const QualityReportView& report) override {
        qualityReports.push_back(report);
    }
    void SetTimer(int32_t timerId, std::chrono::milliseconds delay) override {
        timers_[timerId] = true;
        timerDelays[timerId] = delay;
    }
    void KillTimer(int32_t timerId) override { timers_.erase(timerId); }
    void Pump() override;
    void SetWaitCursor(bool on) override { waitCursor = on; }

private:
    Control& Get(ControlId id);
    DialogEvents* events_ = nullptr;
    std::map<int32_t, bool> timers_;
    std::vector<ControlId> order_;
    Control missing_;
};

}  // namespace keymill::test
