#pragma once
// A named pipe where a file is expected. Reading one blocks until a writer
// appears, so a test of code that must refuse it could hang for ever if the
// code regressed; this object therefore keeps offering a writer (which closes
// at once) after a grace period, so a regressed reader sees an empty file and
// the test fails instead of hanging.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace keymill::test {

class FifoFile {
  public:
    explicit FifoFile(std::filesystem::path path) : path_(std::move(path)) {
        ok_ = ::mkfifo(path_.c_str(), 0600) == 0;
        releaser_ = std::thread([this] {
            const auto start = std::chrono::steady_clock::now();
            while (!stop_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
                    continue;
                }
                int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        });
    }
    ~FifoFile() {
        stop_.store(true);
        releaser_.join();
    }
    FifoFile(const FifoFile&) = delete;
    FifoFile& operator=(const FifoFile&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread releaser_;
};

}  // namespace keymill::test
