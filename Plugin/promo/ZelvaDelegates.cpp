#include "Plugin/promo/ZelvaDelegates.h"

#include <cstring>
#include <type_traits>

namespace nbx
{
static_assert(std::is_trivially_copyable_v<ZelvaDelegates>);
static_assert(sizeof(ZelvaDelegates) == ZelvaDelegates::kSlotCount * sizeof(void*));

namespace
{
ZelvaDelegates g_Delegates{};
} // namespace

ZelvaDelegates& ZelvaDelegates::Get()
{
    return g_Delegates;
}

void ZelvaDelegates::Set(void* const (&slots)[kSlotCount])
{
    // Every slot is one pointer; function and data pointers have the same size here.
    static_assert(sizeof(void (*)()) == sizeof(void*));
    std::memcpy(static_cast<void*>(&g_Delegates), slots, sizeof(g_Delegates));
}
} // namespace nbx
