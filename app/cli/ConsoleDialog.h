#pragma once
// A dialog for the command line: it keeps every control's state so the
// wizard's objects can run unchanged, writes message boxes (and, when verbose,
// every text change) to a stream, and lets the command hook into pumping —
// where Ctrl-C and time-outs become stop requests.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Dialog.h"

namespace keymill::cli {

class ConsoleDialog : public Dialog {
public:
    explicit ConsoleDialog(std::ostream& out, bool verbose = false) : out_(out), verbose_(verbose) {}

    // Called on every Pump.
    std::function<void()> onPump;
    // How often Pump was called.
    [[nodiscard]] long Pumps() const { return pumps_; }

    void SetSize(int, int) override {}
    void AddControl(const ControlSpec& control) override;
    void MoveControl(ControlId, int, int) override {}
    // Runs the armed timers as they fall due until End is called; returns the
    // value given to End, or IDCANCEL when nothing is left that could end it.
    int32_t RunModal(DialogEvents& events) override;
    void End(int32_t result) override { endResult_ = result; }

    void SetText(ControlId id, std::string_view text) override;
    [[nodiscard]] std::string GetText(ControlId id) const override;
    void Show(ControlId id, bool visible) override { controls_[id].visible = visible; }
    [[nodiscard]] bool IsVisible(ControlId id) const override;
    void Enable(ControlId id, bool enabled) override { controls_[id].enabled = enabled; }
    [[nodiscard]] bool IsEnabled(ControlId id) const override;
    void SetCheck(ControlId id, bool checked) override { controls_[id].checked = checked; }
    [[nodiscard]] bool IsChecked(ControlId id) const override;
    void SetFocus(ControlId) override {}

    void ClearList(ControlId id) override;
    void AddListItem(ControlId id, std::string_view text) override;
    [[nodiscard]] int ListCount(ControlId id) const override;
    [[nodiscard]] std::string ListItemText(ControlId id, int index) const override;
    void SelectListItem(ControlId id, int index) override;
    [[nodiscard]] int SelectedListItem(ControlId id) const override;

    void SetProgressRange(ControlId, int, int) override {}
    void SetProgress(ControlId id, int position) override { controls_[id].position = position; }

    // Written to the stream; answered with the box's default button.
    [[nodiscard]] int32_t MessageBox(std::string_view text, std::string_view caption,
                                     uint32_t flags) override;
    [[nodiscard]] int32_t PopupMenu(std::span<const MenuItem>) override { return 0; }
    [[nodiscard]] bool OpenFile(const FileOpenRequest&, std::filesystem::path&) override { return false; }
    // Names the folder on the stream; a console has no file manager to start.
    [[nodiscard]] Status OpenFolder(const std::filesystem::path& folder) override;

    void SetTimer(int32_t timerId, std::chrono::milliseconds delay) override;
    void KillTimer(int32_t timerId) override { timers_.erase(timerId); }
    void Pump() override;
    void SetWaitCursor(bool) override {}

private:
    struct Control {
        std::string text;
        bool visible = true;
        bool enabled = true;
        bool checked = false;
        std::vector<std::string> items;
        int selected = -1;
        int position = 0;
    };
    const Control* Find(ControlId id) const;

    std::ostream& out_;
    bool verbose_;
    long pumps_ = 0;
    std::map<ControlId, Control> controls_;
    std::map<int32_t, std::chrono::steady_clock::time_point> timers_;
    std::optional<int32_t> endResult_;
};

// Turns the CR and CR LF line breaks of dialog texts into plain line feeds.
[[nodiscard]] std::string ConsoleText(std::string_view text);

}  // namespace keymill::cli
