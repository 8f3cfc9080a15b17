// The entry points libFuzzer calls, handing each input to the target this program was started
// as: fuzz/fuzz_<name> is a link to the program, or ZELVA_FUZZ_TARGET names the target.
#include "Fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
const ZelvaFuzzTarget* g_Target = nullptr;
// A plain array: the exit handler that removes the folder runs after static strings are gone.
char g_ScratchFolder[4096];

const char* TargetNameOf(const char* program)
{
    if (const char* chosen = std::getenv("ZELVA_FUZZ_TARGET"); chosen != nullptr && *chosen != '\0')
        return chosen;
    const char* base = std::strrchr(program, '/');
    base = base != nullptr ? base + 1 : program;
    return std::strncmp(base, "fuzz_", 5) == 0 ? base + 5 : base;
}
} // namespace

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

const char* ZelvaFuzzScratchFolder()
{
    if (g_ScratchFolder[0] != '\0')
        return g_ScratchFolder;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zelva-fuzz-" +
                          (g_Target != nullptr ? g_Target->name : "target") + "-XXXXXX";
    if (pattern.size() >= sizeof(g_ScratchFolder))
        std::abort();
    std::memcpy(g_ScratchFolder, pattern.c_str(), pattern.size() + 1);
    if (mkdtemp(g_ScratchFolder) == nullptr)
    {
        std::fprintf(stderr, "fuzz: cannot make a scratch folder %s\n", g_ScratchFolder);
        std::abort();
    }
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(g_ScratchFolder, ignored);
        });
    return g_ScratchFolder;
}
