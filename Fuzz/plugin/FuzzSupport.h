#pragma once
// Shared by the kernel's fuzz targets: a check that stops the run where libFuzzer reports it,
// and the kernel's log silenced once, so the inputs that fail on purpose do not fill the disk.
#include <cstdlib>

#include "Plugin/kernel/Logger/Log.h"

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

inline void SilenceKernelLog()
{
    static const bool s_Quiet = []
    {
        nbprv::LogDisableOutputs(nbprv::LogOutput::All);
        return true;
    }();
    (void)s_Quiet;
}
