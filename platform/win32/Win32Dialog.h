#pragma once
// The wizard's window on the system's own controls: a dialog built in code,
// every control created at its place in dialog units of the dialog font, the
// keyboard handled as in every dialog (Tab, the arrow keys, Enter, Escape).

#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Dialog.h"

namespace keymill::win32 {

class Win32Dialog final : public Dialog {
  public:
    // Where a test (or a tool) takes the user's place. Each hook, when set,
    // replaces or watches one blocking interaction.
    struct Seams {
        // The wizard is on screen and its message loop runs.
        std::function<void()> shown;
        // A modal window of the wizard (message box, passphrase entry, quality
        // report) is on screen; it is answered through its controls.
        std::function<void(HWND)> childShown;
        // Runs the popup menu; returns the chosen command or 0.
        std::function<int32_t(std::span<const MenuItem>)> runMenu;
        // Runs the file-open dialog with the prepared request; true on OK.
        std::function<bool(OPENFILENAMEW&)> runOpenFile;
        // Starts a program (the file manager) with this command line.
        std::function<bool(const std::wstring&)> startProgram;
    };

    Win32Dialog();
    ~Win32Dialog() override;

    Seams seams;

    [[nodiscard]] HWND Window() const { return window_; }
    [[nodiscard]] HWND Control(ControlId id) const;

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

    void SetTimer(int32_t timerId, std::chrono::milliseconds delay) override;
    void KillTimer(int32_t timerId) override;
    void Pump() override;
    void SetWaitCursor(bool on) override;

  private:
    struct Placed {
        ControlSpec placement;
        HWND hwnd = nullptr;
        int group = 0;  // option buttons: the group they belong to
    };

    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    INT_PTR Handle(UINT message, WPARAM w, LPARAM l);
    void Command(int id, int code, HWND from);
    [[nodiscard]] const Placed* Find(ControlId id) const;
    [[nodiscard]] RECT PixelRect(const ControlSpec& placement) const;
    // Dialog units to pixels at the window's present density.
    [[nodiscard]] RECT Pixels(RECT dialogUnits) const;
    // The window is now on a screen of `dpi` (WM_DPICHANGED): a font for it,
    // every control placed again, the window sized to fit at `suggested`.
    void ChangeDpi(UINT dpi, const RECT& suggested);
    void Place(const Placed& placed) const;
    // Runs a modal window of the wizard: the owner is disabled meanwhile and
    // the wait cursor gives way to the arrow.
    template <typename Run>
    auto Modal(Run&& run);
    void NotifyChildShown(HWND child);

    HWND window_ = nullptr;
    HFONT font_ = nullptr;        // the font the controls use now
    HFONT dialogFont_ = nullptr;  // the dialog's own font, owned by the dialog
    HFONT madeFont_ = nullptr;    // made for another density than the dialog font's; owned here
    UINT fontDpi_ = 96;           // the density the dialog font was made for
    UINT dpi_ = 96;               // the density the window is shown at
    int unitX_ = 6;               // the dialog font's units at fontDpi_: pixels in 4 horizontal
    int unitY_ = 13;              // and in 8 vertical dialog units
    std::map<ControlId, Placed> controls_;
    int groups_ = 0;
    DialogEvents* events_ = nullptr;
    bool running_ = false;
    std::optional<int32_t> endResult_;
    bool waitCursor_ = false;
    ControlId defaultButton_ = 0;
    ControlId cancelButton_ = 0;
    HWND keptFocus_ = nullptr;
    std::function<void()> backgroundCheck_;
    LANGID language_ = 0;
    int widthDu_ = 0;
    int heightDu_ = 0;
};

}  // namespace keymill::win32
