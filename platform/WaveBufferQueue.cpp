/*
 * Keeps capture buffers oldest first as pointers to headers the caller owns, and sets their queued
 * and done flags as they enter and leave. Reserve or MakeRoom must succeed before Push, so Push's
 * push_back never has to allocate.
 */
#include "platform/WaveBufferQueue.h"

#include <new>
#include <stdexcept>

namespace keymill {

Status WaveBufferQueue::Reserve(std::size_t buffers) {
    try {
        headers_.reserve(buffers);
    } catch (const std::bad_alloc&) {
        return err::kOutOfMemory;
    } catch (const std::length_error&) {
        // More than a vector can count is out of memory as well.
        return err::kOutOfMemory;
    }
    return err::kOk;
}

void WaveBufferQueue::Push(WaveHeader& header) noexcept {
    headers_.push_back(&header);
    header.bytesRecorded = 0;
    header.flags = (header.flags | kWaveHeaderInQueue) & ~kWaveHeaderDone;
}

WaveHeader& WaveBufferQueue::CompleteFront() noexcept {
    WaveHeader& header = *headers_.front();
    // The queue must not be empty here; erasing the first pointer moves the next oldest to the
    // front.
    headers_.erase(headers_.begin());
    header.flags = (header.flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
    return header;
}

}  // namespace keymill
