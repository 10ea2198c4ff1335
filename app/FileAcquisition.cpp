#include "app/FileAcquisition.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "keymaterial/ProgressDisplay.h"
#include "keymaterial/WorkerThread.h"

namespace keymill {

// What the scrawler shows while it runs on its worker thread. The percent is
// only stored; the dialog thread puts it on the page, because the dialog must
// never be touched from another thread. The pauses after each stage end early
// once the user has closed the window.
class FileAcquisition::StageProgress final : public ProgressDisplay {
public:
    void ShowPercent(int32_t percent) override {
        percent_.store(percent, std::memory_order_release);
    }
    void Pause(std::chrono::milliseconds duration) override {
        const auto until = std::chrono::steady_clock::now() + duration;
        while (!cancel_.load(std::memory_order_acquire)) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) {
                break;
            }
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                until - now, std::chrono::milliseconds(5)));
        }
    }
    [[nodiscard]] int32_t Percent() const { return percent_.load(std::memory_order_acquire); }
    void Reset() {
        percent_.store(0, std::memory_order_release);
        cancel_.store(false, std::memory_order_release);
    }
    void Cancel() { cancel_.store(true, std::memory_order_release); }

private:
    std::atomic<int32_t> percent_{0};
    std::atomic<bool> cancel_{false};
};

namespace {

// The scrawler's stages on a worker thread, so the dialog stays responsive.
class ScrawlerTask final : public WorkerThread {
public:
    explicit ScrawlerTask(cPADscrawler& scrawler) : scrawler_(scrawler) {}
    ~ScrawlerTask() override { Join(); }
    [[nodiscard]] Status Result() const { return result_.load(std::memory_order_acquire); }

  protected:
    void Main() override { result_.store(scrawler_.Process(), std::memory_order_release); }

private:
    cPADscrawler& scrawler_;
    std::atomic<Status> result_{err::kOk};
};

}  // namespace

FileAcquisition::FileAcquisition(Program& program, Dialog& dialog)
    : program_(program), dialog_(dialog), progress_(std::make_unique<StageProgress>()) {}

FileAcquisition::~FileAcquisition() {
    // The scrawler outlives this object; it must not keep the display's address.
    if (program_.scrawler) {
        program_.scrawler->DetachDisplay();
    }
}

AcquisitionResult FileAcquisition::Begin(std::span<uint8_t> pad) {
    stopRequested_ = false;
    shown_ = -1;
    progress_->Reset();
    cPADscrawler& scrawler = *program_.scrawler;
    scrawler.SetTarget(pad);
    scrawler.PadSize(static_cast<int64_t>(pad.size()));
    return {.status = scrawler.Load(file_, false, progress_.get())};
}

AcquisitionResult FileAcquisition::Run(const std::function<void()>& show) {
    ScrawlerTask task(*program_.scrawler);
    if (Status s = task.Start(); s != err::kOk) {
        return {.status = s};
    }
    while (!stopRequested_ && task.Running()) {
        show();
        std::this_thread::sleep_for(program_.timing.progressStep);
        dialog_.Pump();
    }
    // The stages cannot be interrupted; after a cancel they run to their end
    // without their pauses, and nothing of them is used.
    task.WaitWhileRunning([this] { dialog_.Pump(); });
    if (stopRequested_) {
        return {};
    }
    show();
    // A failed stage would otherwise leave the loop waiting for a cancel that
    // the disabled Cancel button cannot give.
    return {.status = task.Result()};
}

AcquisitionProgress FileAcquisition::Progress() {
    const int32_t percent = progress_->Percent();
    const bool changed = percent != shown_;
    shown_ = percent;
    return {.percent = percent, .percentChanged = changed};
}

void FileAcquisition::RequestStop() {
    stopRequested_ = true;
    progress_->Cancel();
}

AcquisitionResult FileAcquisition::Finish() {
    return {.status = program_.scrawler->Deliver(), .cancelled = stopRequested_};
}

}  // namespace keymill
