#pragma once
// A dialog without a display: it keeps the state of every control, records
// every message box, answers boxes, menus and file dialogs from queues, and
// runs a script of user actions — so the wizard's whole behaviour can be
// tested fast and headless.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/HeadlessDialog.h"

namespace keymill::test {

class ScriptedDialog : public HeadlessDialog {
public:
    struct Box {
        std::string text;
        std::string caption;
        uint32_t flags = 0;
        int32_t answer = 0;
        BoxKind kind = BoxKind::kMessage;
    };

    // --- what the test prepares --------------------------------------------

    // Answers for message boxes, in order; when empty a box gets IDOK, or IDYES for
    // Yes/No boxes.
    std::deque<int32_t> boxAnswers;
    // Answers for popup menus (the chosen command; 0 dismisses); when empty: 0.
    std::deque<int32_t> menuAnswers;
    // Answers for file-open dialogs; nullopt cancels; when empty: cancel.
    std::deque<std::optional<std::filesystem::path>> fileAnswers;
    // Answers for passphrase prompts: entry and confirmation; nullopt cancels;
    // when empty: cancel.
    std::deque<std::optional<std::pair<std::string, std::string>>> passphraseAnswers;
    // The user's actions, run one after the other by RunModal. After each step the
    // armed timers fire, as an event loop would let them.
    std::vector<std::function<void()>> script;
    // Called on the given pump count (1-based) — e.g. a Cancel press while a
    // transfer runs.
    std::map<long, std::function<void()>> atPump;
    // Called on every pump.
    std::function<void()> onEveryPump;

    // --- what the test reads -----------------------------------------------

    std::vector<Box> boxes;
    std::vector<std::vector<MenuItem>> menus;
    std::vector<FileOpenRequest> fileRequests;
    std::vector<std::filesystem::path> openedFolders;
    std::vector<PassphrasePrompt> passphrasePrompts;
    // Every quality report window asked for, in order.
    std::vector<QualityReportView> qualityReports;
    int broughtToFront = 0;
    long pumps = 0;

    // --- actions a script uses -------------------------------------------

    // Fires every armed timer once; returns how many fired.
    int FireTimers();

    // --- Dialog -------------------------------------------------------------

    int32_t RunModal(DialogEvents& events) override;
    [[nodiscard]] int32_t ShowMessage(std::string_view text, std::string_view caption,
                                      uint32_t flags) override;
    [[nodiscard]] int32_t TypedBox(BoxKind kind, std::string_view text, std::string_view caption,
                                   uint32_t flags) override;
    [[nodiscard]] int32_t PopupMenu(std::span<const MenuItem> items) override;
    [[nodiscard]] bool OpenFile(const FileOpenRequest& request,
                                std::filesystem::path& chosen) override;
    [[nodiscard]] Status OpenFolder(const std::filesystem::path& folder) override;
    [[nodiscard]] bool AskPassphrase(const PassphrasePrompt& prompt, SecretText& entry,
                                     SecretText& confirmation) override;
    void BringToFront() override { ++broughtToFront; }
    void ShowQualityReport(const QualityReportView& report) override {
        qualityReports.push_back(report);
    }
    void Pump() override;
};

}  // namespace keymill::test
