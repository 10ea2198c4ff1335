#include "tests/support/ScriptedDialog.h"

#include <stdexcept>

namespace keymill::test {

ScriptedDialog::Control& ScriptedDialog::Get(ControlId id) {
    // Controls that were never added still keep state, so the logic under test
    // can address its own identifiers before a layout exists.
    return controls[id];
}

const ScriptedDialog::Control& ScriptedDialog::At(ControlId id) const {
    auto it = controls.find(id);
    return it == controls.end() ? missing_ : it->second;
}

void ScriptedDialog::AddControl(const ControlSpec& control) {
    Control& c = Get(control.id);
    if (c.placement.id == 0) {
        order_.push_back(control.id);
    }
    c.placement = control;
    c.text = control.text;
    c.visible = control.visible;
}

void ScriptedDialog::MoveControl(ControlId id, int x, int y) {
    Control& c = Get(id);
    c.placement.x = x;
    c.placement.y = y;
}

int32_t ScriptedDialog::RunModal(DialogEvents& events) {
    events_ = &events;
    endResult.reset();
    events.OnInit();
    for (std::size_t i = 0; i < script.size() && !endResult; ++i) {
        script[i]();
        while (!endResult && FireTimers() > 0) {
        }
    }
    events_ = nullptr;
    return endResult.value_or(-1);
}

void ScriptedDialog::Click(ControlId id) {
    const Control& c = At(id);
    if (events_ == nullptr || !c.visible || !c.enabled) {
        return;
    }
    if (c.placement.kind == ControlKind::kOptionButton) {
        SetCheck(id, true);
    }
    events_->OnCommand(id, Notification::kClicked);
}

void ScriptedDialog::Choose(ControlId id, int index) {
    if (events_ == nullptr) {
        return;
    }
    Get(id).selected = index;
    events_->OnCommand(id, Notification::kSelectionChanged);
}

void ScriptedDialog::Close() {
    if (events_ != nullptr) {
        events_->OnCloseRequest();
    }
}

int ScriptedDialog::FireTimers() {
    if (events_ == nullptr) {
        return 0;
    }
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

void ScriptedDialog::SetCheck(ControlId id, bool checked) {
    Control& c = Get(id);
    if (checked && c.placement.kind == ControlKind::kOptionButton) {
        // The group is the run of option buttons, in creation order, that
        // starts at a groupStart; checking one clears the others in it.
        std::vector<ControlId> group;
        bool inGroup = false;
        for (ControlId other : order_) {
            const Control& o = At(other);
            if (o.placement.kind != ControlKind::kOptionButton) {
                continue;
            }
            if (o.placement.groupStart) {
                if (inGroup) {
                    break;
                }
                group.clear();
            }
            group.push_back(other);
            if (other == id) {
                inGroup = true;
            }
        }
        if (inGroup) {
            for (ControlId other : group) {
                Get(other).checked = false;
            }
        }
    }
    c.checked = checked;
}

void ScriptedDialog::ClearList(ControlId id) {
    Control& c = Get(id);
    c.items.clear();
    c.selected = -1;
}

std::string ScriptedDialog::ListItemText(ControlId id, int index) const {
    const Control& c = At(id);
    if (index < 0 || index >= static_cast<int>(c.items.size())) {
        return {};
    }
    return c.items[static_cast<std::size_t>(index)];
}

void ScriptedDialog::SetProgressRange(ControlId id, int low, int high) {
    Control& c = Get(id);
    c.low = low;
    c.high = high;
}

int32_t ScriptedDialog::MessageBox(std::string_view text, std::string_view caption,
                                   uint32_t flags) {
    return TypedBox(BoxKind::kMessage, text, caption, flags);
}

int32_t ScriptedDialog::TypedBox(BoxKind kind, std::string_view text, std::string_view caption,
                                 uint32_t flags) {
    int32_t answer = IDOK;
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
    if (!answer) {
        return false;
    }
    return entry.Assign(answer->first) == err::kOk &&
           confirmation.Assign(answer->second) == err::kOk;
}

void ScriptedDialog::Pump() {
    ++pumps;
    if (auto it = atPump.find(pumps); it != atPump.end()) {
        auto action = it->second;
        atPump.erase(it);
        action();
    }
    if (onEveryPump) {
        onEveryPump();
    }
}

}  // namespace keymill::test
