// The buffer pool and the data buffers over a table of recording fakes: which buffer a
// request gets, how long a drawn buffer is held back, when idle buffers are deleted, and
// what reaches GL when index and vertex buffers are filled.

#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESBufferPool.h"
#include "Runtime/GfxDevice/GLES/GLESDataBuffer.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
// One line of text per recorded GL call, in order. Binding is not recorded, so the expected lists
// below do not depend on how often or when a target is bound.
std::vector<std::string> gCalls;
// Starts at 1 because GL reserves buffer name 0 for "no buffer". SetUp puts it back to 1, which
// lets a test expect literal names such as "GenBuffers 1".
GLuint gNextName = 1;
// The contents the fake driver keeps per buffer name.
std::map<GLuint, std::vector<uint8_t>> gStore;
// GL uploads name a target, not a buffer. This map takes the fakes from the target to the name
// bound there, and so to the right entry of gStore.
std::map<GLenum, GLuint> gBound;
// Handed out for each mapping whatever its offset, and not connected to gStore: what is written
// through a mapping can be checked by its calls, not by the stored contents.
uint8_t gMapped[1024];

// Lower case without a prefix, the form the expected strings use: 8f37 is the copy-write target,
// 88e4 static draw and 88e8 dynamic draw.
std::string Hex(unsigned value)
{
    char text[16];
    snprintf(text, sizeof(text), "%x", value);
    return text;
}

void APIENTRY FakeGenBuffers(GLsizei, GLuint* buffers)
{
    // The count is ignored and one name is written, so the fake only serves callers that generate
    // buffers one at a time.
    buffers[0] = gNextName++;
    gCalls.push_back("GenBuffers " + std::to_string(buffers[0]));
}
void APIENTRY FakeDeleteBuffers(GLsizei, const GLuint* buffers)
{
    // Logs the first name only, so Count("DeleteBuffers") counts calls and equals the number of
    // buffers as long as each is deleted by its own call. The contents stay in gStore.
    gCalls.push_back("DeleteBuffers " + std::to_string(buffers[0]));
}
void APIENTRY FakeBindBuffer(GLenum target, GLuint buffer)
{
    gBound[target] = buffer;
}
void APIENTRY FakeBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    // "data" or "none" tells an allocation that carries its contents from one that only reserves
    // storage.
    gCalls.push_back("BufferData " + Hex(target) + " " + std::to_string(size) + (data ? " data " : " none ") +
                     Hex(usage));
    std::vector<uint8_t>& store = gStore[gBound[target]];
    // Real storage allocated without data has undefined contents. The 0xEE filler makes bytes
    // nobody wrote recognisable, which the staging test uses to check the neighbours of a written
    // range.
    store.assign(size_t(size), 0xEE);
    if (data != nullptr)
        memcpy(store.data(), data, size_t(size));
}
void APIENTRY FakeBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    gCalls.push_back("BufferSubData " + Hex(target) + " " + std::to_string(offset) + " " +
                     std::to_string(size));
    std::vector<uint8_t>& store = gStore[gBound[target]];
    // A range past the end changes nothing, as in GL, where it is an error. The call is already in
    // the log by then, so a test still sees it.
    if (size_t(offset + size) <= store.size())
        memcpy(store.data() + offset, data, size_t(size));
}
void* APIENTRY FakeMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    gCalls.push_back("MapBufferRange " + Hex(target) + " " + std::to_string(offset) + " " +
                     std::to_string(length) + " " + Hex(access));
    return gMapped;
}
void APIENTRY FakeFlushMappedBufferRange(GLenum target, GLintptr offset, GLsizeiptr length)
{
    gCalls.push_back("FlushMappedBufferRange " + Hex(target) + " " + std::to_string(offset) + " " +
                     std::to_string(length));
}
GLboolean APIENTRY FakeUnmapBuffer(GLenum target)
{
    gCalls.push_back("UnmapBuffer " + Hex(target));
    // GL_TRUE reports that the contents survived the mapping; GL_FALSE would tell the caller that
    // they were lost.
    return GL_TRUE;
}

// The pool works through the API object it is attached to. Members are destroyed in reverse order
// of declaration, so m_Api has to stay declared before m_Pool to outlive it.
class GLESBufferPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recording state is global and outlives each fixture object, so what the previous
        // test left has to be dropped here.
        gCalls.clear();
        gStore.clear();
        gBound.clear();
        gNextName = 1;
        GLEntryPoints& e = m_Api.Entries();
        // The table holds untyped pointers, so the compiler cannot check a fake against its entry.
        // Its parameters and APIENTRY convention must match the GL function exactly.
        e.entries[kGLEntry_glGenBuffers] = reinterpret_cast<void*>(&FakeGenBuffers);
        e.entries[kGLEntry_glDeleteBuffers] = reinterpret_cast<void*>(&FakeDeleteBuffers);
        e.entries[kGLEntry_glBindBuffer] = reinterpret_cast<void*>(&FakeBindBuffer);
        e.entries[kGLEntry_glBufferData] = reinterpret_cast<void*>(&FakeBufferData);
        e.entries[kGLEntry_glBufferSubData] = reinterpret_cast<void*>(&FakeBufferSubData);
        e.entries[kGLEntry_glMapBufferRange] = reinterpret_cast<void*>(&FakeMapBufferRange);
        e.entries[kGLEntry_glFlushMappedBufferRange] = reinterpret_cast<void*>(&FakeFlushMappedBufferRange);
        e.entries[kGLEntry_glUnmapBuffer] = reinterpret_cast<void*>(&FakeUnmapBuffer);
        // With copy buffers available, uploads of index and vertex data alike go through the
        // copy-write target, hence the 8f37 in the expected calls.
        m_Api.Features().copyBuffers = true;
        m_Api.ResetState();
        // The second argument turns mapped ranges on or off. Off here, so BeginWrite hands out
        // staging memory; the mapping test attaches again with true.
        m_Pool.Attach(&m_Api, false);
        // Cleared a second time so that calls issued by the setup itself do not show up in a
        // test's expectations.
        gCalls.clear();
    }
    void TickTo(uint32_t frame)
    {
        // Goes through each frame in turn, because FrameTick is where held buffers become free and
        // idle ones are deleted. A frame already reached is left alone; the count cannot go back.
        while (m_Pool.GetFrame() < frame)
            m_Pool.FrameTick();
    }
    // A buffer of the kind and size, allocated, drawn with at `frame` and given back.
    DataBufferGLES* ReleasedBuffer(size_t size, int usage, uint32_t frame)
    {
        DataBufferGLES* buffer = m_Pool.GetBuffer(size, usage);
        buffer->Allocate(size, nullptr);
        TickTo(frame);
        // Stamps the current frame, so it must follow the ticks. It must also precede Release,
        // which puts the buffer among the pending or the free ones by that stamp.
        buffer->MarkUsed();
        buffer->Release();
        // The pool owns the buffer again at this point. The pointer serves for comparison and for
        // queries while the pool still keeps the buffer.
        return buffer;
    }
    size_t Count(const std::string& prefix) const
    {
        size_t n = 0;
        // A match at the start of the line adds 1, so "DeleteBuffers" counts deletions of whatever
        // name.
        for (const std::string& call : gCalls)
            n += call.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    GLESApi m_Api;
    GLESBufferPool m_Pool;
};

// A free buffer of size s serves a request r when r <= s < 2r, and the smallest such s wins. For
// 1000 that admits 1999 but not 2000; for a request of 0 no size qualifies, not even 1.
TEST_F(GLESBufferPoolTest, RequestsTakeTheSmallestFreeBufferOfTheirKindUnderTwiceTheirSize)
{
    struct Case
    {
        const char* name;
        std::vector<size_t> free; // free buffers of kind 1
        size_t request;
        int usage;
        size_t expected; // size of the returned buffer; 0: a new one
    };
    const Case cases[] = {
        {"1500 serves 1000", {1500}, 1000, 1, 1500},
        {"2000 is twice 1000: a new one", {2000}, 1000, 1, 0},
        {"the smallest that fits", {900, 1999, 1200}, 1000, 1, 1200},
        {"the exact size", {1000}, 1000, 1, 1000},
        {"too small", {999}, 1000, 1, 0},
        {"another kind never serves", {1500}, 1000, 4, 0},
        {"a request of nothing takes no buffer", {1}, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<DataBufferGLES*> pooled;
        // The buffers are all taken before the first is released. Otherwise an early one could
        // serve a later request: a free 1999 would be handed out for 1200, and the pool would hold
        // fewer buffers than the case lists.
        for (size_t size : c.free)
            pooled.push_back(m_Pool.GetBuffer(size, 1));
        // A new buffer counts as drawn with at frame 0, so in the pool's first frames it would
        // still go to the pending list. These ticks put frame 0 far enough back.
        TickTo(m_Pool.GetFrame() + kGLESBufferInFlightFrames); // never drawn: not held back
        for (DataBufferGLES* buffer : pooled)
            buffer->Release();
        ASSERT_EQ(m_Pool.FreeCount(1), c.free.size()) << c.name;
        DataBufferGLES* got = m_Pool.GetBuffer(c.request, c.usage);
        bool fromPool = false;
        for (DataBufferGLES* buffer : pooled)
            fromPool |= buffer == got;
        if (c.expected == 0)
        {
            EXPECT_FALSE(fromPool) << c.name;
            EXPECT_EQ(got->GetSize(), c.request) << c.name;
            EXPECT_EQ(got->GetUsage(), c.usage) << c.name;
            EXPECT_FALSE(got->IsAllocated()) << c.name << ": no GL storage before the first write";
        }
        else
        {
            EXPECT_TRUE(fromPool) << c.name;
            EXPECT_EQ(got->GetSize(), c.expected) << c.name << ": keeps its own size";
            EXPECT_EQ(m_Pool.FreeCount(1), c.free.size() - 1) << c.name;
        }
        got->Release();
        // Empties the pool between cases. The 1500 left from the first case would otherwise serve
        // the second, which expects a new buffer.
        m_Pool.DeleteAllBuffers();
    }
    EXPECT_EQ(Count("GenBuffers"), 0u) << "getting and releasing buffers makes no GL buffer";
}

TEST_F(GLESBufferPoolTest, ABufferDrawnWithIsHeldForFourTicks)
{
    // Drawn with at frame 7, so it is held through frame 10 (three frames later) and becomes free
    // on the tick to 11, when 11 - 7 = 4.
    DataBufferGLES* drawn = ReleasedBuffer(256, kGLESUsageDynamicVertex, 7);
    EXPECT_TRUE(drawn->IsInFlight());
    EXPECT_EQ(m_Pool.PendingCount(), 1u);
    for (uint32_t frame = 8; frame <= 10; ++frame)
    {
        TickTo(frame);
        EXPECT_EQ(m_Pool.FreeCount(kGLESUsageDynamicVertex), 0u) << "frame " << frame;
    }
    DataBufferGLES* fresh = m_Pool.GetBuffer(256, kGLESUsageDynamicVertex);
    EXPECT_NE(fresh, drawn) << "still in flight three frames later";
    // Not drawn with, so it goes straight to the free buffers although it was released after the
    // drawn one.
    fresh->Release();

    TickTo(11);
    EXPECT_EQ(m_Pool.PendingCount(), 0u);
    EXPECT_FALSE(drawn->IsInFlight());
    DataBufferGLES* again = m_Pool.GetBuffer(256, kGLESUsageDynamicVertex);
    // Both have 256 bytes, so size does not decide between them and the test accepts either.
    EXPECT_TRUE(again == drawn || again == fresh) << "both are free after the fourth tick";
    EXPECT_EQ(m_Pool.FreeCount(kGLESUsageDynamicVertex), 1u);
    again->Release();
}

TEST_F(GLESBufferPoolTest, PendingBuffersLeaveInAnyOrder)
{
    // Released together in the pending list's order a, b, c but drawn with in frames 13, 11
    // and 12: they become free on ticks 17, 15 and 16 whatever their place in the list.
    DataBufferGLES* a = m_Pool.GetBuffer(10, 0);
    DataBufferGLES* b = m_Pool.GetBuffer(20, 0);
    DataBufferGLES* c = m_Pool.GetBuffer(30, 0);
    TickTo(11);
    b->MarkUsed();
    TickTo(12);
    c->MarkUsed();
    TickTo(13);
    a->MarkUsed();
    a->Release();
    b->Release();
    c->Release();
    // Indexed by frame - 14. Nothing is free at 14; b joins at 11 + 4 = 15, c at 16 and a at 17.
    const size_t expectedFree[] = {0, 1, 2, 3};
    for (uint32_t frame = 14; frame <= 17; ++frame)
    {
        TickTo(frame);
        EXPECT_EQ(m_Pool.FreeCount(0), expectedFree[frame - 14]) << "frame " << frame;
        // Free and pending add up to three on each tick, so removing an entry from the middle of
        // the list neither loses nor repeats another.
        EXPECT_EQ(m_Pool.PendingCount(), 3 - expectedFree[frame - 14]) << "frame " << frame;
    }
    // Of 10, 20 and 30 only b's 20 qualifies: 10 is too small and 30 is exactly twice 15.
    DataBufferGLES* got = m_Pool.GetBuffer(15, 0);
    EXPECT_EQ(got, b) << "the smallest that fits among the promoted ones";
    got->Release();
}

TEST_F(GLESBufferPoolTest, IdleBuffersAreDeletedSoonerTheLargerTheyAre)
{
    struct Case
    {
        size_t size;
        // Deletion waits for a frame divisible by ten. The 150000 bytes have a size term of 25 and
        // reach 59 after 34 idle frames, at frame 35, yet stay until 40.
        uint32_t deletedAt;
    };
    // Drawn with at frame 1: deleted at the first tenth frame at which the idle frames plus
    // min(size x 50 / 300000, 50) reach 59.
    const Case cases[] = {
        {64, 60},         // a few bytes: 59 idle frames
        {1000000, 10},    // 9 idle frames
        {600000, 10},     // the size term is capped
        {150000, 40},     // half the size term: 34 idle frames
        {300000 - 6, 20}, // a term just under 50: 9 idle frames give 58.999, not enough
    };
    for (const Case& c : cases)
    {
        // A pool of its own starts each case at frame 0, so deletedAt can be given as an absolute
        // frame number.
        GLESBufferPool pool;
        pool.Attach(&m_Api, false);
        DataBufferGLES* buffer = pool.GetBuffer(c.size, 2);
        buffer->Allocate(c.size, nullptr);
        pool.FrameTick();
        buffer->MarkUsed();
        // Read while the test still holds the buffer, since the object may not be used once the
        // pool has deleted it. Allocate has already given it a GL name.
        const uint32_t name = buffer->GetGLBuffer();
        buffer->Release();
        gCalls.clear();
        while (pool.GetFrame() < c.deletedAt)
        {
            pool.FrameTick();
            if (pool.GetFrame() < c.deletedAt)
            {
                // The sum is checked because the buffer starts out pending and moves to the free
                // ones after its hold; before deletedAt it must be in exactly one of the two.
                ASSERT_EQ(pool.FreeCount(2) + pool.PendingCount(), 1u)
                    << c.size << " frame " << pool.GetFrame();
            }
        }
        EXPECT_EQ(pool.FreeCount(2), 0u) << c.size;
        EXPECT_EQ(gCalls, std::vector<std::string>({"DeleteBuffers " + std::to_string(name)})) << c.size;
    }
}

TEST_F(GLESBufferPoolTest, DeletingEverythingDeletesTheGLBuffersForgettingDeletesNone)
{
    for (bool forget : {false, true})
    {
        GLESBufferPool pool;
        pool.Attach(&m_Api, false);
        DataBufferGLES* pending = pool.GetBuffer(16, 1);
        DataBufferGLES* free = pool.GetBuffer(32, 3);
        pending->Allocate(16, nullptr);
        free->Allocate(32, nullptr);
        // Lets the buffer that is not drawn with count as idle, so its release makes it free,
        // while MarkUsed below stamps the other with the current frame and keeps it pending. Both
        // lists are then filled.
        for (int i = 0; i < kGLESBufferInFlightFrames; ++i)
            pool.FrameTick();
        pending->MarkUsed();
        pending->Release();
        free->Release();
        ASSERT_EQ(pool.PendingCount(), 1u);
        ASSERT_EQ(pool.FreeCount(3), 1u);
        gCalls.clear();
        if (forget)
            pool.ForgetAllBuffers();
        else
            pool.DeleteAllBuffers();
        EXPECT_EQ(pool.PendingCount() + pool.FreeCount(1) + pool.FreeCount(3), 0u) << forget;
        // Two deletions mean that the pending buffer goes too, without waiting for its hold to
        // end. Forgetting empties the same lists with no GL call.
        EXPECT_EQ(Count("DeleteBuffers"), forget ? 0u : 2u) << forget;
    }
}

TEST_F(GLESBufferPoolTest, TheProcessWidePoolLivesUntilDestroyed)
{
    DestroyGLESBufferPool(); // one another test of this program left
    EXPECT_EQ(GetGLESBufferPoolIfExists(), nullptr);
    GLESBufferPool& pool = GetGLESBufferPool();
    EXPECT_EQ(&GetGLESBufferPool(), &pool);
    EXPECT_EQ(GetGLESBufferPoolIfExists(), &pool);
    // This pool outlives the fixture's API object unless it is destroyed first, so the test has to
    // reach DestroyGLESBufferPool before it ends.
    pool.Attach(&m_Api, false);
    DataBufferGLES* buffer = pool.GetBuffer(8, 0);
    buffer->Allocate(8, nullptr);
    for (int i = 0; i < kGLESBufferInFlightFrames; ++i)
        pool.FrameTick();
    buffer->Release();
    gCalls.clear();
    DestroyGLESBufferPool();
    EXPECT_EQ(GetGLESBufferPoolIfExists(), nullptr);
    EXPECT_EQ(Count("DeleteBuffers"), 1u);
    DestroyGLESBufferPool(); // nothing left: nothing happens
}

TEST_F(GLESBufferPoolTest, KindsGiveUsageHintsAndUploadTargets)
{
    struct Case
    {
        int usage;
        uint32_t hint;
        int target;         // copy buffers, not Mali
        int targetOwnKind;  // Mali or no copy buffers
        // Without copy buffers the index kinds 3 and 4 keep the element array target and the other
        // valid kinds fall back to the array target. Kind 9 is invalid: no target in any column,
        // but still a usage hint.
        int targetNoCopies; // no copy buffers
    };
    const Case cases[] = {
        {0, GL_STATIC_DRAW, kGLESBufferCopyWrite, kGLESBufferArray, kGLESBufferArray},
        {1, GL_DYNAMIC_DRAW, kGLESBufferCopyWrite, kGLESBufferArray, kGLESBufferArray},
        {2, GL_STATIC_COPY, kGLESBufferCopyWrite, kGLESBufferCopyWrite, kGLESBufferArray},
        {3, GL_STATIC_DRAW, kGLESBufferCopyWrite, kGLESBufferElementArray, kGLESBufferElementArray},
        {4, GL_DYNAMIC_DRAW, kGLESBufferCopyWrite, kGLESBufferElementArray, kGLESBufferElementArray},
        {5, GL_STATIC_DRAW, kGLESBufferCopyWrite, kGLESBufferCopyWrite, kGLESBufferArray},
        {6, GL_DYNAMIC_DRAW, kGLESBufferCopyWrite, kGLESBufferCopyWrite, kGLESBufferArray},
        {7, GL_DYNAMIC_DRAW, kGLESBufferCopyWrite, kGLESBufferCopyWrite, kGLESBufferArray},
        {8, GL_DYNAMIC_DRAW, kGLESBufferCopyWrite, kGLESBufferCopyWrite, kGLESBufferArray},
        {9, GL_DYNAMIC_DRAW, kGLESNoBindTarget, kGLESNoBindTarget, kGLESNoBindTarget},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetGLESBufferUsageHint(c.usage), c.hint) << c.usage;
        EXPECT_EQ(GetGLESBufferBindTarget(c.usage, false, true), c.target) << c.usage;
        EXPECT_EQ(GetGLESBufferBindTarget(c.usage, true, true), c.targetOwnKind) << c.usage << " Mali";
        EXPECT_EQ(GetGLESBufferBindTarget(c.usage, false, false), c.targetNoCopies) << c.usage;
    }
}

TEST_F(GLESBufferPoolTest, ABufferOfAnInvalidKindIsReportedAndNeverWritten)
{
    // Capturing has to begin before GetBuffer, which prints the error while it creates the buffer.
    testing::internal::CaptureStdout();
    DataBufferGLES* invalid = m_Pool.GetBuffer(64, 9);
    fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("ERROR: Invalid DataBufferGLES usage: 9"), std::string::npos) << output;
    EXPECT_EQ(invalid->GetUsageHint(), uint32_t(GL_DYNAMIC_DRAW));

    const uint8_t bytes[64] = {};
    // A whole write, a partial write, a growing allocation and a mapping are tried in turn. Each
    // must stop before GL is reached, so not even a buffer name is generated.
    invalid->Write(0, 64, bytes);
    invalid->Write(8, 8, bytes);
    invalid->EnsureAllocated(128);
    EXPECT_EQ(invalid->Map(0, 64, GL_MAP_WRITE_BIT), nullptr);
    invalid->Unmap();
    EXPECT_TRUE(gCalls.empty());
    EXPECT_FALSE(invalid->IsAllocated());
    invalid->Release();
    // Waits out the hold so that a buffer wrongly kept as pending would have had time to turn up
    // among the free ones.
    TickTo(m_Pool.GetFrame() + kGLESBufferInFlightFrames);
    EXPECT_EQ(m_Pool.PendingCount(), 0u);
    for (int usage = 0; usage < kGLESBufferUsageCount; ++usage)
        EXPECT_EQ(m_Pool.FreeCount(usage), 0u) << "never offered to kind " << usage;
}

TEST_F(GLESBufferPoolTest, WritesAllocateOnFirstUseAndStampTheFrame)
{
    uint8_t bytes[32];
    for (int i = 0; i < 32; ++i)
        bytes[i] = uint8_t(i);
    TickTo(12);
    DataBufferGLES* whole = m_Pool.GetBuffer(32, kGLESUsageStaticIndex);
    whole->Write(0, 32, bytes);
    EXPECT_EQ(gCalls, std::vector<std::string>({"GenBuffers 1", "BufferData 8f37 32 data 88e4"}))
        << "a whole write allocates with the data; index uploads bind the copy-write target";
    EXPECT_EQ(whole->GetAllocatedFrame(), 12u);

    gCalls.clear();
    TickTo(13);
    DataBufferGLES* part = m_Pool.GetBuffer(32, kGLESUsageDynamicIndex);
    // The first write covers only bytes 8 to 23, so storage for the full 32 bytes is reserved
    // without data before the range is filled.
    part->Write(8, 16, bytes);
    EXPECT_EQ(gCalls, std::vector<std::string>(
                          {"GenBuffers 2", "BufferData 8f37 32 none 88e8", "BufferSubData 8f37 8 16"}));
    EXPECT_EQ(part->GetModifiedFrame(), 13u);
    // Name 2 is the second buffer generated. Its byte 8 equals bytes[0]: the source pointer is the
    // start of the range to write, not of the whole buffer.
    EXPECT_EQ(std::vector<uint8_t>(gStore[2].begin() + 8, gStore[2].begin() + 24),
              std::vector<uint8_t>(bytes, bytes + 16));

    // Moves past frame 13, so that a stamp made by a mapping can be told from the one the write
    // left.
    TickTo(14);
    part->Map(0, 16, GL_MAP_READ_BIT);
    part->Unmap();
    EXPECT_EQ(part->GetModifiedFrame(), 13u) << "a read-only mapping modifies nothing";
    part->Map(0, 16, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT);
    part->Unmap();
    EXPECT_EQ(part->GetModifiedFrame(), 14u);
    whole->Release();
    part->Release();
}

// Past the first frames, in which every buffer counts as drawn with at frame 0.
class GLESGeometryBufferTest : public GLESBufferPoolTest
{
protected:
    void SetUp() override
    {
        GLESBufferPoolTest::SetUp();
        // At frame 10 a new buffer's frame 0 stamp no longer counts as in flight, so a swap in
        // these tests comes from a real MarkUsed or a change of mode.
        TickTo(10);
    }
};

// The draw path's exact type checks answer what a cast would: the device's own buffer, and
// null for none or for another device's.
TEST_F(GLESGeometryBufferTest, TheDrawPathFindsItsOwnBuffersOnly)
{
    struct OtherVertexBuffer : VertexBuffer
    {
    } otherVertices;
    struct OtherIndexBuffer : IndexBuffer
    {
    } otherIndices;
    VertexBufferGLES vertices(m_Pool);
    IndexBufferGLES indices(m_Pool);
    VertexBuffer* vertexBase = &vertices;
    IndexBuffer* indexBase = &indices;
    EXPECT_EQ(AsGLESVertexBuffer(vertexBase), &vertices);
    EXPECT_EQ(AsGLESIndexBuffer(indexBase), &indices);
    // The contents class is another base of the same object and may lie at another address than
    // VertexBuffer. Both sides are converted to it, so the check also covers the pointer
    // adjustment.
    EXPECT_EQ(static_cast<GLESBufferContents*>(AsGLESVertexBuffer(vertexBase)),
              dynamic_cast<GLESBufferContents*>(vertexBase));
    EXPECT_EQ(AsGLESVertexBuffer(&otherVertices), nullptr);
    EXPECT_EQ(AsGLESIndexBuffer(&otherIndices), nullptr);
    EXPECT_EQ(AsGLESVertexBuffer(nullptr), nullptr);
    EXPECT_EQ(AsGLESIndexBuffer(nullptr), nullptr);
}

TEST_F(GLESGeometryBufferTest, WithoutMappedRangesWritesGoThroughTheStagingCopy)
{
    VertexBufferGLES vertices(m_Pool);
    vertices.Update(kGfxBufferModeStatic, 0, 256, nullptr);
    gCalls.clear();
    uint8_t* at = static_cast<uint8_t*>(vertices.BeginWrite(64, 128));
    ASSERT_NE(at, nullptr);
    // The staging copy mirrors the buffer from byte 0, so a write at offset 64 gets a pointer 64
    // bytes into it.
    EXPECT_EQ(at, vertices.GetStaging().data() + 64);
    for (int i = 0; i < 128; ++i)
        at[i] = uint8_t(i + 1);
    // Uploads the 128 bytes from offset 64, that is bytes 64 to 191. The values run from 1 to 128,
    // so a shifted upload would show at either end.
    vertices.EndWrite(128);
    EXPECT_EQ(gCalls, std::vector<std::string>({"BufferSubData 8f37 64 128"}));
    const std::vector<uint8_t>& store = gStore[vertices.GetDataBuffer()->GetGLBuffer()];
    ASSERT_EQ(store.size(), 256u);
    EXPECT_EQ(store[63], 0xEE) << "byte 63 untouched";
    EXPECT_EQ(store[64], 1);
    EXPECT_EQ(store[191], 128);
    EXPECT_EQ(store[192], 0xEE) << "byte 192 untouched";
    EXPECT_TRUE(vertices.GetStaging().empty()) << "a static buffer keeps no staging copy";

    // A dynamic buffer keeps it; a write past the buffer's size stays inside the copy.
    VertexBufferGLES dynamic(m_Pool);
    dynamic.Update(kGfxBufferModeDynamic, 0, 16, nullptr);
    // 8 + 32 = 40 bytes are needed where the buffer has 16. The staging copy must have grown
    // before the pointer is returned, and the data buffer must have followed once the write ends.
    uint8_t* far = static_cast<uint8_t*>(dynamic.BeginWrite(8, 32));
    EXPECT_GE(dynamic.GetStaging().size(), 40u);
    memset(far, 7, 32);
    dynamic.EndWrite(32);
    EXPECT_GE(dynamic.GetDataBuffer()->GetSize(), 40u);
    EXPECT_FALSE(dynamic.GetStaging().empty());
}

TEST_F(GLESGeometryBufferTest, WithMappedRangesWritesMapFlushAndUnmap)
{
    m_Pool.Attach(&m_Api, true);
    IndexBufferGLES indices(m_Pool);
    indices.Update(kGfxBufferModeDynamic, 5, 64, nullptr);
    EXPECT_EQ(indices.GetUsage(), kGLESUsageDynamicIndex);
    EXPECT_EQ(indices.GetValue(), 5u);
    gCalls.clear();
    // The 1a in the expected call is 2 (write) + 8 (invalidate buffer) + 10 (explicit flush), in
    // hexadecimal.
    EXPECT_EQ(indices.BeginWrite(0, 0), static_cast<void*>(gMapped)) << "size 0: the buffer's size";
    // Only the 48 bytes reported as written are flushed, though 64 were mapped; explicit flushing
    // leaves it to the caller to name the range.
    indices.EndWrite(48);
    EXPECT_EQ(gCalls, std::vector<std::string>({"MapBufferRange 8f37 0 64 1a",
                                                "FlushMappedBufferRange 8f37 0 48", "UnmapBuffer 8f37"}))
        << "write, invalidate buffer, explicit flush";

    // A driver that maps nothing: the caller gets null and the end of the write issues nothing.
    m_Api.Entries().entries[kGLEntry_glMapBufferRange] = nullptr;
    gCalls.clear();
    EXPECT_EQ(indices.BeginWrite(0, 16), nullptr);
    indices.EndWrite(16);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(GLESGeometryBufferTest, AnUpdateNeverOverwritesABufferInFlight)
{
    VertexBufferGLES vertices(m_Pool);
    const uint8_t bytes[100] = {};
    vertices.Update(kGfxBufferModeStatic, 0, 100, bytes);
    DataBufferGLES* first = vertices.GetDataBuffer();
    vertices.MarkUsed(); // drawn at frame 10
    TickTo(11);
    // One frame after the draw the first buffer is still in flight, so the update lets it go to
    // the pool and writes to another with its own GL name.
    vertices.Update(kGfxBufferModeStatic, 0, 100, bytes);
    DataBufferGLES* second = vertices.GetDataBuffer();
    EXPECT_NE(second, first);
    EXPECT_NE(second->GetGLBuffer(), first->GetGLBuffer());

    // Four frames without drawing: the first is free again and serves the next swap.
    second->MarkUsed();
    // At frame 14 the first buffer, drawn with at 10, is four frames old and free. The second,
    // drawn with at 11, is only three frames old, so the update has to swap again.
    TickTo(14);
    vertices.Update(kGfxBufferModeStatic, 0, 100, bytes);
    EXPECT_EQ(vertices.GetDataBuffer(), first);

    // A changed mode lets the data buffer go and takes one of the new kind.
    vertices.Update(kGfxBufferModeStreamOut, 0, 100, nullptr);
    EXPECT_EQ(vertices.GetUsage(), kGLESUsageStreamVertex);
    EXPECT_EQ(vertices.GetDataBuffer()->GetUsage(), kGLESUsageStreamVertex);
    EXPECT_TRUE(vertices.GetDataBuffer()->IsAllocated()) << "streamed storage is allocated at once";
}
} // namespace
