// The entry points libFuzzer calls, handing each input to the target this program was started
// as: fuzz/fuzz_<name> is a link to the program, or ZELVA_FUZZ_TARGET names the target.
#include "Fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const ZelvaFuzzTarget* g_Target = nullptr;

const char* TargetNameOf(const char* program)
{
    if (const char* chosen = std::getenv("ZELVA_FUZZ_TARGET"); chosen != nullptr && *chosen != '\0')
        return chosen;
    const char* base = std::strrchr(program, '/');
    base = base != nullptr ? base + 1 : program;
    return std::strncmp(base, "fuzz_", 5) == 0 ? base + 5 : base;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* name = TargetNameOf(*argc > 0 ? (*argv)[0] : "");
    for (const ZelvaFuzzTarget* t = kZelvaFuzzTargets; t->name != nullptr; ++t)
        if (std::strcmp(t->name, name) == 0)
            g_Target = t;
    if (g_Target == nullptr)
    {
        std::fprintf(stderr, "no fuzz target named '%s'; the targets are:\n", name);
        for (const ZelvaFuzzTarget* t = kZelvaFuzzTargets; t->name != nullptr; ++t)
            std::fprintf(stderr, "  %s\n", t->name);
        std::exit(2);
    }
    return g_Target->initialize != nullptr ? g_Target->initialize(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return g_Target->test(data, size);
}
