#pragma once
// The shape every background task shares: the caller sets the task's fields,
// starts it, polls Running() while keeping its window alive, then reads the
// results. Only flags cross threads; there are no locks.

#include <atomic>
#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

#include "platform/Status.h"

namespace keymill {

// Lets the dialog process pending events while a caller waits; may be empty.
using PumpFunction = std::function<void()>;

class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    virtual ~WorkerThread() { Join(); }

    // The task reports itself running until its body has returned and at least
    // this long has passed since Start, so that short tasks still show progress.
    void SetMinimumDuration(std::chrono::duration<double> d) { minimum_ = d; }

    // Starts the body on its own thread; 7 when no thread can be created.
    [[nodiscard]] Status Start() {
        Join();
        running_.store(true, std::memory_order_release);
        started_ = std::chrono::steady_clock::now();
        try {
            thread_ = std::thread([this] {
                Main();
                std::this_thread::sleep_until(
                    started_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(minimum_));
                running_.store(false, std::memory_order_release);
            });
        } catch (const std::system_error&) {
            running_.store(false, std::memory_order_release);
            return err::kOutOfMemory;
        }
        return err::kOk;
    }

    [[nodiscard]] bool Running() const { return running_.load(std::memory_order_acquire); }

    // Polls in steps of about 1 ms, pumping the caller's events, until the task has ended.
    void WaitWhileRunning(const PumpFunction& pump) {
        while (Running()) {
            if (pump) {
                pump();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Join();
    }

    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

protected:
    // The task's body. Derived classes must call Join() in their destructor,
    // before their own fields go away.
    virtual void Main() = 0;

private:
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::chrono::steady_clock::time_point started_{};
    std::chrono::duration<double> minimum_{0.0};
};

}  // namespace keymill
