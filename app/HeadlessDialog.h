#pragma once
// The wizard's window without a display: it keeps the state of every control
// (texts, visibility, option groups, lists, progress), the armed timers and
// the end result, and plays the user's clicks and list choices into the
// owner's events. The console dialog of keymill-cli and the scripted dialog of
// the tests build on it; they add how boxes, menus, file dialogs and
// passphrases are answered and how timers fire.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dialog.h"

namespace keymill {

class HeadlessDialog : public Dialog {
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

    // --- the state, for those who read it -------------------------------------

    // Every control that was added or addressed; one that was only addressed
    // still keeps its state, so logic can use its identifiers before a layout
    // exists.
    std::map<ControlId, Control> controls;
    std::optional<int32_t> endResult;
    // The delay each timer was last armed with.
    std::map<int32_t, std::chrono::milliseconds> timerDelays;
    bool waitCursor = false;
    int width = 0;
    int height = 0;
    // The buttons Enter and Escape press (0: none yet), and the language the
    // backend's own texts were asked to follow.
    ControlId defaultButton = 0;
    ControlId cancelButton = 0;
    std::string language;

    // A control's state; a never addressed one is empty, hidden and disabled.
    [[nodiscard]] const Control& At(ControlId id) const;
    [[nodiscard]] bool TimerArmed(int32_t timerId) const { return timers_.count(timerId) != 0; }
    // The position of the entry with exactly this text, or -1.
    [[nodiscard]] int FindListItem(ControlId id, std::string_view text) const;

    // --- the user's actions -----------------------------------------------------

    // A click as the user would make it: ignored (false) unless the control is
    // visible and enabled; an option button becomes the checked one of its group.
    bool Click(ControlId id);
    // Selects an entry of a visible, enabled list as the user would, notifying
    // the owner; false when there is no such entry.
    bool Choose(ControlId id, int index);
    // The window's close box.
    void Close();
    // Enter and Escape as the user would press them: a click on the button of
    // that role (false when there is none or it cannot be clicked now).
    bool PressEnter() { return defaultButton != 0 && Click(defaultButton); }
    bool PressEscape() { return cancelButton != 0 && Click(cancelButton); }

    // --- Dialog -------------------------------------------------------------------

    void SetSize(int w, int h) override {
        width = w;
        height = h;
    }
    void AddControl(const ControlSpec& control) override;
    void MoveControl(ControlId id, int x, int y) override;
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
    void SelectListItem(ControlId id, int index) override;
    [[nodiscard]] int SelectedListItem(ControlId id) const override { return At(id).selected; }
    void SetProgressRange(ControlId id, int low, int high) override;
    void SetProgress(ControlId id, int position) override { Get(id).position = position; }
    void SetTimer(int32_t timerId, std::chrono::milliseconds delay) override;
    void KillTimer(int32_t timerId) override { timers_.erase(timerId); }
    void SetWaitCursor(bool on) override { waitCursor = on; }
    void SetButtonRoles(ControlId defaultId, ControlId cancelId) override {
        defaultButton = defaultId;
        cancelButton = cancelId;
    }
    void UseLanguage(std::string_view code) override { language = std::string(code); }

protected:
    Control& Get(ControlId id) { return controls[id]; }

    // The owner while RunModal runs.
    DialogEvents* events_ = nullptr;
    // Armed timers and when they fall due.
    std::map<int32_t, std::chrono::steady_clock::time_point> timers_;

private:
    std::vector<ControlId> order_;
};

}  // namespace keymill
