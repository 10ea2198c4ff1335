/*
 * Stands in for a real dialog by running a scripted modal session and answering every box, menu,
 * file dialog and passphrase prompt from the test's queues while recording each request. RunModal
 * calls OnInit, then runs the script steps in order, firing armed timers after each step. events_
 * is set only during RunModal, so FireTimers does nothing outside a run. Pump counts its calls and
 * runs the one-shot action keyed by that count.
 */
#include "tests/support/ScriptedDialog.h"

#include <stdexcept>

namespace keymill::test {

int32_t ScriptedDialog::RunModal(DialogEvents& events) {
    events_ = &events;
    endResult.reset();
    events.OnInit();
    // The loop stops once endResult holds a value, so steps after the one that ends the dialog
    // never run.
    for (std::size_t i = 0; i < script.size() && !endResult; ++i) {
        script[i]();
        // Keeps firing rounds until a round fires none, since OnTimer may arm new timers for the
        // next round.
        while (!endResult && FireTimers() > 0) {
        }
    }
    events_ = nullptr;
    // -1 means the script ran out without ending the dialog.
    return endResult.value_or(-1);
}

int ScriptedDialog::FireTimers() {
    if (events_ == nullptr) {
        return 0;
    }
    // Ids are copied and the map cleared before any OnTimer call, so a handler can arm timers
    // without disturbing this iteration.
    std::vector<int32_t> due;
    for (const auto& [id, armed] : timers_) {
        due.push_back(id);
    }
    timers_.clear();
    for (int32_t id : due) {
        events_->OnTimer(id);
    }
    return static_cast<int>(due.size());
}

int32_t ScriptedDialog::ShowMessage(std::string_view text, std::string_view caption,
                                    uint32_t flags) {
    return TypedBox(BoxKind::kMessage, text, caption, flags);
}

int32_t ScriptedDialog::TypedBox(BoxKind kind, std::string_view text, std::string_view caption,
                                 uint32_t flags) {
    int32_t answer = IDOK;
    // Default answer is IDOK, or IDYES for Yes/No and Yes/No/Cancel boxes; a queued answer
    // overrides it whatever the box type.
    uint32_t type = flags & MB_TYPEMASK;
    if (type == MB_YESNO || type == MB_YESNOCANCEL) {
        answer = IDYES;
    }
    if (!boxAnswers.empty()) {
        answer = boxAnswers.front();
        boxAnswers.pop_front();
    }
    boxes.push_back({std::string(text), std::string(caption), flags, answer, kind});
    return answer;
}

int32_t ScriptedDialog::PopupMenu(std::span<const MenuItem> items) {
    menus.emplace_back(items.begin(), items.end());
    if (menuAnswers.empty()) {
        return 0;
    }
    int32_t answer = menuAnswers.front();
    menuAnswers.pop_front();
    return answer;
}

bool ScriptedDialog::OpenFile(const FileOpenRequest& request, std::filesystem::path& chosen) {
    fileRequests.push_back(request);
    // A nullopt at the front cancels and is consumed; an empty queue cancels without consuming
    // anything.
    if (fileAnswers.empty() || !fileAnswers.front()) {
        if (!fileAnswers.empty()) {
            fileAnswers.pop_front();
        }
        return false;
    }
    chosen = *fileAnswers.front();
    fileAnswers.pop_front();
    return true;
}

Status ScriptedDialog::OpenFolder(const std::filesystem::path& folder) {
    openedFolders.push_back(folder);
    return err::kOk;
}

bool ScriptedDialog::AskPassphrase(const PassphrasePrompt& prompt, SecretText& entry,
                                   SecretText& confirmation) {
    passphrasePrompts.push_back(prompt);
    if (passphraseAnswers.empty()) {
        return false;
    }
    auto answer = passphraseAnswers.front();
    passphraseAnswers.pop_front();
    // nullopt cancels; otherwise success needs both assignments to succeed.
    if (!answer) {
        return false;
    }
    return entry.Assign(answer->first) == err::kOk &&
           confirmation.Assign(answer->second) == err::kOk;
}

void ScriptedDialog::Pump() {
    ++pumps;
    if (auto it = atPump.find(pumps); it != atPump.end()) {
        // The action is copied and its entry erased before the call, so each runs once and may
        // itself add entries to atPump.
        auto action = it->second;
        atPump.erase(it);
        action();
    }
    if (onEveryPump) {
        onEveryPump();
    }
}

}  // namespace keymill::test
