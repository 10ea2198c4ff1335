#pragma once
// The wizard's window as the program logic sees it. Controls are addressed by
// the wizard's integer control identifiers; no toolkit or OS type appears here,
// so the driver, the acquisition loops and the controller run unchanged on a
// Qt window, a console or a scripted test double.
//
// Every call is made on the dialog thread. Text is UTF-8; a CR (or CR LF) in a
// text is a line break, which a backend renders as such. A call that names an
// identifier the dialog does not have is ignored; a query about one returns an
// empty or false value (lists: count 0, selection -1).

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SecretText.h"
#include "platform/Status.h"

namespace keymill {

using ControlId = int32_t;

// Identifier 0 addresses the dialog window itself (SetText sets its caption).
inline constexpr ControlId kDialogWindow = 0;

// Often enough that a second start is answered at once, rarely enough to cost
// nothing; tests that wait for the check to run shorten it.
inline constexpr std::chrono::milliseconds kBackgroundCheckInterval{250};

// Message-box flags and answers keep their Win32 names and values, so stored
// call sites and a native backend agree on them. Inside a Windows build the
// system header may already define them as macros with the same values.
#if !defined(MB_OK)
inline constexpr uint32_t MB_OK = 0x00000000u;
inline constexpr uint32_t MB_OKCANCEL = 0x00000001u;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x00000002u;
inline constexpr uint32_t MB_YESNOCANCEL = 0x00000003u;
inline constexpr uint32_t MB_YESNO = 0x00000004u;
inline constexpr uint32_t MB_RETRYCANCEL = 0x00000005u;
inline constexpr uint32_t MB_ICONHAND = 0x00000010u;
inline constexpr uint32_t MB_ICONERROR = 0x00000010u;
inline constexpr uint32_t MB_ICONSTOP = 0x00000010u;
inline constexpr uint32_t MB_ICONQUESTION = 0x00000020u;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x00000030u;
inline constexpr uint32_t MB_ICONWARNING = 0x00000030u;
inline constexpr uint32_t MB_ICONASTERISK = 0x00000040u;
inline constexpr uint32_t MB_ICONINFORMATION = 0x00000040u;
inline constexpr uint32_t MB_DEFBUTTON1 = 0x00000000u;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x00000100u;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x00000200u;
inline constexpr uint32_t MB_APPLMODAL = 0x00000000u;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x00001000u;
inline constexpr uint32_t MB_TASKMODAL = 0x00002000u;
inline constexpr uint32_t MB_SETFOREGROUND = 0x00010000u;
inline constexpr uint32_t MB_TOPMOST = 0x00040000u;
inline constexpr uint32_t MB_TYPEMASK = 0x0000000Fu;
inline constexpr uint32_t MB_ICONMASK = 0x000000F0u;
inline constexpr uint32_t MB_DEFMASK = 0x00000F00u;

inline constexpr int32_t IDOK = 1;
inline constexpr int32_t IDCANCEL = 2;
inline constexpr int32_t IDABORT = 3;
inline constexpr int32_t IDRETRY = 4;
inline constexpr int32_t IDIGNORE = 5;
inline constexpr int32_t IDYES = 6;
inline constexpr int32_t IDNO = 7;
#endif

// What a message box asks, for backends that answer boxes without a person
// (the console, tests); a window shows every kind alike.
enum class BoxKind {
    kMessage,          // a notice, or a question of no special kind
    kReplaceQuestion,  // the security question before the current PAD is replaced
};

// Kinds of control the wizard is built from.
enum class ControlKind {
    kLabel,
    kLabelRight,    // right-aligned label
    kGroupBox,
    kOptionButton,  // radio button; the buttons of one page form one group
    kReadOnlyEdit,
    kButton,
    kDropDownList,
    kProgressBar,
};

// One control of the wizard; position and size in dialog units.
struct ControlSpec {
    ControlId id = 0;
    ControlKind kind = ControlKind::kLabel;
    std::string text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
    // Starts a new group of option buttons (the first option of each group).
    bool groupStart = false;
};

// An entry of a popup menu; command 0 is a separator.
struct MenuItem {
    int32_t command = 0;
    std::string text;
};

// One filter of the file-open dialog: the caption shown and its patterns
// ("*.bmp;*.jpg").
struct FileFilter {
    std::string caption;
    std::string patterns;
};

// The entry of a new passphrase: typed twice, shown masked.
struct PassphrasePrompt {
    std::string caption;
    std::string heading;       // what the user is asked to do
    std::string entryLabel;    // label of the first field
    std::string confirmLabel;  // label of the confirmation field
    int maxLength = 64;        // characters the fields accept
};

struct FileOpenRequest {
    std::vector<FileFilter> filters;
    std::filesystem::path startFolder;  // empty: the backend's default
    std::string title;                  // empty: the backend's default
    // The chosen file must exist; the dialogs the wizard opens always ask this.
    bool mustExist = true;
};

// A horizontal line across the byte histogram: a count the analyzer's checks
// refer to, and what it stands for.
struct HistogramGuide {
    double count = 0.0;
    std::string label;
    bool expected = false;  // the count of a perfectly flat histogram
};

// The quality report as the window shows it: the texts are ready in the
// user's language, the histogram is the 256 counts with its guide lines.
struct QualityReportView {
    struct Row {
        std::string figure;  // what is measured, in plain words
        std::string value;   // the value of this PAD
        std::string random;  // what a random sequence gives
    };
    std::string caption;
    std::string heading;  // e.g. the PAD's size
    std::string figureColumn;
    std::string valueColumn;
    std::string randomColumn;
    std::vector<Row> rows;
    std::array<int64_t, 256> counts{};
    std::vector<HistogramGuide> guides;  // labels name their counts
    std::string histogramCaption;
    std::string closeText;
};

// What a control reports to the dialog's owner.
enum class Notification {
    kClicked,           // button or option button pressed, menu command chosen
    kSelectionChanged,  // drop-down list selection changed by the user
};

// The owner's side: the backend calls these on the dialog thread, from its
// event loop or from inside Pump().
class DialogEvents {
public:
    virtual ~DialogEvents() = default;
    // Once, after the controls exist and before the dialog is shown.
    virtual void OnInit() = 0;
    // A command from a control or a popup-menu item (identifier = menu command).
    virtual void OnCommand(ControlId id, Notification what) = 0;
    // A one-shot timer fired; it is already disarmed.
    virtual void OnTimer(int32_t timerId) = 0;
    // The user asked to close the window (close box, system menu, Alt+F4).
    // The window stays open unless the owner calls End.
    virtual void OnCloseRequest() = 0;
};

class Dialog {
public:
    Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;
    virtual ~Dialog() = default;

    // --- building and running ---------------------------------------------

    // Size of the window's client area in dialog units.
    virtual void SetSize(int width, int height) = 0;
    virtual void AddControl(const ControlSpec& control) = 0;
    virtual void MoveControl(ControlId id, int x, int y) = 0;
    // Shows the dialog modally and runs its event loop until End is called;
    // returns the value given to End.
    virtual int32_t RunModal(DialogEvents& events) = 0;
    // Ends the modal loop with `result`; takes effect when control returns to the loop.
    virtual void End(int32_t result) = 0;

    // --- control state ----------------------------------------------------

    virtual void SetText(ControlId id, std::string_view text) = 0;
    [[nodiscard]] virtual std::string GetText(ControlId id) const = 0;
    virtual void Show(ControlId id, bool visible) = 0;
    [[nodiscard]] virtual bool IsVisible(ControlId id) const = 0;
    virtual void Enable(ControlId id, bool enabled) = 0;
    [[nodiscard]] virtual bool IsEnabled(ControlId id) const = 0;
    // Option buttons: checking one clears the others of its group.
    virtual void SetCheck(ControlId id, bool checked) = 0;
    [[nodiscard]] virtual bool IsChecked(ControlId id) const = 0;
    virtual void SetFocus(ControlId id) = 0;

    // --- drop-down lists (positions from 0; -1 means no selection) ---------

    virtual void ClearList(ControlId id) = 0;
    virtual void AddListItem(ControlId id, std::string_view text) = 0;
    [[nodiscard]] virtual int ListCount(ControlId id) const = 0;
    [[nodiscard]] virtual std::string ListItemText(ControlId id, int index) const = 0;
    // Selects without notifying the owner; -1 clears the selection.
    virtual void SelectListItem(ControlId id, int index) = 0;
    [[nodiscard]] virtual int SelectedListItem(ControlId id) const = 0;

    // --- progress bar -----------------------------------------------------

    virtual void SetProgressRange(ControlId id, int low, int high) = 0;
    virtual void SetProgress(ControlId id, int position) = 0;

    // --- interaction ------------------------------------------------------

    // A modal message box; `flags` are MB_… values, the answer an ID… value.
    // Not called MessageBox: windows.h turns that name into a macro.
    [[nodiscard]] virtual int32_t ShowMessage(std::string_view text, std::string_view caption,
                                              uint32_t flags) = 0;
    // A message box whose kind the caller names; a backend with a person at
    // the window shows it as ShowMessage does.
    [[nodiscard]] virtual int32_t TypedBox(BoxKind kind, std::string_view text,
                                           std::string_view caption, uint32_t flags) {
        (void)kind;
        return ShowMessage(text, caption, flags);
    }
    // A popup menu at the mouse position; returns the chosen command, or 0 when
    // dismissed. The choice is only returned, never delivered to OnCommand.
    [[nodiscard]] virtual int32_t PopupMenu(std::span<const MenuItem> items) = 0;
    // The system's file-open dialog; true with `chosen` set when the user picked a
    // file, false (and `chosen` untouched) when cancelled.
    [[nodiscard]] virtual bool OpenFile(const FileOpenRequest& request,
                                        std::filesystem::path& chosen) = 0;
    // Opens `folder` in the desktop's file manager; 0 when it was started.
    [[nodiscard]] virtual Status OpenFolder(const std::filesystem::path& folder) = 0;
    // Asks for a new passphrase twice; false when the user cancelled (the two
    // texts are left as they were). The caller validates the two entries.
    [[nodiscard]] virtual bool AskPassphrase(const PassphrasePrompt& prompt, SecretText& entry,
                                             SecretText& confirmation) {
        (void)prompt;
        (void)entry;
        (void)confirmation;
        return false;
    }
    // Restores the window if minimised and brings it to the front (a second
    // start of the program asks for this).
    virtual void BringToFront() {}
    // The quality report of a new PAD in a small modal window; returns when the
    // user closes it. Backends without such a window ignore it.
    virtual void ShowQualityReport(const QualityReportView& report) { (void)report; }
    // The button Enter presses (the default button) and the one Escape
    // presses, as in every dialog. Backends without a keyboard may ignore it.
    virtual void SetButtonRoles(ControlId defaultButton, ControlId cancelButton) {
        (void)defaultButton;
        (void)cancelButton;
    }
    // The language the program speaks ("de", "en"): the texts a backend
    // supplies itself (standard buttons, file dialogs) follow it rather than
    // the system's language.
    virtual void UseLanguage(std::string_view language) { (void)language; }
    // A check the backend's event loop runs about every
    // kBackgroundCheckInterval while the dialog is shown (the single-instance
    // request is polled this way). Backends without an event loop of their own
    // may ignore it.
    virtual void SetBackgroundCheck(std::function<void()> check) { (void)check; }

    // --- timers, events, cursor -------------------------------------------

    // Arms a one-shot timer; arming an armed id restarts it.
    virtual void SetTimer(int32_t timerId, std::chrono::milliseconds delay) = 0;
    virtual void KillTimer(int32_t timerId) = 0;
    // Processes the events that are pending now and returns; long loops on the
    // dialog thread call it so that Cancel and the close box keep working.
    virtual void Pump() = 0;
    virtual void SetWaitCursor(bool on) = 0;
};

}  // namespace keymill
