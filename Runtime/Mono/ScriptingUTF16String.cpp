#include "Runtime/Mono/ScriptingUTF16String.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Mono/MonoFunctions.h"

#include <cstring>

namespace
{
// A managed string is the runtime's object header (two pointers) followed by its length as a
// 32-bit count of code units and then the code units themselves.
constexpr size_t kStringLengthOffset = 2 * sizeof(void*);
constexpr size_t kStringCharsOffset = kStringLengthOffset + sizeof(int32_t);
} // namespace

void BorrowFromScriptingString(UTF16String& target, MonoString* string)
{
    if (string == nullptr)
    {
        target.BorrowFrom(nullptr, 0);
        return;
    }
    const char* bytes = reinterpret_cast<const char*>(string);
    int32_t length = 0;
    std::memcpy(&length, bytes + kStringLengthOffset, sizeof(length));
    if (length <= 0)
    {
        target.BorrowFrom(nullptr, 0);
        return;
    }
    target.BorrowFrom(reinterpret_cast<const char16_t*>(bytes + kStringCharsOffset), static_cast<uint32_t>(length));
}

MonoString* UTF16StringToScripting(const UTF16String& text)
{
    if (text.length() == 0 || text.text() == nullptr)
        return nullptr;
    // The runtime's constructor reads up to a zero unit: copy into a terminated buffer.
    const size_t bytes = (static_cast<size_t>(text.length()) + 1) * sizeof(char16_t);
    char16_t* terminated = static_cast<char16_t*>(
        malloc_internal(bytes, 16, kMemUTF16String, kAllocateOptionNone, __FILE__, __LINE__));
    if (terminated == nullptr)
        return nullptr;
    std::memcpy(terminated, text.text(), text.length() * sizeof(char16_t));
    terminated[text.length()] = 0;
    MonoString* result = gMonoFunctions.mono_string_from_utf16(reinterpret_cast<mono_unichar2*>(terminated));
    free_alloc_internal(terminated, kMemUTF16String);
    return result;
}
