#pragma once
// Whether the calling thread is the engine's main thread (the log-message hook runs
// there only, unless it asked for any thread).
bool LogIsMainThread();
