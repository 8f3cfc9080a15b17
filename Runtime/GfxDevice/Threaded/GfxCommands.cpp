/*
 * Answers lookups on command ids from a table filled at compile time by expanding the command
 * list. The flag and name queries test the id range before indexing, and an id counts as known
 * when its slot has a name, so gaps inside the range behave like ids outside it.
 */
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"

namespace
{
struct CommandInfo
{
    std::uint32_t flags;
    const char* name;
};

// Dense table over the id range; unlisted ids keep a null name.
struct CommandTable
{
    CommandInfo entries[kGfxCommandCount] = {};
    constexpr CommandTable()
    {
// The id minus the first id is the slot: Clear, 10004, lands in slot 3, while slot 1 stays empty
// because 10002 is not listed.
#define GFX_COMMAND_ENTRY(id, name, flags) entries[(id)-kGfxCommandFirst] = CommandInfo{(flags), #name};
        GFX_COMMAND_LIST(GFX_COMMAND_ENTRY)
#undef GFX_COMMAND_ENTRY
    }
};
constexpr CommandTable kCommandTable;

// Each id appears once and lies inside the range.
constexpr bool CommandIdsAreUnique()
{
    bool seen[kGfxCommandCount] = {};
#define GFX_COMMAND_CHECK(id, name, flags)                                                                   \
    if ((id) < kGfxCommandFirst || (id) > kGfxCommandLast || seen[(id)-kGfxCommandFirst])                    \
        return false;                                                                                        \
    seen[(id)-kGfxCommandFirst] = true;
    GFX_COMMAND_LIST(GFX_COMMAND_CHECK)
#undef GFX_COMMAND_CHECK
    return true;
}
static_assert(CommandIdsAreUnique(), "every command id appears once and lies in the command range");
} // namespace

bool IsKnownGfxCommand(std::uint32_t id)
{
    return GetGfxCommandName(id) != nullptr;
}

std::uint32_t GetGfxCommandFlags(std::uint32_t id)
{
    if (id < kGfxCommandFirst || id > kGfxCommandLast)
        return kGfxCmdNone;
    return kCommandTable.entries[id - kGfxCommandFirst].flags;
}

const char* GetGfxCommandName(std::uint32_t id)
{
    if (id < kGfxCommandFirst || id > kGfxCommandLast)
        return nullptr;
    return kCommandTable.entries[id - kGfxCommandFirst].name;
}
