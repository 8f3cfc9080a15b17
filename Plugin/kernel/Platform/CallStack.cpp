#include "Plugin/kernel/Platform/CallStack.h"

#include <sstream>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/StackWalker.h"

namespace nbprv
{
namespace Internal
{
namespace
{
// Keeps the lines of the chosen kinds, in arrival order.
class CustomStackWalkerOutput : public CustomOutput
{
public:
    explicit CustomStackWalkerOutput(int parts) : m_Parts(parts) {}
    void WriteSymbolLine(const char* text) override { Keep(CallStackParts::Symbols, text); }
    void WriteModuleLine(const char* text) override { Keep(CallStackParts::Modules, text); }
    void WriteFrameLine(const char* text) override { Keep(CallStackParts::Frames, text); }
    void WriteErrorLine(const char* text) override { Keep(CallStackParts::Errors, text); }
    nb::string GetText() const { return m_Text.str(); }

private:
    void Keep(int bit, const char* text)
    {
        if ((m_Parts & bit) != 0 && text != nullptr)
            m_Text << text;
    }

    int m_Parts;
    std::ostringstream m_Text;
};
} // namespace

nb::string GetCallStack(int parts, const pthread_t* thread, const void* context)
{
    CustomStackWalkerOutput output(parts);
    const pthread_t self = pthread_self();
    {
        StackWalker walker;
        walker.SetOutput(&output);
        walker.Walk(thread != nullptr ? thread : &self, context);
    }
    return output.GetText();
}

void PrintCallStack(int parts, const pthread_t* thread, const void* context)
{
    const nb::string text = GetCallStack(parts, thread, context);
    LogTrace(__FILE__, __LINE__, "nbprv::Internal::PrintCallStack", 0, "Stack trace:\n%s", text.c_str());
}
} // namespace Internal
} // namespace nbprv
