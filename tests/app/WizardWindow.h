#pragma once
// What a test does with the wizard's real window, whatever toolkit shows it.
// Each window test's fixture implements this with its own means (mouse clicks
// on Qt's widgets, the controls' own messages on Win32), so that the page
// walks both windows must carry are written once (WizardWalks.h).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/WizardLayout.h"

namespace keymill::test {

// A message box the wizard showed, in UTF-8.
struct ShownBox {
    std::string caption;
    std::string text;
};

class WizardWindow {
  public:
    virtual ~WizardWindow() = default;

    // A new window, as each run of the program has.
    virtual void Fresh() = 0;
    // Runs the wizard; `script` starts once the window is on screen. A script
    // that leaves the wizard open fails the test instead of hanging it.
    virtual int32_t Run(const std::function<void()>& script) = 0;
    // The next Browse takes "Activate random number file" from its menu and
    // `file` from the file dialog.
    virtual void AnswerBrowseWith(const std::filesystem::path& file) = 0;

    // What a user's click on the control does.
    virtual void Click(ControlId id) = 0;
    // The user picks entry `index` of a drop-down list.
    virtual void Choose(ControlId id, int index) = 0;
    // The window's close box.
    virtual void CloseBox() = 0;
    // Waits, letting the program work, until `done` holds.
    virtual bool WaitUntil(const std::function<bool()>& done) = 0;

    [[nodiscard]] virtual bool Shown(ControlId id) const = 0;
    [[nodiscard]] virtual bool Enabled(ControlId id) const = 0;
    [[nodiscard]] virtual bool Checked(ControlId id) const = 0;
    // The page's title and a control's text, as the window shows them.
    [[nodiscard]] virtual std::string Title() const = 0;
    [[nodiscard]] virtual std::string TextOf(ControlId id) const = 0;
    [[nodiscard]] virtual int ListCount(ControlId id) const = 0;
    // The selected entry of a drop-down list; -1 where none is.
    [[nodiscard]] virtual int ListSelection(ControlId id) const = 0;
    // The message boxes shown so far, oldest first.
    [[nodiscard]] virtual std::vector<ShownBox> Boxes() const = 0;

    // Which of `ids` are shown.
    [[nodiscard]] std::set<ControlId> ShownOf(const std::vector<ControlId>& ids) const {
        std::set<ControlId> shown;
        for (ControlId id : ids) {
            if (Shown(id)) {
                shown.insert(id);
            }
        }
        return shown;
    }
};

}  // namespace keymill::test
