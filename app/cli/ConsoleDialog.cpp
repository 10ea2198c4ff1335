#include "app/cli/ConsoleDialog.h"

#include <thread>

namespace keymill::cli {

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

const ConsoleDialog::Control* ConsoleDialog::Find(ControlId id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

void ConsoleDialog::AddControl(const ControlSpec& control) {
    Control& c = controls_[control.id];
    c.text = control.text;
    c.visible = control.visible;
}

int32_t ConsoleDialog::RunModal(DialogEvents& events) {
    endResult_.reset();
    events.OnInit();
    while (!endResult_ && !timers_.empty()) {
        auto next = timers_.begin();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second < next->second) {
                next = it;
            }
        }
        std::this_thread::sleep_until(next->second);
        int32_t id = next->first;
        timers_.erase(next);
        events.OnTimer(id);
    }
    return endResult_.value_or(IDCANCEL);
}

void ConsoleDialog::SetText(ControlId id, std::string_view text) {
    Control& c = controls_[id];
    c.text = std::string(text);
    if (verbose_ && !text.empty()) {
        out_ << ConsoleText(text) << '\n';
    }
}

std::string ConsoleDialog::GetText(ControlId id) const {
    const Control* c = Find(id);
    return c == nullptr ? std::string() : c->text;
}

bool ConsoleDialog::IsVisible(ControlId id) const {
    const Control* c = Find(id);
    return c != nullptr && c->visible;
}

bool ConsoleDialog::IsEnabled(ControlId id) const {
    const Control* c = Find(id);
    return c != nullptr && c->enabled;
}

bool ConsoleDialog::IsChecked(ControlId id) const {
    const Control* c = Find(id);
    return c != nullptr && c->checked;
}

void ConsoleDialog::ClearList(ControlId id) {
    Control& c = controls_[id];
    c.items.clear();
    c.selected = -1;
}

void ConsoleDialog::AddListItem(ControlId id, std::string_view text) {
    controls_[id].items.emplace_back(text);
}

int ConsoleDialog::ListCount(ControlId id) const {
    const Control* c = Find(id);
    return c == nullptr ? 0 : static_cast<int>(c->items.size());
}

std::string ConsoleDialog::ListItemText(ControlId id, int index) const {
    const Control* c = Find(id);
    if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) {
        return {};
    }
    return c->items[static_cast<std::size_t>(index)];
}

void ConsoleDialog::SelectListItem(ControlId id, int index) {
    Control& c = controls_[id];
    c.selected = (index >= 0 && index < static_cast<int>(c.items.size())) ? index : -1;
}

int ConsoleDialog::SelectedListItem(ControlId id) const {
    const Control* c = Find(id);
    return c == nullptr ? -1 : c->selected;
}

int32_t ConsoleDialog::MessageBox(std::string_view text, std::string_view caption, uint32_t flags) {
    out_ << caption << ": " << ConsoleText(text) << '\n';
    uint32_t type = flags & MB_TYPEMASK;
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

Status ConsoleDialog::OpenFolder(const std::filesystem::path& folder) {
    out_ << folder.string() << '\n';
    return err::kOk;
}

void ConsoleDialog::SetTimer(int32_t timerId, std::chrono::milliseconds delay) {
    timers_[timerId] = std::chrono::steady_clock::now() + delay;
}

void ConsoleDialog::Pump() {
    ++pumps_;
    if (onPump) {
        onPump();
    }
}

}  // namespace keymill::cli
