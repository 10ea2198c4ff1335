#pragma once
// The wizard's window on Qt widgets: every control of the layout becomes a
// widget at its place, scaled from dialog units by the window's font. Widgets
// are named "control_<id>" so tests and tools can find them.

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/Dialog.h"
#include "platform/qt/DialogUnits.h"

class QAction;
class QButtonGroup;
class QDialog;
class QMenu;
class QTimer;
class QUrl;
class QWidget;

namespace keymill::qt {

class WizardWindow;

class QtDialog final : public Dialog {
public:
    // Where a test (or a tool) takes the user's place: each hook, when set,
    // replaces the blocking part of one interaction and gets the fully
    // prepared Qt object to inspect and answer.
    struct Seams {
        // Runs a message box, the file-open dialog or the passphrase prompt;
        // returns what exec() would (QDialog::Accepted / Rejected).
        std::function<int(QDialog&)> runChild;
        // Runs the popup menu; returns the chosen action, or nullptr.
        std::function<QAction*(QMenu&)> runMenu;
        // Opens a folder in the file manager; true when started.
        std::function<bool(const QUrl&)> openUrl;
        // The part of the screen a window may take (the screen's available
        // geometry by default).
        std::function<QRect()> availableArea;
    };

    // Needs a QApplication.
    QtDialog();
    ~QtDialog() override;

    Seams seams;

    [[nodiscard]] QWidget* Window() const;
    // The widget of a control, or nullptr.
    [[nodiscard]] QWidget* Widget(ControlId id) const;
    [[nodiscard]] DialogBaseUnits BaseUnits() const { return units_; }

    // --- Dialog -------------------------------------------------------------

    void SetSize(int width, int height) override;
    void AddControl(const ControlSpec& control) override;
    void MoveControl(ControlId id, int x, int y) override;
    int32_t RunModal(DialogEvents& events) override;
    void End(int32_t result) override;

    void SetText(ControlId id, std::string_view text) override;
    [[nodiscard]] std::string GetText(ControlId id) const override;
    void Show(ControlId id, bool visible) override;
    [[nodiscard]] bool IsVisible(ControlId id) const override;
    void Enable(ControlId id, bool enabled) override;
    [[nodiscard]] bool IsEnabled(ControlId id) const override;
    void SetCheck(ControlId id, bool checked) override;
    [[nodiscard]] bool IsChecked(ControlId id) const override;
    void SetFocus(ControlId id) override;

    void ClearList(ControlId id) override;
    void AddListItem(ControlId id, std::string_view text) override;
    [[nodiscard]] int ListCount(ControlId id) const override;
    [[nodiscard]] std::string ListItemText(ControlId id, int index) const override;
    void SelectListItem(ControlId id, int index) override;
    [[nodiscard]] int SelectedListItem(ControlId id) const override;

    void SetProgressRange(ControlId id, int low, int high) override;
    void SetProgress(ControlId id, int position) override;

    [[nodiscard]] int32_t ShowMessage(std::string_view text, std::string_view caption,
                                      uint32_t flags) override;
    [[nodiscard]] int32_t PopupMenu(std::span<const MenuItem> items) override;
    [[nodiscard]] bool OpenFile(const FileOpenRequest& request,
                                std::filesystem::path& chosen) override;
    [[nodiscard]] Status OpenFolder(const std::filesystem::path& folder) override;
    [[nodiscard]] bool AskPassphrase(const PassphrasePrompt& prompt, SecretText& entry,
                                     SecretText& confirmation) override;
    void BringToFront() override;
    void ShowQualityReport(const QualityReportView& report) override;
    void SetButtonRoles(ControlId defaultButton, ControlId cancelButton) override;
    void UseLanguage(std::string_view language) override;
    void SetBackgroundCheck(std::function<void()> check) override;
    void SetBackgroundCheckInterval(std::chrono::milliseconds every);

    void SetTimer(int32_t timerId, std::chrono::milliseconds delay) override;
    void KillTimer(int32_t timerId) override;
    void Pump() override;
    void SetWaitCursor(bool on) override;

private:
    struct Control {
        ControlSpec placement;
        QWidget* widget = nullptr;  // owned by the window
        // A label's height for its text at `fittedWidth`; laying out text is
        // the costly part of fitting, and texts change far less often than
        // visibility.
        int fittedWidth = -1;
        int neededHeight = 0;
    };

    [[nodiscard]] const Control* Find(ControlId id) const;
    [[nodiscard]] QWidget* MakeWidget(const ControlSpec& placement);
    [[nodiscard]] QRect PixelRect(const ControlSpec& placement) const;
    void Relayout();
    // A font for the layout that lets the window fit on its screen: the
    // window's own font, made smaller as far as needed.
    [[nodiscard]] QFont FittingFont() const;
    void FitLabels();
    // Tab goes through the controls in reading order, top to bottom and left
    // to right, as on the screen.
    void OrderTabs();
    // Escape: the cancel button when it can be pressed, else the close box.
    void Escape();
    int RunChild(QDialog& child);
    // A modal child is owned by the window while it is shown, by no one before.
    [[nodiscard]] QWidget* ChildParent() const;

    std::unique_ptr<WizardWindow> window_;
    std::map<ControlId, Control> controls_;
    QButtonGroup* group_ = nullptr;  // the option group being built
    std::map<int32_t, QTimer*> timers_;
    QTimer* backgroundTimer_ = nullptr;
    std::function<void()> backgroundCheck_;
    DialogEvents* events_ = nullptr;
    bool running_ = false;
    std::optional<int32_t> endResult_;
    bool waitCursor_ = false;
    int widthDu_ = 0;
    int heightDu_ = 0;
    DialogBaseUnits units_;
    ControlId defaultButton_ = 0;
    ControlId cancelButton_ = 0;
    bool fitting_ = false;
    // The font the window has without fitting (set on it, or inherited): every
    // fit starts from it, so the window grows back on a larger screen.
    QFont ownFont_;
    // The font the last fit left on the window; any other font there was set
    // from outside and becomes the own font.
    std::optional<QFont> fittedFont_;
};

}  // namespace keymill::qt
