#pragma once
// Benchmarks and fuzz targets: the one log handler they install, which drops every entry it is
// handed. It does not make a program quiet: the console writer prints each entry whatever
// handlers are installed (to standard output while no log file is chosen), so a program prints
// the same lines with it as without it. Programs that keep their engine lines out of their
// output send standard output elsewhere instead (SceneLoadBenchmark, UnusedAssetsBenchmark).
// Making every program here quiet would change what they print; it belongs in Install, for all
// of them at once.
// Install may be called from any thread; each call adds the handler once more, as AddLogHandler
// does, so a program calls it once (from its set-up).

#include "Runtime/Foundation/Log/LogControl.h"

#include <cstdarg>

namespace ignoredlog
{
inline void Drop(LogType, const char*, va_list) {}

inline void Install()
{
    AddLogHandler(&Drop);
}
} // namespace ignoredlog
