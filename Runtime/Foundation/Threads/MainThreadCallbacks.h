#pragma once
// Work that other threads hand to the main thread: callbacks that the frame loop runs all at
// once each frame (ExecuteMainThreadCallbacks), and the job groups the job queue reserves for
// the main thread, of which the frame runs one (ExecuteMainThreadJob). Queuing is safe from
// any thread; the runs are main-thread only.

typedef void (*MainThreadFunction)(void* userData);

// Queues a callback for the next ExecuteMainThreadCallbacks.
void QueueMainThreadCallback(MainThreadFunction function, void* userData);
// Runs every callback queued before the call, in queuing order; callbacks queued while they
// run wait for the next call.
void ExecuteMainThreadCallbacks();

// Runs one group of the global job queue's main-thread queue (scheduled with the main-thread
// priority), if any; true when one ran.
bool ExecuteMainThreadJob();

// Drops whatever is still queued without running it (engine clean-up).
void ClearMainThreadQueues();
