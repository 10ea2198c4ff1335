#pragma once
// Runs a QtDialog modally and plays the user's part from inside its event
// loop, the way a person would: the script starts once the window is shown.

#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

#include "platform/qt/QtDialog.h"

namespace keymill::test {

struct RecordingEvents : DialogEvents {
    std::function<void()> init;
    std::function<void(int32_t)> timer;
    std::function<void(ControlId, Notification)> command;
    std::vector<std::pair<ControlId, Notification>> commands;
    std::vector<int32_t> timers;
    int closeRequests = 0;

    void OnInit() override {
        if (init) {
            init();
        }
    }
    void OnCommand(ControlId id, Notification what) override {
        commands.emplace_back(id, what);
        if (command) {
            command(id, what);
        }
    }
    void OnTimer(int32_t timerId) override {
        timers.push_back(timerId);
        if (timer) {
            timer(timerId);
        }
    }
    void OnCloseRequest() override { ++closeRequests; }
};

// The script runs once the modal loop has started; it ends the dialog itself
// (a script that returns without ending it leaves the loop running).
inline int32_t RunScript(qt::QtDialog& dialog, RecordingEvents& events,
                         const std::function<void()>& script) {
    const std::function<void()> previous = events.init;
    events.init = [&] {
        if (previous) {
            previous();
        }
        QTimer::singleShot(0, script);
    };
    const int32_t result = dialog.RunModal(events);
    events.init = previous;
    return result;
}

}  // namespace keymill::test
