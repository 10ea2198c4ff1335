/*
 * Runs the wizard as a modeless Win32 dialog with its own message loop. The constructor makes an
 * empty dialog from a template and measures its font's dialog units. AddControl creates each child
 * from a ControlSpec and keeps its placement in dialog units, so PixelRect, Place and ChangeDpi
 * can lay out every control again at a new density. RunModal calls OnInit, shows the window and
 * pumps messages until End stores a result; meanwhile Procedure hands messages to Handle and
 * Command, which report to the DialogEvents owner. Nested windows run through Modal, which lifts
 * the wait cursor while they are up, and the seams let tests replace or observe them.
 */
#include "platform/win32/Win32Dialog.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/Utf8Path.h"
#include "platform/win32/DialogDpi.h"
#include "platform/win32/DialogTemplate.h"
#include "platform/win32/PassphraseWindow.h"
#include "platform/win32/QualityReportWindow.h"
#include "platform/win32/ProcessLine.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowMarker.h"

namespace keymill::win32 {
namespace {

// The check of the single-instance request runs on a timer of its own, with an
// identifier the wizard's timers (2001) never take.
constexpr UINT_PTR kBackgroundTimer = 0x7FFF0001;
// Posted to the wizard once a modal window of it is on screen (for the seams).
constexpr UINT kChildShownMessage = WM_APP + 7;
// Posted to wake the loop after End.
constexpr UINT kWakeMessage = WM_APP + 8;
// The result of a wizard ended by a request to quit the whole program.
constexpr int32_t kQuitResult = 0;
// The resource number of the program's icon.
constexpr int kIconResource = 101;
// Room kept between a label and the frame of its group box.
constexpr int kFrameGapDu = 3;
// The drop-down part of a list: its height in dialog units below the field.
constexpr int kDropDownDu = 120;

// The wizard's window: popup with caption, system menu and minimise box,
// modal frame, centred; shown once its controls exist.
constexpr DWORD kWindowStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU |
                               WS_MINIMIZEBOX | DS_MODALFRAME | DS_3DLOOK | DS_NOFAILCREATE;

// The message box being watched for a test, on this thread.
thread_local Win32Dialog* watching = nullptr;
// The hook handle, which CallNextHookEx and the unhooking need. Only ShowMessage sets and clears
// it.
thread_local HHOOK watchHook = nullptr;
// Only the first activation after hooking is reported, so later reactivations of the same box do
// not post again.
thread_local bool watchedOne = false;

// This CBT hook runs on the current thread. HCBT_ACTIVATE comes as a window is about to be
// activated, with that window's handle in w. The first such window, the message box, is posted to
// the wizard with a wParam of 0, so Handle passes it on to childShown. The hook chain always
// continues.
LRESULT CALLBACK WatchBoxes(int code, WPARAM w, LPARAM l) {
    if (code == HCBT_ACTIVATE && watching != nullptr && !watchedOne) {
        watchedOne = true;
        ::PostMessageW(watching->Window(), kChildShownMessage, 0, static_cast<LPARAM>(w));
    }
    return ::CallNextHookEx(watchHook, code, w, l);
}

// Both label kinds leave the switch and get the static class.
std::wstring ClassOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::kGroupBox:
        case ControlKind::kOptionButton:
        case ControlKind::kButton:
            return WC_BUTTONW;
        case ControlKind::kReadOnlyEdit:
            return WC_EDITW;
        case ControlKind::kDropDownList:
            return WC_COMBOBOXW;
        case ControlKind::kProgressBar:
            return PROGRESS_CLASSW;
        case ControlKind::kLabel:
        case ControlKind::kLabelRight:
            break;
    }
    return WC_STATICW;
}

// Option buttons use plain BS_RADIOBUTTON rather than an automatic style, so a check changes only
// through SetCheck.
DWORD StyleOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::kGroupBox:
            return BS_GROUPBOX;
        // The group is kept by the backend: the options of a page are not
        // next to each other in the tab order, which automatic buttons need.
        case ControlKind::kOptionButton:
            return BS_RADIOBUTTON | WS_TABSTOP;
        case ControlKind::kButton:
            return BS_PUSHBUTTON | WS_TABSTOP;
        case ControlKind::kReadOnlyEdit:
            return ES_READONLY | ES_AUTOHSCROLL | ES_LEFT;
        case ControlKind::kDropDownList:
            return CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP;
        case ControlKind::kProgressBar:
            return PBS_SMOOTH;
        case ControlKind::kLabel:
            return SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL;
        case ControlKind::kLabelRight:
            return SS_RIGHT | SS_NOPREFIX;
    }
    return 0;
}

// The reported length can be larger than the text, so the string is cut to what GetWindowTextW
// actually copied. A result of zero or less gives an empty string.
std::wstring WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

// The count is held between USER_TIMER_MINIMUM and 0x7FFFFFFF before the cast to UINT. A zero or
// negative delay therefore becomes the minimum, and a huge delay does not wrap around.
UINT ClampedMs(std::chrono::milliseconds delay) {
    return static_cast<UINT>(
        std::clamp<std::chrono::milliseconds::rep>(delay.count(), USER_TIMER_MINIMUM, 0x7FFFFFFF));
}

}  // namespace

// Creates the window hidden, because kWindowStyle has no WS_VISIBLE, and fills in the font,
// density and unit fields that every later layout call reads. If creation fails, window_ stays
// null and the methods that test window_ do nothing.
Win32Dialog::Win32Dialog() {
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES;
    (void)::InitCommonControlsEx(&classes);
    const std::vector<WORD> dialogTemplate =
        EmptyDialogTemplate(kWindowStyle, WS_EX_CONTROLPARENT, 379, 247, SystemDialogFont());
    // The this pointer travels in the creation parameter. Procedure stores it at WM_INITDIALOG so
    // that later messages find the object.
    window_ = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr),
                                           reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()),
                                           nullptr, Procedure, reinterpret_cast<LPARAM>(this));
    if (window_ == nullptr) {
        return;
    }
    // The marker a second start looks for (with the name in control 1000).
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, kWizardMarker);
    // dialogFont_ is the font the template gave, the base from which each density-specific font is
    // scaled. font_ is whichever font the controls are using now.
    font_ = reinterpret_cast<HFONT>(::SendMessageW(window_, WM_GETFONT, 0, 0));
    dialogFont_ = font_;
    fontDpi_ = dpi_ = DpiOfWindow(window_);
    // The dialog font's units, kept: the layout is mapped with them at any
    // density, whatever the dialog manager would make of a change.
    RECT units{0, 0, 4, 8};
    ::MapDialogRect(window_, &units);
    // MapDialogRect of a 4 by 8 rectangle gives the pixels for 4 horizontal and 8 vertical dialog
    // units, the divisors Pixels uses. The floor of 1 keeps a degenerate measurement from
    // producing zero-sized units.
    unitX_ = std::max(static_cast<int>(units.right), 1);
    unitY_ = std::max(static_cast<int>(units.bottom), 1);
    TakeOverDpiChanges(window_);
    ::SetWindowTextW(window_, L"Keymill");
    HINSTANCE self = ::GetModuleHandleW(nullptr);
    // Each icon is loaded at the size the system metrics give for its slot. If loading fails, that
    // slot is left unset.
    auto icon = [self](int size) {
        return ::LoadImageW(self, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                            ::GetSystemMetrics(size), ::GetSystemMetrics(size), LR_DEFAULTCOLOR);
    };
    if (HANDLE big = icon(SM_CXICON)) {
        ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    }
    if (HANDLE small = icon(SM_CXSMICON)) {
        ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
}

// The window is destroyed first, so no control still holds the font when it is deleted.
Win32Dialog::~Win32Dialog() {
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
    }
    if (madeFont_ != nullptr) {
        ::DeleteObject(madeFont_);
    }
}

HWND Win32Dialog::Control(ControlId id) const {
    const Placed* placed = Find(id);
    return placed == nullptr ? nullptr : placed->hwnd;
}

// Returns null for an id that was never added.
const Win32Dialog::Placed* Win32Dialog::Find(ControlId id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

// Works in dialog units and converts to pixels once, at the end. Example: a drop-down list placed
// 12 units high gets a window 132 units high, the extra room being the list that opens below it. A
// label at x 10 with width 200, inside a group box at x 5 with width 150, ends at 152 instead of
// 210.
RECT Win32Dialog::PixelRect(const ControlSpec& placement) const {
    int height = placement.height;
    if (placement.kind == ControlKind::kDropDownList) {
        height += kDropDownDu;
    }
    int right = placement.x + placement.width;
    if (placement.kind == ControlKind::kLabel || placement.kind == ControlKind::kLabelRight) {
        // A label never reaches over the frame of the group box it lies in:
        // its background would wipe out the frame there.
        for (const auto& [id, other] : controls_) {
            // A group box counts as containing the label when the label's top-left corner lies
            // inside it; the label's own width and height are not tested.
            const ControlSpec& box = other.placement;
            if (box.kind == ControlKind::kGroupBox && placement.x >= box.x &&
                placement.y >= box.y && placement.x < box.x + box.width &&
                placement.y < box.y + box.height) {
                right = std::min(right, box.x + box.width - kFrameGapDu);
            }
        }
    }
    return Pixels(RECT{placement.x, placement.y, right, placement.y + height});
}

// Example: with unitX_ 7 and unitY_ 16, a left edge of 10 units is MulDiv(10, 7, 4) = 18 pixels
// (rounded), and a top of 8 units is 16 pixels. ScaledRect then maps the rectangle from fontDpi_
// to dpi_.
RECT Win32Dialog::Pixels(RECT dialogUnits) const {
    auto x = [this](LONG v) { return static_cast<LONG>(::MulDiv(static_cast<int>(v), unitX_, 4)); };
    auto y = [this](LONG v) { return static_cast<LONG>(::MulDiv(static_cast<int>(v), unitY_, 8)); };
    const RECT atFontDpi{x(dialogUnits.left), y(dialogUnits.top), x(dialogUnits.right),
                         y(dialogUnits.bottom)};
    return ScaledRect(atFontDpi, fontDpi_, dpi_);
}

// Lays out the window again for a new density. A font is made for the new density unless it equals
// the one the dialog font was measured at. Every control takes that font and is placed again. The
// font made for the previous density is deleted only after no control holds it. The window then
// moves to the suggested position, with a frame sized for the new client area.
void Win32Dialog::ChangeDpi(UINT dpi, const RECT& suggested) {
    // A density of zero is ignored, and the layout stays as it is.
    if (dpi == 0) {
        return;
    }
    HFONT made = nullptr;
    if (dpi != fontDpi_) {
        made = FontForDpi(dialogFont_, fontDpi_, dpi);
        if (made == nullptr) {
            return;  // the old size throughout rather than a mixed layout
        }
    }
    dpi_ = dpi;
    font_ = made != nullptr ? made : dialogFont_;
    for (const auto& [id, placed] : controls_) {
        ::SendMessageW(placed.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        Place(placed);
    }
    // No control uses the font made for the density before any more.
    if (madeFont_ != nullptr) {
        ::DeleteObject(madeFont_);
    }
    madeFont_ = made;
    // The frame comes from the stored client size in dialog units, so the window keeps its
    // proportions. Only the top-left corner of the suggested rectangle is used.
    const RECT frame = FrameAround(Pixels(RECT{0, 0, widthDu_, heightDu_}),
                                   static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)),
                                   static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE)),
                                   dpi_);
    ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, frame.right - frame.left,
                   frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(window_, nullptr, TRUE);
}

// Moves and sizes one control from its stored placement at the current density, leaving the
// z-order alone.
void Win32Dialog::Place(const Placed& placed) const {
    const RECT r = PixelRect(placed.placement);
    ::SetWindowPos(placed.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- building and running ---------------------------------------------------

void Win32Dialog::SetSize(int width, int height) {
    // The size is kept in dialog units so that ChangeDpi can rebuild the frame. RunModal treats a
    // width of zero as "never set".
    widthDu_ = width;
    heightDu_ = height;
    const RECT frame = FrameAround(Pixels(RECT{0, 0, width, height}),
                                   static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)),
                                   static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE)),
                                   dpi_);
    // Centred in the work area of the screen it will appear on.
    RECT work{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        work = monitor.rcWork;
    } else {
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    }
    // Example: a 1920 by 1040 work area and an 800 by 600 frame give offsets of 560 and 220 from
    // the work area's corner. A frame larger than the work area starts at that corner rather than
    // above or to the left of it.
    const int w = static_cast<int>(frame.right - frame.left);
    const int h = static_cast<int>(frame.bottom - frame.top);
    const int x =
        static_cast<int>(work.left) + std::max(0, static_cast<int>(work.right - work.left - w) / 2);
    const int y =
        static_cast<int>(work.top) + std::max(0, static_cast<int>(work.bottom - work.top - h) / 2);
    ::SetWindowPos(window_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Ignores the id reserved for the dialog itself and any id already present, so ids stay unique in
// controls_ and among the child window ids. Option buttons are numbered into groups: a button
// marked as a group start, or the first option button added, opens a new number, and later buttons
// share it until the next start. SetCheck clears only buttons with the same number.
void Win32Dialog::AddControl(const ControlSpec& control) {
    if (window_ == nullptr || control.id == kDialogWindow || controls_.count(control.id) != 0) {
        return;
    }
    Placed placed{control, nullptr, 0};
    DWORD style = WS_CHILD | StyleOf(control.kind);
    if (control.visible) {
        style |= WS_VISIBLE;
    }
    if (control.kind == ControlKind::kOptionButton) {
        if (control.groupStart || groups_ == 0) {
            ++groups_;
            style |= WS_GROUP;
        }
        placed.group = groups_;
    } else {
        // Every other control closes the arrow-key group of the options before it.
        style |= WS_GROUP;
    }
    DWORD exStyle = WS_EX_NOPARENTNOTIFY;
    if (control.kind == ControlKind::kReadOnlyEdit) {
        exStyle |= WS_EX_CLIENTEDGE;
    }
    // Lists and progress bars get no window text, but their text is still kept in the placement.
    const std::wstring text =
        control.kind == ControlKind::kDropDownList || control.kind == ControlKind::kProgressBar
            ? std::wstring()
            : WithCrLf(Wide(control.text));
    // This runs before the control is inserted, so the group boxes it measures against must
    // already have been added.
    const RECT r = PixelRect(control);
    placed.hwnd = ::CreateWindowExW(exStyle, ClassOf(control.kind).c_str(), text.c_str(), style,
                                    r.left, r.top, r.right - r.left, r.bottom - r.top, window_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)),
                                    ::GetModuleHandleW(nullptr), nullptr);
    // A control whose window could not be made is not recorded, so later calls with its id do
    // nothing.
    if (placed.hwnd == nullptr) {
        return;
    }
    ::SendMessageW(placed.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // The range is 0 to 100 in steps of 1 until SetProgressRange changes it.
    if (control.kind == ControlKind::kProgressBar) {
        ::SendMessageW(placed.hwnd, PBM_SETRANGE32, 0, 100);
        ::SendMessageW(placed.hwnd, PBM_SETSTEP, 1, 0);
    }
    controls_[control.id] = placed;
}

// Only the position changes. The new position is written into the placement, so it survives later
// density changes, and the stored width and height are kept.
void Win32Dialog::MoveControl(ControlId id, int x, int y) {
    auto it = controls_.find(id);
    if (it == controls_.end()) {
        return;
    }
    it->second.placement.x = x;
    it->second.placement.y = y;
    Place(it->second);
}

// Runs the wizard until End stores a result or a quit message arrives. OnInit runs before the
// window is shown, so if OnInit calls End the window never appears. Messages for the wizard and
// its controls go through IsDialogMessageW, which handles Tab, Enter and Escape; all other
// messages are dispatched normally.
int32_t Win32Dialog::RunModal(DialogEvents& events) {
    events_ = &events;
    endResult_.reset();
    running_ = true;
    // A wizard that never called SetSize gets the template's default size.
    if (widthDu_ == 0) {
        SetSize(379, 247);
    }
    events.OnInit();
    if (!endResult_ && window_ != nullptr) {
        ::ShowWindow(window_, SW_SHOWNORMAL);
        ::SetForegroundWindow(window_);
        // The default button takes the focus first when it can, so Enter works at once.
        if (HWND next = Control(defaultButton_); next != nullptr && ::IsWindowEnabled(next)) {
            ::SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
        }
        if (backgroundCheck_) {
            ::SetTimer(window_, kBackgroundTimer, static_cast<UINT>(kBackgroundCheckInterval.count()), nullptr);
        }
        if (seams.shown) {
            ::PostMessageW(window_, kChildShownMessage, 1, 0);
        }
        MSG message{};
        // End, called from any handler, sets endResult_ and posts kWakeMessage. GetMessageW then
        // returns, and this test ends the loop.
        while (!endResult_) {
            const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
            if (got == 0) {
                // A quit request ends the wizard and stays for the outer loop.
                ::PostQuitMessage(static_cast<int>(message.wParam));
                endResult_ = kQuitResult;
                break;
            }
            // An error from GetMessageW ends the wizard the same way a quit does, so the loop
            // cannot spin on the error.
            if (got < 0) {
                endResult_ = kQuitResult;
                break;
            }
            if (message.hwnd == window_ || ::IsChild(window_, message.hwnd)) {
                if (::IsDialogMessageW(window_, &message)) {
                    continue;
                }
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    // The window is hidden, not destroyed, so the same object can run again. The background timer
    // stops with it.
    if (window_ != nullptr) {
        ::KillTimer(window_, kBackgroundTimer);
        ::ShowWindow(window_, SW_HIDE);
    }
    running_ = false;
    events_ = nullptr;
    // If window_ is null and OnInit did not call End, no result exists, and kQuitResult is
    // returned.
    return endResult_.value_or(kQuitResult);
}

// The result takes effect only after the current handler returns control to the loop in RunModal.
void Win32Dialog::End(int32_t result) {
    endResult_ = result;
    if (window_ != nullptr) {
        // Gone at once, as a dialog that ends; the loop returns when control
        // comes back to it.
        ::ShowWindow(window_, SW_HIDE);
        ::PostMessageW(window_, kWakeMessage, 0, 0);
    }
}

// --- window messages ------------------------------------------------------------

INT_PTR CALLBACK Win32Dialog::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    // WM_INITDIALOG is the first message that carries the creation parameter. Until the parameter
    // is stored, messages are left to the dialog manager.
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(window, DWLP_USER, l);
        return FALSE;
    }
    auto* self = reinterpret_cast<Win32Dialog*>(::GetWindowLongPtrW(window, DWLP_USER));
    // During CreateDialogIndirectParamW, window_ is not yet assigned, so messages sent while the
    // window is being created get default handling here.
    if (self == nullptr || self->window_ != window) {
        return FALSE;
    }
    return self->Handle(message, w, l);
}

// TRUE means the message was handled. Where the result value matters, it goes through
// DWLP_MSGRESULT, as a dialog procedure requires.
INT_PTR Win32Dialog::Handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_COMMAND:
            Command(LOWORD(w), HIWORD(w), reinterpret_cast<HWND>(l));
            return TRUE;
        // Closing is left to the owner: the window stays up until the owner calls End.
        case WM_CLOSE:
            if (events_ != nullptr) {
                events_->OnCloseRequest();
            }
            return TRUE;
        case WM_TIMER:
            // The background check repeats on its own timer id; every other timer id belongs to
            // the owner.
            if (w == kBackgroundTimer) {
                if (backgroundCheck_) {
                    backgroundCheck_();
                }
                return TRUE;
            }
            // One-shot: disarmed before the owner hears of it.
            ::KillTimer(window_, w);
            if (events_ != nullptr) {
                events_->OnTimer(static_cast<int32_t>(w));
            }
            return TRUE;
        // While the wizard is busy, the wait cursor is shown, and a DWLP_MSGRESULT of TRUE keeps
        // default handling from setting another cursor.
        case WM_SETCURSOR:
            if (waitCursor_) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
                ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            return FALSE;
        case WM_NCACTIVATE:
            // The focused control is kept while another window is in front.
            if (w == FALSE) {
                HWND focus = ::GetFocus();
                if (focus != nullptr && ::IsChild(window_, focus)) {
                    keptFocus_ = focus;
                }
            } else if (keptFocus_ != nullptr && ::IsWindow(keptFocus_) &&
                       ::IsWindowVisible(keptFocus_) && ::IsWindowEnabled(keptFocus_)) {
                ::SetFocus(keptFocus_);
            }
            // FALSE lets the default activation handling go on once the focus has been noted.
            return FALSE;
        case WM_ACTIVATE:
            // The dialog manager would give the focus to the first control
            // when the window comes back (after being minimised, say); the
            // control that had it keeps it.
            if (LOWORD(w) != WA_INACTIVE && keptFocus_ != nullptr && ::IsWindow(keptFocus_) &&
                ::IsWindowVisible(keptFocus_) && ::IsWindowEnabled(keptFocus_)) {
                ::SetFocus(keptFocus_);
                return TRUE;
            }
            return FALSE;
        // A w of 1 is the shown signal that RunModal posts. Any other w comes with a window handle
        // in l, as WatchBoxes posts it.
        case kChildShownMessage:
            if (w == 1) {
                if (seams.shown) {
                    seams.shown();
                }
            } else if (seams.childShown) {
                seams.childShown(reinterpret_cast<HWND>(l));
            }
            return TRUE;
        // Needs no action: its arrival alone makes GetMessageW return, so RunModal sees
        // endResult_.
        case kWakeMessage:
            return TRUE;
        case WM_DPICHANGED:
            // HIWORD of w is the new vertical density, and l points at the suggested window
            // rectangle.
            ChangeDpi(HIWORD(w), *reinterpret_cast<const RECT*>(l));
            ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

// Escape reaches this method as IDCANCEL from the dialog manager with no sending window, which
// tells it apart from a click on a control.
void Win32Dialog::Command(int id, int code, HWND from) {
    if (events_ == nullptr) {
        return;
    }
    if (id == IDCANCEL && from == nullptr) {
        // Escape: the cancel button when it can be pressed, else the close box.
        HWND cancel = Control(cancelButton_);
        if (cancel != nullptr && ::IsWindowVisible(cancel) && ::IsWindowEnabled(cancel)) {
            events_->OnCommand(cancelButton_, Notification::kClicked);
        } else {
            events_->OnCloseRequest();
        }
        return;
    }
    auto it = controls_.find(id);
    if (it == controls_.end()) {
        // A popup-menu command reaches the owner only through PopupMenu's answer.
        return;
    }
    const Placed& placed = it->second;
    // Enter presses the default button through the dialog manager; a button
    // that is hidden or disabled is never pressed that way.
    if (!::IsWindowVisible(placed.hwnd) || !::IsWindowEnabled(placed.hwnd)) {
        return;
    }
    // Only clicks on buttons and option buttons, and selection changes in lists, reach the owner.
    // Option buttons are checked here first because a BS_RADIOBUTTON does not check itself.
    switch (placed.placement.kind) {
        case ControlKind::kOptionButton:
            if (code == BN_CLICKED) {
                SetCheck(id, true);
                events_->OnCommand(id, Notification::kClicked);
            }
            break;
        case ControlKind::kButton:
            if (code == BN_CLICKED) {
                events_->OnCommand(id, Notification::kClicked);
            }
            break;
        case ControlKind::kDropDownList:
            if (code == CBN_SELCHANGE) {
                events_->OnCommand(id, Notification::kSelectionChanged);
            }
            break;
        default:
            break;
    }
}

// --- control state --------------------------------------------------------------

void Win32Dialog::SetText(ControlId id, std::string_view text) {
    // The dialog's own id sets the caption, and nothing is stored for it.
    if (id == kDialogWindow) {
        ::SetWindowTextW(window_, Wide(text).c_str());
        return;
    }
    auto it = controls_.find(id);
    if (it == controls_.end()) {
        return;
    }
    // The text is stored even for lists and progress bars, which show none. GetText returns this
    // stored copy, not the window's text.
    it->second.placement.text = std::string(text);
    if (it->second.placement.kind == ControlKind::kDropDownList ||
        it->second.placement.kind == ControlKind::kProgressBar) {
        return;
    }
    ::SetWindowTextW(it->second.hwnd, WithCrLf(Wide(text)).c_str());
}

std::string Win32Dialog::GetText(ControlId id) const {
    if (id == kDialogWindow) {
        return Utf8(WindowText(window_));
    }
    const Placed* placed = Find(id);
    if (placed == nullptr || placed->placement.kind == ControlKind::kProgressBar) {
        return {};
    }
    if (placed->placement.kind == ControlKind::kDropDownList) {
        // For a list, the result is the text of the selected item, or empty when nothing is
        // selected.
        return ListItemText(id, SelectedListItem(id));
    }
    // The text as given, CRs included.
    return placed->placement.text;
}

void Win32Dialog::Show(ControlId id, bool visible) {
    HWND control = Control(id);
    if (control == nullptr) {
        return;
    }
    // The focus of a control that goes with its page moves to the default
    // button, so that Enter goes on as the user expects.
    const bool hadFocus = !visible && ::GetFocus() == control;
    ::ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
    if (hadFocus) {
        HWND next = Control(defaultButton_);
        if (next != nullptr && ::IsWindowVisible(next) && ::IsWindowEnabled(next)) {
            ::SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
        }
    }
}

bool Win32Dialog::IsVisible(ControlId id) const {
    HWND control = Control(id);
    // Reads the control's own WS_VISIBLE style, so a control counts as visible even while the
    // whole wizard window is hidden.
    return control != nullptr && (::GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Win32Dialog::Enable(ControlId id, bool enabled) {
    if (HWND control = Control(id)) {
        const bool hadFocus = !enabled && ::GetFocus() == control;
        ::EnableWindow(control, enabled ? TRUE : FALSE);
        if (hadFocus) {
            // A disabled control cannot keep the keyboard; Tab goes on from here.
            ::SendMessageW(window_, WM_NEXTDLGCTL, 0, FALSE);
        }
    }
}

bool Win32Dialog::IsEnabled(ControlId id) const {
    HWND control = Control(id);
    return control != nullptr && ::IsWindowEnabled(control) != 0;
}

// Checking a button first clears every other option button with the same group number, then checks
// this one. Unchecking touches only this button. Controls of other kinds are left alone.
void Win32Dialog::SetCheck(ControlId id, bool checked) {
    const Placed* placed = Find(id);
    if (placed == nullptr || placed->placement.kind != ControlKind::kOptionButton) {
        return;
    }
    if (checked) {
        for (const auto& [otherId, other] : controls_) {
            if (otherId != id && other.placement.kind == ControlKind::kOptionButton &&
                other.group == placed->group) {
                ::SendMessageW(other.hwnd, BM_SETCHECK, BST_UNCHECKED, 0);
            }
        }
    }
    ::SendMessageW(placed->hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Win32Dialog::IsChecked(ControlId id) const {
    const Placed* placed = Find(id);
    return placed != nullptr && placed->placement.kind == ControlKind::kOptionButton &&
           ::SendMessageW(placed->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Dialog::SetFocus(ControlId id) {
    if (HWND control = Control(id)) {
        ::SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    }
}

// --- drop-down lists --------------------------------------------------------------

namespace {

// Tells a list from other controls by its window class, compared without regard to case, and hands
// back the handle through list.
bool IsList(const Win32Dialog& dialog, ControlId id, HWND& list) {
    list = dialog.Control(id);
    if (list == nullptr) {
        return false;
    }
    wchar_t name[32] = {};
    ::GetClassNameW(list, name, 32);
    return ::lstrcmpiW(name, WC_COMBOBOXW) == 0;
}

}  // namespace

void Win32Dialog::ClearList(ControlId id) {
    HWND list = nullptr;
    if (IsList(*this, id, list)) {
        ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    }
}

void Win32Dialog::AddListItem(ControlId id, std::string_view text) {
    HWND list = nullptr;
    if (IsList(*this, id, list)) {
        const std::wstring item = Wide(text);
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
}

int Win32Dialog::ListCount(ControlId id) const {
    HWND list = nullptr;
    if (!IsList(*this, id, list)) {
        return 0;
    }
    // CB_ERR, which is negative, is reported as an empty list.
    const LRESULT count = ::SendMessageW(list, CB_GETCOUNT, 0, 0);
    return count < 0 ? 0 : static_cast<int>(count);
}

std::string Win32Dialog::ListItemText(ControlId id, int index) const {
    HWND list = nullptr;
    // The index is checked against the current count, so the -1 from SelectedListItem gives an
    // empty string.
    if (!IsList(*this, id, list) || index < 0 || index >= ListCount(id)) {
        return {};
    }
    // The length does not count the NUL, hence the extra slot. The string is then cut to the
    // characters actually copied.
    const LRESULT length = ::SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                       reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return Utf8(text);
}

void Win32Dialog::SelectListItem(ControlId id, int index) {
    HWND list = nullptr;
    if (IsList(*this, id, list)) {
        // An index outside the list selects nothing, because -1 clears the selection.
        const bool valid = index >= 0 && index < ListCount(id);
        // CB_SETCURSEL does not notify the owner: a choice in code is silent.
        ::SendMessageW(list, CB_SETCURSEL,
                       valid ? static_cast<WPARAM>(index) : static_cast<WPARAM>(-1), 0);
    }
}

int Win32Dialog::SelectedListItem(ControlId id) const {
    HWND list = nullptr;
    if (!IsList(*this, id, list)) {
        return -1;
    }
    const LRESULT selected = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
    return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

// --- progress bar ---------------------------------------------------------------

void Win32Dialog::SetProgressRange(ControlId id, int low, int high) {
    // A high below low is raised to low, so the range is never inverted. For example, (10, 5)
    // becomes 10 to 10.
    const Placed* placed = Find(id);
    if (placed != nullptr && placed->placement.kind == ControlKind::kProgressBar) {
        ::SendMessageW(placed->hwnd, PBM_SETRANGE32, static_cast<WPARAM>(low),
                       static_cast<LPARAM>(std::max(low, high)));
    }
}

void Win32Dialog::SetProgress(ControlId id, int position) {
    const Placed* placed = Find(id);
    if (placed != nullptr && placed->placement.kind == ControlKind::kProgressBar) {
        ::SendMessageW(placed->hwnd, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    }
}

// --- interaction ------------------------------------------------------------------

template <typename Run>
auto Win32Dialog::Modal(Run&& run) {
    // The wait cursor belongs to the busy wizard, not to a question it asks.
    const bool busy = waitCursor_;
    // The flag is dropped so that WM_SETCURSOR shows the arrow while the nested window is up. It
    // is put back afterwards to its earlier value, whatever the nested call did to it.
    waitCursor_ = false;
    if (busy) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    }
    auto result = std::forward<Run>(run)();
    waitCursor_ = busy;
    return result;
}

void Win32Dialog::NotifyChildShown(HWND child) {
    if (seams.childShown) {
        seams.childShown(child);
    }
}

// The box is owned by the wizard only while the wizard runs and is on screen; otherwise it has no
// owner. When childShown is set, a CBT hook lives for the length of the box so the box's handle
// reaches childShown, and watching is put back to its earlier value afterwards.
int32_t Win32Dialog::ShowMessage(std::string_view text, std::string_view caption, uint32_t flags) {
    HWND owner = running_ && ::IsWindowVisible(window_) ? window_ : nullptr;
    const std::wstring wideText = Wide(text);
    const std::wstring wideCaption = Wide(caption);
    return Modal([&] {
        Win32Dialog* previous = watching;
        if (seams.childShown) {
            watching = this;
            watchedOne = false;
            watchHook = ::SetWindowsHookExW(WH_CBT, WatchBoxes, nullptr, ::GetCurrentThreadId());
        }
        // The catalogue's line breaks go to the box as they are.
        const int answer = ::MessageBoxExW(owner, wideText.c_str(), wideCaption.c_str(),
                                           static_cast<UINT>(flags), language_);
        if (watching == this) {
            ::UnhookWindowsHookEx(watchHook);
            watchHook = nullptr;
            watching = previous;
        }
        return static_cast<int32_t>(answer);
    });
}

// Returns the chosen command, or 0 when the menu is dismissed or cannot be made. TPM_RETURNCMD
// with TPM_NONOTIFY gives the choice as the return value and sends no WM_COMMAND for it.
int32_t Win32Dialog::PopupMenu(std::span<const MenuItem> items) {
    if (seams.runMenu) {
        return seams.runMenu(items);
    }
    HMENU menu = ::CreatePopupMenu();
    if (menu == nullptr) {
        return 0;
    }
    for (const MenuItem& item : items) {
        // A command of 0 becomes a separator, so 0 is never a choice and can stand for "nothing
        // chosen".
        if (item.command == 0) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.command),
                          Wide(item.text).c_str());
        }
    }
    POINT at{};
    ::GetCursorPos(&at);
    // The menu closes when the user clicks elsewhere only if its owner is in front.
    ::SetForegroundWindow(window_);
    const BOOL chosen =
        ::TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_RIGHTBUTTON,
                           at.x, at.y, window_, nullptr);
    ::PostMessageW(window_, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    // The WM_NULL posted to the owner after tracking goes with the SetForegroundWindow call before
    // it, so that the menu closes properly.
    return static_cast<int32_t>(chosen);
}

// Builds the filter list ended by a double NUL; a request with no filters passes none. Example:
// one filter with caption "Keys" and patterns "*.key" gives "Keys\0*.key\0\0".
bool Win32Dialog::OpenFile(const FileOpenRequest& request, std::filesystem::path& chosen) {
    // "Caption\0patterns\0" for each filter, and one more NUL at the end.
    std::wstring filters;
    for (const FileFilter& filter : request.filters) {
        filters += Wide(filter.caption);
        filters += L'\0';
        filters += Wide(filter.patterns);
        filters += L'\0';
    }
    filters += L'\0';
    std::wstring folder = request.startFolder.native();
    // Trailing separators are dropped, but a root such as "C:\" (three characters) keeps its own.
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    const std::wstring title = Wide(request.title);
    // A large zeroed buffer receives the chosen path, and nMaxFile tells the chooser its size.
    std::wstring file(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = running_ ? window_ : nullptr;
    dialog.lpstrFilter = request.filters.empty() ? nullptr : filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    // OFN_NOCHANGEDIR leaves the process's current folder as it was before the chooser opened.
    dialog.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (request.mustExist) {
        dialog.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    }
    const bool accepted = Modal([&] {
        return seams.runOpenFile ? seams.runOpenFile(dialog) : ::GetOpenFileNameW(&dialog) != 0;
    });
    // A cancel, a failed chooser or an empty name all return false and leave chosen untouched.
    if (!accepted || file[0] == L'\0') {
        return false;
    }
    // Only the text up to the first NUL is taken, which is the single chosen path.
    chosen = std::filesystem::path(std::wstring(file.c_str()));
    return true;
}

// Returns kPathNotFound for an empty path or anything that is not an existing folder, and
// kPathFileAccess when the file manager cannot be started.
Status Win32Dialog::OpenFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        return err::kPathNotFound;
    }
    std::wstring target = folder.native();
    while (target.size() > 3 && (target.back() == L'\\' || target.back() == L'/')) {
        target.pop_back();
    }
    // The file manager with the folder tree, as "explorer.exe /e," asks.
    std::wstring line = L"explorer.exe /e,\"" + target + L"\"";
    // The folder is quoted, so spaces in it stay part of one argument.
    if (seams.startProgram) {
        return seams.startProgram(line) ? err::kOk : err::kPathFileAccess;
    }
    return StartProcessLine(std::move(line)) ? err::kOk : err::kPathFileAccess;
}

bool Win32Dialog::AskPassphrase(const PassphrasePrompt& prompt, SecretText& entry,
                                SecretText& confirmation) {
    HWND owner = running_ ? window_ : nullptr;
    // The window reports itself through NotifyChildShown, so a childShown seam sees it too.
    const std::function<void(HWND)> shown = [this](HWND child) { NotifyChildShown(child); };
    // Only German gets a translated Cancel; every other language uses the English texts.
    const bool german = PRIMARYLANGID(language_) == LANG_GERMAN;
    const PassphraseButtons buttons{"OK", german ? "Abbrechen" : "Cancel"};
    return Modal(
        [&] { return RunPassphraseWindow(owner, prompt, buttons, shown, entry, confirmation); });
}

void Win32Dialog::BringToFront() {
    // Only a shown wizard is brought back.
    if (window_ == nullptr || !running_ || !::IsWindowVisible(window_)) {
        return;
    }
    if (::IsIconic(window_)) {
        ::ShowWindow(window_, SW_RESTORE);
    }
    ::ShowWindow(window_, SW_SHOW);
    // A modal window of the wizard is what the user must answer first.
    HWND front = ::GetLastActivePopup(window_);
    ::SetForegroundWindow(front != nullptr ? front : window_);
}

void Win32Dialog::ShowQualityReport(const QualityReportView& report) {
    HWND owner = running_ ? window_ : nullptr;
    const std::function<void(HWND)> shown = [this](HWND child) { NotifyChildShown(child); };
    Modal([&] {
        RunQualityReportWindow(owner, report, shown);
        return true;
    });
}

// Restyles every button so that only the default one gets BS_DEFPUSHBUTTON, and tells the dialog
// manager the default id, which Enter then presses.
void Win32Dialog::SetButtonRoles(ControlId defaultButton, ControlId cancelButton) {
    defaultButton_ = defaultButton;
    cancelButton_ = cancelButton;
    for (const auto& [id, placed] : controls_) {
        if (placed.placement.kind == ControlKind::kButton) {
            ::SendMessageW(placed.hwnd, BM_SETSTYLE,
                           id == defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        }
    }
    ::SendMessageW(window_, DM_SETDEFID, static_cast<WPARAM>(defaultButton), 0);
}

// Any language other than "de" falls back to US English.
void Win32Dialog::UseLanguage(std::string_view language) {
    // The buttons of message boxes follow the program's language where the
    // system has that language's texts.
    language_ = language == "de" ? MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)
                                 : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    (void)::SetThreadUILanguage(language_);
}

// Setting a check while the wizard runs starts its timer at once; otherwise RunModal starts it. An
// empty function stops the timer.
void Win32Dialog::SetBackgroundCheck(std::function<void()> check) {
    backgroundCheck_ = std::move(check);
    if (window_ == nullptr) {
        return;
    }
    if (backgroundCheck_ && running_) {
        ::SetTimer(window_, kBackgroundTimer, static_cast<UINT>(kBackgroundCheckInterval.count()), nullptr);
    } else if (!backgroundCheck_) {
        ::KillTimer(window_, kBackgroundTimer);
    }
}

// --- timers, events, cursor ---------------------------------------------------------

void Win32Dialog::SetTimer(int32_t timerId, std::chrono::milliseconds delay) {
    // Ids of zero or below are ignored. Setting the same id again restarts that timer with the new
    // delay, and since Handle kills each owner timer as it fires, a repeat needs another call.
    if (window_ != nullptr && timerId > 0) {
        ::SetTimer(window_, static_cast<UINT_PTR>(timerId), ClampedMs(delay), nullptr);
    }
}

void Win32Dialog::KillTimer(int32_t timerId) {
    if (window_ != nullptr && timerId > 0) {
        ::KillTimer(window_, static_cast<UINT_PTR>(timerId));
    }
}

// Lets the window respond while the owner works between messages. It drains the queue with the
// same dialog handling as RunModal, but stops at WM_QUIT and posts it again, so the GetMessageW in
// RunModal still ends the wizard.
void Win32Dialog::Pump() {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for the modal loop, which ends on it.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (window_ != nullptr && (message.hwnd == window_ || ::IsChild(window_, message.hwnd)) &&
            ::IsDialogMessageW(window_, &message)) {
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// The flag drives WM_SETCURSOR. The cursor is also set at once when it is over the window, because
// otherwise the change would show only with the next mouse move.
void Win32Dialog::SetWaitCursor(bool on) {
    waitCursor_ = on;
    POINT at{};
    RECT area{};
    if (window_ != nullptr && ::GetCursorPos(&at) && ::GetWindowRect(window_, &area) &&
        ::PtInRect(&area, at)) {
        ::SetCursor(::LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW));
    }
}

}  // namespace keymill::win32
