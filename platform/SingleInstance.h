#pragma once
// One running wizard per user: the first instance holds a lock named after the
// instance name; a later one asks it to bring its window to the front and ends.

#include <string>

#include "platform/NativeHandle.h"

namespace keymill {

class SingleInstance {
public:
    SingleInstance() = default;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance() { Release(); }

    // True when this process is now the only instance for `name`, and also when
    // no lock can be made at all (then nothing is guarded); false only when
    // another instance holds the lock. The holder's `record` (who it is) is
    // kept with the lock for later starts to read.
    [[nodiscard]] bool Acquire(const std::string& name, const std::string& record = {});
    // The record the holder of the lock for `name` left; empty when none.
    [[nodiscard]] static std::string HolderRecord(const std::string& name);
    // Second instance: asks the first one to show itself; true when it was reached.
    bool AskFirstToShow(const std::string& name);
    // First instance: true once for every request a later instance sent since the last call.
    [[nodiscard]] bool ShowRequested();
    void Release();

private:
  NativeHandle lock_ = kNoNativeHandle;
  NativeHandle listener_ = kNoNativeHandle;
  // Where a system keeps the holder's record apart from the lock (Windows;
  // POSIX writes it into the lock file).
  [[maybe_unused]] NativeHandle record_ = kNoNativeHandle;
};

}  // namespace keymill
