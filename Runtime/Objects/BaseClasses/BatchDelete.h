#pragma once
// The batch deletion thread: destroyed objects leave the object table on the main thread
// (Object::BeginDestroy under the object-creation lock) and are handed over in batches of at
// most 256 to the thread "BatchDeleteObjects", which runs their destructors and frees their
// memory (Object::FinishDestroy). The main thread is the only writer of the hand-over and
// the deletion thread its only reader.
//
// Without a running thread (tools, tests that do not start it) a committed batch is
// finished on the calling thread, so nothing handed over is ever lost.

#include <cstdint>

class Object;

// The writer's view of one batch.
struct BatchDelete
{
    static constexpr std::uint32_t kMaxObjectsPerBatch = 256;

    std::uint32_t capacity = 0;
    std::uint32_t filled = 0;
    // The objects added so far; the commit copies them into the hand-over.
    Object* objects[kMaxObjectsPerBatch];
};

// Engine start-up and clean-up. Stop lets the thread finish every batch written before it.
void StartBatchDeleteThread();
void StopBatchDeleteThread();
bool IsBatchDeleteThreadRunning();

// A batch of capacity min(count, 256) (at least 1).
BatchDelete BeginDeleteBatch(std::uint32_t count);
// Adds an object; a full batch is committed first and a new one of capacity 256 begun.
void AddToDeleteBatch(BatchDelete& batch, Object* object);
// Runs BeginDestroy on every added object under the object-creation lock, fills the unused
// slots with null and hands the batch to the thread.
void CommitDeleteBatch(BatchDelete& batch);

// Deletes the loaded objects among the instance IDs through the thread, 256 at a time. An
// ID that is not loaded (or that appeared earlier in the list) is skipped.
void BatchDeleteInstanceIDs(const std::int32_t* instanceIDs, std::uint32_t count);

// Lets the thread start on the batches handed over so far. A batch wakes the thread itself
// only once three quarters of the hand-over ring wait; the player calls this once the frame's
// scripts have run and at the frame's end, so that a frame's destructions run while it renders.
void WakeBatchDeleteThread();

// Returns when the thread has destroyed every object handed over so far (the end of the
// object clean-up waits here before it unlocks object creation).
void WaitForBatchDeleteThread();

// The objects handed over to the thread that it has not destroyed yet (0 without the thread).
std::uint64_t GetDeletionBacklog();
// Wakes the thread when more than `maxObjects` handed-over objects wait for it and returns
// once no more than that are left. Any thread may wait, holding nothing that destructors take
// (a scene's read waits here before it begins).
void WaitForDeletionBacklog(std::uint64_t maxObjects);

// True while the thread sleeps for want of batches (false without the thread); tests read it.
bool IsBatchDeleteThreadSleeping();
// The system thread ID of the deletion thread (0 when it does not run); tests read it.
std::uint64_t GetBatchDeleteThreadID();
// How far into the hand-over ring any batch reached since the thread started: the ring's
// bytes that were ever touched (0 without the thread); tests read it.
std::uint64_t GetDeleteRingHighWaterBytes();
// The number of batches handed over to the thread since start-up (the stop request not
// counted); tests read it.
std::uint64_t GetHandedOverDeleteBatchCount();
