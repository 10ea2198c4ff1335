/*
 * Runs the modal dialog for a new passphrase, built from an empty in-memory template with its
 * controls added in WM_INITDIALOG. A Context holding pointers to the caller's prompt, buttons and
 * shown callback reaches the procedure, which reads it back on each message. While typing, a
 * counter shows the longer field's length against the limit. On OK or Cancel both fields are
 * copied out as UTF-8 and blanked in the window; only OK hands them to the caller.
 */
#include "platform/win32/PassphraseWindow.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Wipe.h"
#include "platform/win32/DialogTemplate.h"
#include "platform/win32/WideText.h"

namespace keymill::win32 {
namespace {

constexpr int kHeadingId = 100;

// Lives on RunPassphraseWindow's stack through the whole modal run, so its pointers to the
// caller's arguments stay valid for every message.
struct Context {
    const PassphrasePrompt* prompt = nullptr;
    const PassphraseButtons* buttons = nullptr;
    const std::function<void(HWND)>* shown = nullptr;
    SecretText first;
    SecretText second;
    // Replaced before the dialog starts by the prompt's maxLength, at least 1.
    int limit = 64;
};

// Copies a field's text out and wipes the window's copy and ours.
void Take(HWND dialog, int id, SecretText& out) {
    HWND field = ::GetDlgItem(dialog, id);
    const int length = ::GetWindowTextLengthW(field);
    std::vector<wchar_t> wide(static_cast<std::size_t>(length) + 1, L'\0');
    (void)::GetWindowTextW(field, wide.data(), length + 1);
    // Measured first: one wide character may take up to three bytes and a surrogate pair four, so
    // bytes can exceed length.
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::vector<char> utf8(static_cast<std::size_t>(std::max(bytes, 0)) + 1, '\0');
    if (bytes > 0) {
        (void)::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), bytes, nullptr,
                                    nullptr);
        (void)out.Assign(std::string_view(utf8.data(), static_cast<std::size_t>(bytes)));
    } else {
        // Zero bytes, from an empty field or a failed conversion, clears out instead of leaving an
        // earlier value.
        out.Clear();
    }
    // The edit's own buffer is overwritten before it is emptied.
    std::wstring blank(static_cast<std::size_t>(length), L' ');
    ::SetWindowTextW(field, blank.c_str());
    ::SetWindowTextW(field, L"");
    // Both buffers, terminators included, are wiped before the vectors release them.
    Wipe(wide.data(), wide.size() * sizeof(wchar_t));
    Wipe(utf8.data(), utf8.size());
}

void UpdateCount(HWND dialog, const Context& context) {
    // Counts UTF-16 units in the longer field: 70 typed against a limit of 64 shows "70 / 64".
    const int typed =
        std::max(::GetWindowTextLengthW(::GetDlgItem(dialog, kPassphraseEntry)),
                 ::GetWindowTextLengthW(::GetDlgItem(dialog, kPassphraseConfirmation)));
    const std::wstring text = std::to_wstring(typed) + L" / " + std::to_wstring(context.limit);
    ::SetDlgItemTextW(dialog, kPassphraseCount, text.c_str());
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    // On WM_INITDIALOG, l is the Context that RunPassphraseWindow passed.
    Context* context = DialogContext<Context>(dialog, message, l);
    switch (message) {
        case WM_INITDIALOG: {
            const PassphrasePrompt& prompt = *context->prompt;
            ::SetWindowTextW(dialog, Wide(prompt.caption).c_str());
            // Laid out in dialog units on the 260 by 109 template: heading on top, labels at left,
            // fields from x 108 to the margin at 253.
            MakeDialogControl(dialog, L"STATIC", WithCrLf(Wide(prompt.heading)), SS_LEFT | SS_NOPREFIX,
                        kHeadingId, {7, 7, 253, 37});
            MakeDialogControl(dialog, L"STATIC", Wide(prompt.entryLabel), SS_LEFT | SS_NOPREFIX, 0,
                        {7, 42, 105, 52});
            MakeDialogControl(dialog, L"STATIC", Wide(prompt.confirmLabel), SS_LEFT | SS_NOPREFIX, 0,
                        {7, 60, 105, 70});
            // The fields take more than the limit: a longer passphrase is
            // refused with the program's message, not cut short unseen.
            const DWORD field = ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP;
            HWND entry =
                MakeDialogControl(dialog, L"EDIT", L"", field, kPassphraseEntry, {108, 40, 253, 52});
            HWND confirm = MakeDialogControl(dialog, L"EDIT", L"", field, kPassphraseConfirmation,
                                       {108, 58, 253, 70});
            // With a limit of 64 each field takes up to 256 UTF-16 units.
            for (HWND edit : {entry, confirm}) {
                ::SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(context->limit) * 4, 0);
            }
            MakeDialogControl(dialog, L"STATIC", L"", SS_RIGHT, kPassphraseCount, {108, 73, 253, 83});
            MakeDialogControl(dialog, L"BUTTON", Wide(context->buttons->ok),
                        BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, {149, 88, 199, 102});
            MakeDialogControl(dialog, L"BUTTON", Wide(context->buttons->cancel),
                        BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, {203, 88, 253, 102});
            // Shows "0 / limit" before anything is typed.
            UpdateCount(dialog, *context);
            return StartWithFocusOn(dialog, entry);
        }
        case kDialogShownMessage:
            return TellShown(dialog, context != nullptr ? context->shown : nullptr);
        case WM_COMMAND: {
            const int id = LOWORD(w);
            // A change in either field recounts; the colour follows when the count repaints and
            // sends WM_CTLCOLORSTATIC.
            if (HIWORD(w) == EN_CHANGE && context != nullptr) {
                UpdateCount(dialog, *context);
                return TRUE;
            }
            // Escape and the close box also arrive here as IDCANCEL.
            if (id == IDOK || id == IDCANCEL) {
                // Taken either way, so the fields keep nothing once the dialog goes.
                Take(dialog, kPassphraseEntry, context->first);
                Take(dialog, kPassphraseConfirmation, context->second);
                ::EndDialog(dialog, id);
                return TRUE;
            }
            // Other commands are left to the dialog manager.
            return FALSE;
        }
        case WM_CTLCOLORSTATIC:
            // The count turns red past the limit, so the limit is seen while typing.
            if (context != nullptr &&
                reinterpret_cast<HWND>(l) == ::GetDlgItem(dialog, kPassphraseCount)) {
                const int typed =
                    std::max(::GetWindowTextLengthW(::GetDlgItem(dialog, kPassphraseEntry)),
                             ::GetWindowTextLengthW(::GetDlgItem(dialog, kPassphraseConfirmation)));
                // w carries the count's device context, which gets its colour before the brush is
                // returned.
                HDC dc = reinterpret_cast<HDC>(w);
                ::SetTextColor(
                    dc, typed > context->limit ? RGB(192, 0, 0) : ::GetSysColor(COLOR_WINDOWTEXT));
                ::SetBkMode(dc, TRANSPARENT);
                // Returning a brush marks the message handled; the system brush matches the dialog
                // face and needs no freeing.
                return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

bool RunPassphraseWindow(HWND owner, const PassphrasePrompt& prompt,
                         const PassphraseButtons& buttons, const std::function<void(HWND)>& shown,
                         SecretText& entry, SecretText& confirmation) {
    Context context;
    context.prompt = &prompt;
    context.buttons = &buttons;
    context.shown = &shown;
    // Zero or a negative maxLength becomes 1.
    context.limit = std::max(1, prompt.maxLength);
    const std::vector<WORD> dialogTemplate =
        EmptyDialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 260,
                            109, SystemDialogFont());
    // Blocks until EndDialog; result is its id, IDOK or IDCANCEL, or -1 if the dialog could not be
    // made.
    const INT_PTR result = ::DialogBoxIndirectParamW(
        ::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()),
        owner, Procedure, reinterpret_cast<LPARAM>(&context));
    // Any other result leaves entry and confirmation untouched, and what was taken stays in
    // context.
    if (result != IDOK) {
        return false;
    }
    entry = std::move(context.first);
    confirmation = std::move(context.second);
    return true;
}

}  // namespace keymill::win32
