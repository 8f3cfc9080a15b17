// Feeds arbitrary promotion texts to the placeholder expansion. The first line of the input is
// stored as a run-time variable "v" (so that placeholders can refer to it, and to themselves);
// the rest is expanded. A text without "$(" must come back unchanged, and expansion never grows
// a text beyond what its variables can add.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Fuzz/plugin/FuzzSupport.h"
#include "Plugin/promo/Utilities/RunTimeVariables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string value = newline == std::string::npos ? std::string() : input.substr(0, newline);
    const std::string text = newline == std::string::npos ? input : input.substr(newline + 1);
    nbx::SetRunTimeVariable("v", value);
    const std::string expanded = nbx::ExpandVariables(text, "en");
    if (text.find("$(") == std::string::npos)
        Check(expanded == text);
    // Each placeholder is replaced by at most the variable's own expansion, which holds no more
    // than the value's bytes for each of the text's placeholders.
    Check(expanded.size() <= text.size() * (value.size() + 1) + value.size());
    return 0;
}
