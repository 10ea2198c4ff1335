#include "app/cli/ConsoleDialog.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/File.h"

namespace keymill::cli {

namespace {

constexpr auto kBackgroundCheckInterval = std::chrono::milliseconds(250);
constexpr int kBarWidth = 30;

Status CopyInto(SecureBuffer& buffer, std::string_view text) {
    buffer.Release();
    if (Status s = buffer.Resize(text.size()); s != err::kOk) {
        return s;
    }
    if (!text.empty()) {
        std::memcpy(buffer.data(), text.data(), text.size());
    }
    return err::kOk;
}

std::string_view View(const SecureBuffer& buffer) {
    return {reinterpret_cast<const char*>(buffer.data()), buffer.size()};
}

}  // namespace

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
    if (controls_.find(control.id) == controls_.end()) {
        order_.push_back(control.id);
    }
    Control& c = controls_[control.id];
    c.kind = control.kind;
    c.groupStart = control.groupStart;
    c.text = control.text;
    c.visible = control.visible;
}

void ConsoleDialog::SetPassphraseAnswer(std::string_view entry, std::string_view confirmation) {
    passphraseGiven_ = CopyInto(passphraseEntry_, entry) == err::kOk &&
                       CopyInto(passphraseConfirmation_, confirmation) == err::kOk;
    if (!passphraseGiven_) {
        passphraseEntry_.Release();
        passphraseConfirmation_.Release();
    }
}

bool ConsoleDialog::Click(ControlId id) {
    const Control* c = Find(id);
    if (events_ == nullptr || c == nullptr || !c->visible || !c->enabled) {
        return false;
    }
    if (c->kind == ControlKind::kOptionButton) {
        SetCheck(id, true);
    }
    events_->OnCommand(id, Notification::kClicked);
    return true;
}

bool ConsoleDialog::Choose(ControlId id, int index) {
    const Control* c = Find(id);
    if (events_ == nullptr || c == nullptr || !c->visible || !c->enabled || index < 0 ||
        index >= static_cast<int>(c->items.size())) {
        return false;
    }
    controls_[id].selected = index;
    events_->OnCommand(id, Notification::kSelectionChanged);
    return true;
}

void ConsoleDialog::Close() {
    if (events_ != nullptr) {
        events_->OnCloseRequest();
    }
}

int ConsoleDialog::FindListItem(ControlId id, std::string_view text) const {
    const Control* c = Find(id);
    if (c == nullptr) {
        return -1;
    }
    for (std::size_t i = 0; i < c->items.size(); ++i) {
        if (c->items[i] == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int32_t ConsoleDialog::RunModal(DialogEvents& events) {
    events_ = &events;
    endResult_.reset();
    events.OnInit();
    for (std::size_t i = 0; i < script.size() && !endResult_; ++i) {
        if (!script[i]()) {
            break;
        }
        RunDueTimers();
    }
    RunDueTimers();
    EndBar();
    events_ = nullptr;
    return endResult_.value_or(IDCANCEL);
}

void ConsoleDialog::RunDueTimers() {
    while (!endResult_ && !timers_.empty()) {
        auto next = timers_.begin();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second < next->second) {
                next = it;
            }
        }
        // Sleep in short steps, so a second start's request is answered meanwhile.
        while (std::chrono::steady_clock::now() < next->second) {
            BackgroundCheck();
            std::this_thread::sleep_until(
                std::min(next->second, std::chrono::steady_clock::now() + kBackgroundCheckInterval));
        }
        int32_t id = next->first;
        timers_.erase(next);
        events_->OnTimer(id);
    }
}

void ConsoleDialog::BackgroundCheck() {
    if (!backgroundCheck_) {
        return;
    }
    auto now = std::chrono::steady_clock::now();
    if (now - lastBackgroundCheck_ >= kBackgroundCheckInterval) {
        lastBackgroundCheck_ = now;
        backgroundCheck_();
    }
}

void ConsoleDialog::SetText(ControlId id, std::string_view text) {
    Control& c = controls_[id];
    c.text = std::string(text);
    if (verbose_ && !text.empty()) {
        EndBar();
        out_ << ConsoleText(text) << '\n';
    }
}

std::string ConsoleDialog::GetText(ControlId id) const {
    const Control* c = Find(id);
    return c == nullptr ? std::string() : c->text;
}

void ConsoleDialog::Show(ControlId id, bool visible) {
    Control& c = controls_[id];
    c.visible = visible;
    if (!visible && c.kind == ControlKind::kProgressBar) {
        EndBar();
    }
}

bool ConsoleDialog::IsVisible(ControlId id) const {
    const Control* c = Find(id);
    return c != nullptr && c->visible;
}

bool ConsoleDialog::IsEnabled(ControlId id) const {
    const Control* c = Find(id);
    return c != nullptr && c->enabled;
}

void ConsoleDialog::SetCheck(ControlId id, bool checked) {
    if (checked && Find(id) != nullptr && Find(id)->kind == ControlKind::kOptionButton) {
        // The group is the run of option buttons, in creation order, that
        // starts at a groupStart; checking one clears the others in it.
        std::vector<ControlId> group;
        bool inGroup = false;
        for (ControlId other : order_) {
            const Control& o = controls_[other];
            if (o.kind != ControlKind::kOptionButton) {
                continue;
            }
            if (o.groupStart) {
                if (inGroup) {
                    break;
                }
                group.clear();
            }
            group.push_back(other);
            inGroup = inGroup || other == id;
        }
        for (ControlId other : group) {
            controls_[other].checked = false;
        }
    }
    controls_[id].checked = checked;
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

void ConsoleDialog::SetProgressRange(ControlId id, int low, int high) {
    Control& c = controls_[id];
    c.low = low;
    c.high = high;
}

void ConsoleDialog::SetProgress(ControlId id, int position) {
    Control& c = controls_[id];
    c.position = position;
    if (progressBar && c.visible) {
        DrawBar(c);
    }
}

void ConsoleDialog::DrawBar(const Control& bar) {
    int span = bar.high - bar.low;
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
        barPercent_ = -1;
    }
}

int32_t ConsoleDialog::MessageBox(std::string_view text, std::string_view caption, uint32_t flags) {
    EndBar();
    out_ << caption << ": " << ConsoleText(text) << '\n';
    if (boxAnswer) {
        if (int32_t answer = boxAnswer(text, caption, flags); answer != 0) {
            return answer;
        }
    }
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

int32_t ConsoleDialog::PopupMenu(std::span<const MenuItem>) {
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
    if (request.mustExist && !FileExists(answer)) {
        EndBar();
        out_ << "No such file: " << answer.string() << '\n';
        return false;
    }
    // A pipe or device would be read for ever; file sources are regular files.
    std::error_code ec;
    if (request.mustExist && !std::filesystem::is_regular_file(answer, ec)) {
        EndBar();
        out_ << "Not a regular file: " << answer.string() << '\n';
        return false;
    }
    chosen = answer;
    return true;
}

Status ConsoleDialog::OpenFolder(const std::filesystem::path& folder) {
    EndBar();
    out_ << folder.string() << '\n';
    return err::kOk;
}

bool ConsoleDialog::AskPassphrase(const PassphrasePrompt&, std::string& entry,
                                  std::string& confirmation) {
    if (!passphraseGiven_) {
        return false;
    }
    passphraseGiven_ = false;
    entry.assign(View(passphraseEntry_));
    confirmation.assign(View(passphraseConfirmation_));
    passphraseEntry_.Release();
    passphraseConfirmation_.Release();
    return true;
}

void ConsoleDialog::SetTimer(int32_t timerId, std::chrono::milliseconds delay) {
    timers_[timerId] = std::chrono::steady_clock::now() + delay;
}

void ConsoleDialog::Pump() {
    ++pumps_;
    BackgroundCheck();
    if (onPump) {
        onPump();
    }
}

}  // namespace keymill::cli
