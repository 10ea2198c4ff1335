/*
 * Implements the console dialog. The headless base keeps every control's state, and these
 * overrides add the stream output: changed texts when verbose, every message box, and a 30-column
 * progress bar line that EndBar closes before other output. RunModal drives the script and then
 * the timers, sleeping in steps of the background-check interval. PopupMenu, OpenFile and
 * AskPassphrase take the command's prepared answers first in, first out; the passphrase is handed
 * out only once. Pump counts calls and runs the background check and the onPump hook.
 */
#include "app/cli/ConsoleDialog.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/File.h"
#include "platform/Utf8Path.h"

namespace keymill::cli {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

// A CR LF pair collapses to one line feed and a lone CR becomes one, so "a\r\nb\rc" turns into
// "a\nb\nc".
std::string ConsoleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void ConsoleDialog::SetPassphraseAnswer(SecretText entry, SecretText confirmation) {
    passphraseEntry_ = std::move(entry);
    passphraseConfirmation_ = std::move(confirmation);
    passphraseGiven_ = true;
}

int32_t ConsoleDialog::RunModal(DialogEvents& events) {
    events_ = &events;
    // Cleared so that an End from an earlier run does not stop this one at once.
    endResult.reset();
    events.OnInit();
    // The script stops early when a step returns false or has led to End. The timer run after the
    // loop still lets timers armed by the last step fire.
    for (std::size_t i = 0; i < script.size() && !endResult; ++i) {
        if (!script[i]()) {
            break;
        }
        RunDueTimers();
    }
    RunDueTimers();
    EndBar();
    events_ = nullptr;
    // IDCANCEL results when the script and the timers ran out without anything calling End.
    return endResult.value_or(IDCANCEL);
}

void ConsoleDialog::RunDueTimers() {
    while (!endResult && !timers_.empty()) {
        // The earliest due timer is found again on each round because a handler may arm or remove
        // timers.
        auto next = timers_.begin();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second < next->second) {
                next = it;
            }
        }
        // Sleep in short steps, so a second start's request is answered meanwhile.
        while (std::chrono::steady_clock::now() < next->second) {
            BackgroundCheck();
            // Sleeps until the earlier of the due time and one check interval from now. With a 200
            // ms interval, a timer due in 1 s wakes about five times to run the check.
            std::this_thread::sleep_until(
                std::min(next->second, std::chrono::steady_clock::now() + backgroundCheckInterval_));
        }
        int32_t id = next->first;
        // Erased before OnTimer, so a handler that arms the same id again keeps its new entry.
        timers_.erase(next);
        events_->OnTimer(id);
    }
}

void ConsoleDialog::BackgroundCheck() {
    if (!backgroundCheck_) {
        return;
    }
    auto now = std::chrono::steady_clock::now();
    // Limits the check to once per interval, whether it is reached from RunDueTimers or from Pump.
    if (now - lastBackgroundCheck_ >= backgroundCheckInterval_) {
        lastBackgroundCheck_ = now;
        backgroundCheck_();
    }
}

void ConsoleDialog::SetText(ControlId id, std::string_view text) {
    HeadlessDialog::SetText(id, text);
    // The base always records the text, but only non-empty texts are printed. A bar line is closed
    // first so the text starts on its own line.
    if (verbose_ && !text.empty()) {
        EndBar();
        out_ << ConsoleText(text) << '\n';
    }
}

void ConsoleDialog::Show(ControlId id, bool visible) {
    HeadlessDialog::Show(id, visible);
    if (!visible && At(id).placement.kind == ControlKind::kProgressBar) {
        EndBar();
    }
}

void ConsoleDialog::SetProgress(ControlId id, int position) {
    HeadlessDialog::SetProgress(id, position);
    const Control& c = At(id);
    if (progressBar && c.visible) {
        DrawBar(c);
    }
}

void ConsoleDialog::DrawBar(const Control& bar) {
    int span = bar.high - bar.low;
    // Position within low..high as a percentage clamped to 0..100; an empty or reversed range
    // gives 0. For example, low 0, high 200 and position 50 give 25 %, which fills 7 of the 30
    // columns. An unchanged percentage is not redrawn, and the leading CR overwrites the same
    // line.
    int percent = span > 0 ? (bar.position - bar.low) * 100 / span : 0;
    percent = std::max(0, std::min(100, percent));
    if (barShown_ && percent == barPercent_) {
        return;
    }
    barShown_ = true;
    barPercent_ = percent;
    int filled = percent * kBarWidth / 100;
    out_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kBarWidth - filled), '-') << "] " << percent
         << "% " << std::flush;
}

void ConsoleDialog::EndBar() {
    if (barShown_) {
        out_ << '\n';
        barShown_ = false;
        // Reset to -1 so the next bar is drawn even at the percentage last shown.
        barPercent_ = -1;
    }
}

int32_t ConsoleDialog::ShowMessage(std::string_view text, std::string_view caption,
                                   uint32_t flags) {
    return TypedBox(BoxKind::kMessage, text, caption, flags);
}

int32_t ConsoleDialog::TypedBox(BoxKind kind, std::string_view text, std::string_view caption,
                                uint32_t flags) {
    EndBar();
    // Every box is printed, including those boxAnswer answers.
    out_ << caption << ": " << ConsoleText(text) << '\n';
    if (boxAnswer) {
        if (int32_t answer = boxAnswer(kind, text, caption, flags); answer != 0) {
            return answer;
        }
    }
    uint32_t type = flags & MB_TYPEMASK;
    // Only the second default button changes the answer. MB_YESNO with MB_DEFBUTTON2 gives IDNO,
    // while a first or third default takes the first button, e.g. MB_YESNOCANCEL with
    // MB_DEFBUTTON3 gives IDYES.
    bool second = (flags & MB_DEFMASK) == MB_DEFBUTTON2;
    switch (type) {
        case MB_OKCANCEL: return second ? IDCANCEL : IDOK;
        case MB_YESNO:
        case MB_YESNOCANCEL: return second ? IDNO : IDYES;
        case MB_RETRYCANCEL: return second ? IDCANCEL : IDRETRY;
        case MB_ABORTRETRYIGNORE: return second ? IDRETRY : IDABORT;
        default: return IDOK;
    }
}

int32_t ConsoleDialog::PopupMenu(std::span<const MenuItem>) {
    // With no answers left the menu returns 0; the items offered are not consulted.
    if (menuAnswers.empty()) {
        return 0;
    }
    int32_t answer = menuAnswers.front();
    menuAnswers.pop_front();
    return answer;
}

bool ConsoleDialog::OpenFile(const FileOpenRequest& request, std::filesystem::path& chosen) {
    if (fileAnswers.empty()) {
        return false;
    }
    std::filesystem::path answer = fileAnswers.front();
    fileAnswers.pop_front();
    // The answer is used up even when refused, so the next OpenFile takes the following one.
    if (request.mustExist && !FileExists(answer)) {
        EndBar();
        out_ << "No such file: " << Utf8FromPath(answer) << '\n';
        return false;
    }
    // A pipe or device would be read for ever; file sources are regular files.
    std::error_code ec;
    // When the type cannot be queried, ec takes the error and the result is false, so the file is
    // refused.
    if (request.mustExist && !std::filesystem::is_regular_file(answer, ec)) {
        EndBar();
        out_ << "Not a regular file: " << Utf8FromPath(answer) << '\n';
        return false;
    }
    chosen = answer;
    return true;
}

Status ConsoleDialog::OpenFolder(const std::filesystem::path& folder) {
    EndBar();
    out_ << Utf8FromPath(folder) << '\n';
    return err::kOk;
}

bool ConsoleDialog::AskPassphrase(const PassphrasePrompt&, SecretText& entry,
                                  SecretText& confirmation) {
    if (!passphraseGiven_) {
        return false;
    }
    // Cleared first so the answer is given once. The moved-from texts are then cleared explicitly.
    passphraseGiven_ = false;
    entry = std::move(passphraseEntry_);
    confirmation = std::move(passphraseConfirmation_);
    passphraseEntry_.Clear();
    passphraseConfirmation_.Clear();
    return true;
}

void ConsoleDialog::Pump() {
    // Counted on every call, before the background check and the command's hook run.
    ++pumps_;
    BackgroundCheck();
    if (onPump) {
        onPump();
    }
}

}  // namespace keymill::cli
