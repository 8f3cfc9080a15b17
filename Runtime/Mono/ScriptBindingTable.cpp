#include "Runtime/Mono/ScriptBindingTable.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Mono/MonoFunctions.h"

#include <algorithm>

namespace
{
struct CorePart
{
    int table;
    int place;
    const BindingTable* part;
};

std::vector<CorePart>& CoreParts()
{
    static std::vector<CorePart> parts;
    return parts;
}
} // namespace

void RegisterBindingTable(const BindingTable& table)
{
    if (gMonoFunctions.mono_add_internal_call == nullptr)
        return;
    for (int i = 0; table.names[i] != nullptr; ++i)
        gMonoFunctions.mono_add_internal_call(table.names[i], table.functions[i]);
}

int CountBindingTable(const BindingTable& table)
{
    int count = 0;
    while (table.names[count] != nullptr)
        ++count;
    return count;
}

void AddCoreBindingTable(CoreBindingTable table, int place, const BindingTable* part)
{
    if (part == nullptr)
        return;
    if (table < 1 || table > kCoreBindingTableCount)
    {
        ErrorString(
            Format("Core binding table %d does not exist (1 to %d)", table, int(kCoreBindingTableCount))
                .c_str());
        return;
    }
    std::vector<CorePart>& parts = CoreParts();
    for (const CorePart& existing : parts)
        if (existing.part == part)
            return;
    // Sorted by table, then place; equal keys keep the order they were added in.
    auto at = std::upper_bound(parts.begin(), parts.end(), CorePart{table, place, part},
                               [](const CorePart& a, const CorePart& b)
                               { return a.table != b.table ? a.table < b.table : a.place < b.place; });
    parts.insert(at, CorePart{table, place, part});
}

void RemoveCoreBindingTable(const BindingTable* part)
{
    std::vector<CorePart>& parts = CoreParts();
    parts.erase(
        std::remove_if(parts.begin(), parts.end(), [part](const CorePart& p) { return p.part == part; }),
        parts.end());
}

std::vector<std::vector<const BindingTable*>> GetCoreBindingTables()
{
    std::vector<std::vector<const BindingTable*>> tables(kCoreBindingTableCount);
    for (const CorePart& part : CoreParts())
        tables[static_cast<size_t>(part.table - 1)].push_back(part.part);
    return tables;
}

void RegisterCoreBindingTables()
{
    for (const CorePart& part : CoreParts())
        RegisterBindingTable(*part.part);
}

namespace ScriptingConstant
{
uint8_t False()
{
    return 0;
}
uint8_t True()
{
    return 1;
}
void* Zero()
{
    return nullptr;
}
float ZeroFloat()
{
    return 0.0f;
}
int64_t ZeroInt64()
{
    return 0;
}
int32_t Three()
{
    return 3;
}
void Nothing() {}
} // namespace ScriptingConstant
