// One fuzz program holds every target of its kind; the name it is started by picks the target.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZelvaFuzzTarget
{
    const char* name;
    int (*test)(const uint8_t* data, size_t size);
    int (*initialize)(int* argc, char*** argv);  // null when the target has none
};

// Ends with an entry whose name is null.
extern const ZelvaFuzzTarget kZelvaFuzzTargets[];
