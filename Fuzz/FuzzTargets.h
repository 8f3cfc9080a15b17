// One fuzz program holds every target of its kind; the name it is started by picks the target.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZelvaFuzzTarget
{
    const char* name;
    int (*test)(const uint8_t* data, size_t size);
    int (*initialize)(int* argc, char*** argv); // null when the target has none
};

// Ends with an entry whose name is null.
extern const ZelvaFuzzTarget kZelvaFuzzTargets[];

// The one folder a target writes its files in: made on the first call under $TMPDIR (/tmp when
// it is unset), which the runner gives each target of its own, and removed with what it holds
// when the program exits. Aborts when it cannot be made: a target without it would test nothing.
const char* ZelvaFuzzScratchFolder();
