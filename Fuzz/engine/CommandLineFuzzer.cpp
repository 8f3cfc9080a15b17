// Feeds arbitrary argument buffers (zero-separated arguments, as the kernel keeps a
// process's command line) to the command-line store and its queries.
#include "Runtime/PlayerShell/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetupArgvFromBuffer(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string>& argv = GetArgv();
    size_t total = 0;
    for (const std::string& arg : argv)
        total += arg.size() + 1;
    if (total < size || total > size + 1)
        abort(); // every byte is either in an argument or a terminator

    static const char* const kNames[] = {"batchmode",    "logfile",        "nolog", "stackTraceLogType",
                                         "screen-width", "cleanedLogFile", ""};
    for (const char* name : kNames)
    {
        bool present = HasARGV(name);
        std::vector<std::string> values = GetValuesForARGV(name);
        if (!present && !values.empty())
            abort(); // values exist only after a present option
        for (const std::string& value : values)
            if (!value.empty() && value[0] == '-')
                abort();
        if (GetFirstValueForARGV(name) != (values.empty() ? std::string() : values[0]))
            abort();
    }
    // The arguments themselves used as option names.
    for (size_t i = 0; i < argv.size() && i < 8; ++i)
    {
        if (argv[i].size() > 1 && argv[i][0] == '-' && !HasARGV(argv[i].substr(1)))
            abort();
        GetValuesForARGV(argv[i]);
    }
    return 0;
}
