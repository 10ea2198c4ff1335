/*
 * Reads go through At, which never inserts, and writes go through Get, which creates the map entry
 * on first use. order_ keeps the order in which controls were added, and option groups are worked
 * out from it. Click and Choose reach the owner only through events_, so before RunModal sets it
 * they report false and change nothing.
 */
#include "app/HeadlessDialog.h"

namespace keymill {

const HeadlessDialog::Control& HeadlessDialog::At(ControlId id) const {
    // A single shared blank stands for every unknown id, so a const lookup can hand back a
    // reference without adding an entry to controls.
    static const Control kMissing = [] {
        Control c;
        c.visible = false;
        c.enabled = false;
        return c;
    }();
    auto it = controls.find(id);
    return it == controls.end() ? kMissing : it->second;
}

void HeadlessDialog::AddControl(const ControlSpec& control) {
    Control& c = Get(control.id);
    // A placement id of 0 marks an entry not yet added through here. Adding the same id again
    // keeps its first place in order_, and any enabled, checked or list state set earlier through
    // Get survives the new placement.
    if (c.placement.id == 0) {
        order_.push_back(control.id);
    }
    c.placement = control;
    c.text = control.text;
    c.visible = control.visible;
}

void HeadlessDialog::MoveControl(ControlId id, int x, int y) {
    Control& c = Get(id);
    c.placement.x = x;
    c.placement.y = y;
}

int HeadlessDialog::FindListItem(ControlId id, std::string_view text) const {
    const std::vector<std::string>& items = At(id).items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool HeadlessDialog::Click(ControlId id) {
    const Control& c = At(id);
    if (events_ == nullptr || !c.visible || !c.enabled) {
        return false;
    }
    // The option is checked before the owner hears the click, so its handler already reads the
    // updated group.
    if (c.placement.kind == ControlKind::kOptionButton) {
        SetCheck(id, true);
    }
    events_->OnCommand(id, Notification::kClicked);
    return true;
}

bool HeadlessDialog::Choose(ControlId id, int index) {
    const Control& c = At(id);
    if (events_ == nullptr || !c.visible || !c.enabled || index < 0 ||
        index >= static_cast<int>(c.items.size())) {
        return false;
    }
    Get(id).selected = index;
    events_->OnCommand(id, Notification::kSelectionChanged);
    return true;
}

void HeadlessDialog::Close() {
    if (events_ != nullptr) {
        events_->OnCloseRequest();
    }
}

void HeadlessDialog::SetCheck(ControlId id, bool checked) {
    if (checked && At(id).placement.kind == ControlKind::kOptionButton) {
        // The group is the run of option buttons, in creation order, that
        // starts at a groupStart; checking one clears the others in it.
        std::vector<ControlId> group;
        bool inGroup = false;
        for (ControlId other : order_) {
            const Control& o = At(other);
            if (o.placement.kind != ControlKind::kOptionButton) {
                continue;
            }
            // Example: with order A (groupStart), B, C (groupStart), checking B collects A and B,
            // stops at C, and clears both before B is set. An id that was only addressed is in no
            // group, so nothing else is cleared.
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
    Get(id).checked = checked;
}

void HeadlessDialog::ClearList(ControlId id) {
    Control& c = Get(id);
    c.items.clear();
    c.selected = -1;
}

std::string HeadlessDialog::ListItemText(ControlId id, int index) const {
    const Control& c = At(id);
    if (index < 0 || index >= static_cast<int>(c.items.size())) {
        return {};
    }
    return c.items[static_cast<std::size_t>(index)];
}

void HeadlessDialog::SelectListItem(ControlId id, int index) {
    Control& c = Get(id);
    // Unlike Choose, an out-of-range index quietly clears the selection and the owner is not
    // notified.
    c.selected = index >= 0 && index < static_cast<int>(c.items.size()) ? index : -1;
}

void HeadlessDialog::SetProgressRange(ControlId id, int low, int high) {
    Control& c = Get(id);
    c.low = low;
    c.high = high;
}

void HeadlessDialog::SetTimer(int32_t timerId, std::chrono::milliseconds delay) {
    // Re-arming replaces the due time. timerDelays keeps the last delay even after KillTimer,
    // which only removes the entry from timers_.
    timers_[timerId] = std::chrono::steady_clock::now() + delay;
    timerDelays[timerId] = delay;
}

}  // namespace keymill
