#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/WaveBufferQueue.h"

namespace keymill {
namespace {

TEST(WaveBufferQueue, HeaderFlagRules) {
    uint8_t memory[8] = {};
    struct Case {
        uint8_t* data;
        uint32_t length;
        uint32_t flags;
        bool canPrepare;  // with 2-byte frames
        bool queued;
        bool canQueue;
    };
    const Case cases[] = {
        {memory, 8, 0, true, false, false},
        {memory, 2, kWaveHeaderPrepared, true, false, true},
        {memory, 1, kWaveHeaderPrepared, false, false, true},  // no room for one frame
        {nullptr, 8, kWaveHeaderPrepared | kWaveHeaderDone, false, false, true},
        {memory, 8, kWaveHeaderPrepared | kWaveHeaderInQueue, true, true, false},
        {memory, 8, kWaveHeaderInQueue, true, true, false},
    };
    for (const Case& c : cases) {
        WaveHeader h{c.data, c.length, 0, c.flags};
        SCOPED_TRACE(testing::Message() << "length " << c.length << " flags " << c.flags);
        EXPECT_EQ(WaveBufferQueue::CanPrepare(h, 2), c.canPrepare);
        EXPECT_EQ(WaveBufferQueue::IsQueued(h), c.queued);
        EXPECT_EQ(WaveBufferQueue::CanQueue(h), c.canQueue);
    }

    WaveHeader h{memory, 8, 0, kWaveHeaderDone | 0x100};
    WaveBufferQueue::MarkPrepared(h);
    EXPECT_EQ(h.flags, kWaveHeaderPrepared | 0x100u);  // done cleared, others kept
    WaveBufferQueue::MarkUnprepared(h);
    EXPECT_EQ(h.flags, 0x100u);
}

TEST(WaveBufferQueue, BuffersLeaveOldestFirstMarkedDone) {
    std::array<uint8_t, 4> memory{};
    WaveHeader first{memory.data(), 4, 3, kWaveHeaderPrepared | kWaveHeaderDone};
    WaveHeader second{memory.data(), 4, 1, kWaveHeaderPrepared};
    WaveBufferQueue queue;
    EXPECT_TRUE(queue.Empty());
    for (WaveHeader* h : {&first, &second}) {
        ASSERT_EQ(queue.MakeRoom(), err::kOk);
        queue.Push(*h);
        EXPECT_EQ(h->bytesRecorded, 0u);
        EXPECT_EQ(h->flags, kWaveHeaderPrepared | kWaveHeaderInQueue);
    }
    EXPECT_EQ(&queue.Front(), &first);

    EXPECT_EQ(&queue.CompleteFront(), &first);
    EXPECT_EQ(first.flags, kWaveHeaderPrepared | kWaveHeaderDone);
    EXPECT_EQ(&queue.Front(), &second);
    EXPECT_EQ(second.flags, kWaveHeaderPrepared | kWaveHeaderInQueue);
    EXPECT_EQ(&queue.CompleteFront(), &second);
    EXPECT_TRUE(queue.Empty());
}

// More buffers than a vector can count is out of memory, not an exception
// out of the capture loop. (An allocation that merely fails takes the same
// path; it is not tried here, as the address sanitizer stops the test on it.)
TEST(WaveBufferQueue, ImpossibleReserveIsOutOfMemory) {
    WaveBufferQueue queue;
    const std::size_t most = std::vector<WaveHeader*>().max_size();
    EXPECT_EQ(queue.Reserve(most + 1), err::kOutOfMemory);
    EXPECT_EQ(queue.Reserve(8), err::kOk);
}

}  // namespace
}  // namespace keymill
