/*
 * Exercises an intrusive circular list, a ring buffer of variable-length records and an atomic
 * stack whose nodes carry their own links. The single-threaded tests use tiny inputs so that exact
 * positions, link orders and refusals can be checked by hand. The two threaded tests tag each item
 * with an identity and account for all of them at the end, so a lost, repeated or reordered item
 * shows up as a wrong count. Their final checks run only after the worker threads are joined.
 */
#include "Runtime/Foundation/Containers/ListElement.h"
#include "Runtime/Foundation/Jobs/AtomicContainers.h"
#include "Runtime/Foundation/Jobs/RecordRingBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Collects the elements in forward order, leaving out the root, which serves as the end marker. An
// empty list yields an empty vector because its root points to itself. Only next links are
// followed, so callers check GetPrev separately.
std::vector<ListElement*> Walk(ListElement& root)
{
    std::vector<ListElement*> out;
    for (ListElement* e = root.GetNext(); e != &root; e = e->GetNext())
        out.push_back(e);
    return out;
}

TEST(ListElement, InsertBeforeRootAppendsAndReinsertingMovesTheElement)
{
    ListElement root;
    root.InitializeAsRoot();
    ListElement a, b, c;
    EXPECT_FALSE(a.IsInList());
    // Removing an element that is in no list is allowed and reports false.
    EXPECT_FALSE(a.RemoveFromList());

    a.InsertInList(&root);
    b.InsertInList(&root);
    c.InsertInList(&root);
    EXPECT_EQ(Walk(root), (std::vector<ListElement*>{&a, &b, &c}));
    EXPECT_EQ(root.GetPrev(), &c);

    // To the front: before the root's next. The element leaves its old place first.
    c.InsertInList(root.GetNext());
    EXPECT_EQ(Walk(root), (std::vector<ListElement*>{&c, &a, &b}));
    // Before itself: nothing changes.
    a.InsertInList(&a);
    EXPECT_EQ(Walk(root), (std::vector<ListElement*>{&c, &a, &b}));

    EXPECT_TRUE(a.RemoveFromList());
    EXPECT_FALSE(a.IsInList());
    EXPECT_EQ(a.GetNext(), nullptr);
    EXPECT_EQ(Walk(root), (std::vector<ListElement*>{&c, &b}));
    EXPECT_TRUE(c.RemoveFromList());
    EXPECT_TRUE(b.RemoveFromList());
    // With the last element gone, the root is linked to itself in both directions again.
    EXPECT_EQ(root.GetNext(), &root);
    EXPECT_EQ(root.GetPrev(), &root);
}

TEST(RecordRingBuffer, SixteenByteRingTakesATwelveByteRecordOnlyWhenEmpty)
{
    RecordRingBuffer ring;
    ASSERT_TRUE(ring.Create(16));
    const char data[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    void* first = ring.Reserve(8);
    ASSERT_NE(first, nullptr);
    // 8 bytes of data plus a 4-byte header move the position from 0 to 12.
    EXPECT_EQ(ring.GetReservePosition(), 12u);
    // The second would wrap onto the unread first one.
    EXPECT_EQ(ring.Reserve(8), nullptr);
    ring.Commit(first, data, 8);

    char out[8] = {};
    std::uint32_t length = 0;
    ASSERT_TRUE(ring.Read(out, &length));
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(std::memcmp(out, data, 8), 0);
    EXPECT_FALSE(ring.Read(out));

    // Empty again: a record wrapping the end is accepted and reads back whole.
    void* second = ring.Reserve(8);
    ASSERT_NE(second, nullptr);
    // The record starts at 12 and takes 12 bytes, so the position becomes 24 - 16 = 8.
    EXPECT_EQ(ring.GetReservePosition(), 8u);
    const char other[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    ring.Commit(second, other, 8);
    ASSERT_TRUE(ring.Read(out, &length));
    EXPECT_EQ(std::memcmp(out, other, 8), 0);

    // Never fits: as large as the ring.
    EXPECT_EQ(ring.Reserve(12), nullptr);
    EXPECT_EQ(ring.Reserve(0xfffffff0u), nullptr);
}

TEST(RecordRingBuffer, RecordEndingAtTheBufferEndWrapsToZeroAndWaitsForTheReader)
{
    RecordRingBuffer ring;
    ASSERT_TRUE(ring.Create(16));
    const std::uint32_t value = 0x11223344;
    void* a = ring.Reserve(4); // bytes 0..8
    ASSERT_NE(a, nullptr);
    ring.Commit(a, &value, 4);
    // Bytes 8..16 end at the buffer end; the read position is 0, so the reserve position
    // would catch it.
    EXPECT_EQ(ring.Reserve(4), nullptr);
    std::uint32_t out = 0;
    ASSERT_TRUE(ring.Read(&out));
    EXPECT_EQ(out, value);
    void* b = ring.Reserve(4);
    ASSERT_NE(b, nullptr);
    // The read position is now 8, so 8 + 8 = 16 can wrap to 0 without meeting it.
    EXPECT_EQ(ring.GetReservePosition(), 0u);
    ring.Commit(b, &value, 4);
    EXPECT_EQ(ring.GetCommitPosition(), 0u);
    ASSERT_TRUE(ring.Read(&out));
    EXPECT_EQ(ring.GetReadPosition(), 0u);
    // Sizes that are not powers of two are refused.
    RecordRingBuffer bad;
    EXPECT_FALSE(bad.Create(24));
    // A ring whose Create failed hands out no space.
    EXPECT_EQ(bad.Reserve(4), nullptr);
}

TEST(RecordRingBuffer, ManyProducersOneConsumerLoseNothingAndKeepEachProducersOrder)
{
    RecordRingBuffer ring;
    ASSERT_TRUE(ring.Create(1024));
    constexpr int kProducers = 4;
    constexpr std::uint32_t kPerProducer = 20000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&ring, p]
            {
                for (std::uint32_t i = 0; i < kPerProducer; ++i)
                {
                    const std::uint32_t payload[2] = {std::uint32_t(p), i};
                    // Odd lengths exercise the padding.
                    const std::uint32_t length = (i & 1) ? 7 : 8;
                    void* record;
                    // Null means the ring is full for now. The producer retries until the consumer
                    // below has freed space.
                    while ((record = ring.Reserve(length)) == nullptr)
                        std::this_thread::yield();
                    ring.Commit(record, payload, length);
                }
            });
    std::vector<std::uint32_t> next(kProducers, 0);
    std::uint32_t received = 0, faults = 0;
    while (received < kProducers * kPerProducer)
    {
        // Cleared for each record, so the byte that a 7-byte record does not supply reads as zero
        // in the index.
        std::uint32_t payload[2] = {};
        std::uint32_t length = 0;
        if (!ring.Read(payload, &length))
        {
            std::this_thread::yield();
            continue;
        }
        const std::uint32_t p = payload[0];
        // 7-byte records drop the top byte of the index; indices here stay below 2^24.
        if (p >= kProducers || payload[1] != next[p] || length != ((next[p] & 1) ? 7u : 8u))
            ++faults;
        else
            ++next[p];
        ++received;
    }
    // Joining has to follow the read loop: 80000 records far exceed 1024 bytes, so producers would
    // wait forever without a reader.
    for (std::thread& t : producers)
        t.join();
    EXPECT_EQ(faults, 0u);
    EXPECT_FALSE(ring.Read(nullptr));
}

// The stack links nodes through the base class, and id tells them apart after a pop. Only
// StressNode objects are pushed in the stress test, which makes the static_cast back from
// AtomicStackNode valid.
struct StressNode : AtomicStackNode
{
    std::uint32_t id;
};

TEST(AtomicStack, EightThreadsPushAndPopAMillionNodesWithoutLossOrDuplicates)
{
    constexpr std::uint32_t kNodes = 1000000;
    constexpr int kThreads = 8;
    std::unique_ptr<StressNode[]> nodes(new StressNode[kNodes]);
    AtomicStack stack;
    for (std::uint32_t i = 0; i < kNodes; ++i)
    {
        nodes[i].id = i;
        stack.Push(&nodes[i]);
    }
    // Every thread pops a node and pushes it back many times (the tag must catch the
    // reinsertions), then keeps what it pops at the end.
    std::vector<std::vector<std::uint32_t>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 200000; ++i)
                {
                    // Holding two nodes and pushing the first back first swaps them: a above b
                    // becomes b above a. The same node thus returns to the top with a different
                    // successor.
                    AtomicStackNode* a = stack.Pop();
                    AtomicStackNode* b = stack.Pop();
                    if (a != nullptr)
                        stack.Push(a);
                    if (b != nullptr)
                        stack.Push(b);
                }
                // A thread may see an empty stack while others still hold nodes. Nothing is
                // stranded, since each thread drains after its own last push.
                while (AtomicStackNode* n = stack.Pop())
                    kept[t].push_back(static_cast<StressNode*>(n)->id);
            });
    for (std::thread& t : threads)
        t.join();
    std::vector<std::uint8_t> seen(kNodes, 0);
    std::uint32_t total = 0, duplicates = 0;
    for (const auto& list : kept)
        for (std::uint32_t id : list)
        {
            // Adds 1 only when the id was seen before. No duplicates together with a total of
            // kNodes proves that every id came back exactly once.
            duplicates += seen[id];
            seen[id] = 1;
            ++total;
        }
    EXPECT_EQ(duplicates, 0u);
    EXPECT_EQ(total, kNodes);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(AtomicStack, PushAllAndPopAllMoveWholeChains)
{
    StressNode n[3];
    // The caller links the chain from first to last before handing over both ends.
    n[0]._next = &n[1];
    n[1]._next = &n[2];
    AtomicStack stack;
    StressNode lone;
    stack.Push(&lone);
    stack.PushAll(&n[0], &n[2]);
    EXPECT_EQ(stack.Pop(), &n[0]);
    AtomicStackNode* chain = stack.PopAll();
    EXPECT_TRUE(stack.IsEmpty());
    ASSERT_EQ(chain, &n[1]);
    EXPECT_EQ(chain->Next(), &n[2]);
    // PushAll joined the end of the chain to the previous top, so lone follows n[2].
    EXPECT_EQ(chain->Next()->Next(), &lone);
    EXPECT_EQ(stack.PopAll(), nullptr);
}
} // namespace
