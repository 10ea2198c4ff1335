#pragma once
// The buffers a capture device holds, oldest first, and the header flag rules
// of SoundCapture.h that every capture backend follows the same way. Only
// platform/ uses this, and the tests' capture double so that it keeps them too.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/SoundCapture.h"
#include "platform/Status.h"

namespace keymill {

class WaveBufferQueue {
  public:
    // A buffer may be prepared when it can take at least one frame.
    [[nodiscard]] static bool CanPrepare(const WaveHeader& header, uint32_t frameBytes) noexcept {
        return header.data != nullptr && header.bufferLength >= frameBytes;
    }
    static void MarkPrepared(WaveHeader& header) noexcept {
        header.flags = (header.flags | kWaveHeaderPrepared) & ~kWaveHeaderDone;
    }
    static void MarkUnprepared(WaveHeader& header) noexcept {
        header.flags &= ~kWaveHeaderPrepared;
    }
    [[nodiscard]] static bool IsQueued(const WaveHeader& header) noexcept {
        return (header.flags & kWaveHeaderInQueue) != 0;
    }
    // Only a prepared buffer that is not queued already may be queued.
    [[nodiscard]] static bool CanQueue(const WaveHeader& header) noexcept {
        return (header.flags & kWaveHeaderPrepared) != 0 && !IsQueued(header);
    }

    // Room for `buffers` in all; 7 when memory runs out.
    [[nodiscard]] Status Reserve(std::size_t buffers);
    // Room for one more buffer, so that Push cannot fail.
    [[nodiscard]] Status MakeRoom() { return Reserve(headers_.size() + 1); }
    // Appends after MakeRoom: the buffer starts empty, queued and not done.
    void Push(WaveHeader& header) noexcept;

    [[nodiscard]] bool Empty() const noexcept { return headers_.empty(); }
    [[nodiscard]] WaveHeader& Front() const noexcept { return *headers_.front(); }
    // The oldest buffer leaves the queue marked done; returns it.
    WaveHeader& CompleteFront() noexcept;

  private:
    std::vector<WaveHeader*> headers_;
};

}  // namespace keymill
