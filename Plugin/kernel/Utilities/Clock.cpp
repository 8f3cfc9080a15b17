#include "Plugin/kernel/Utilities/Clock.h"

#include "Plugin/kernel/Platform/Clock.h"

namespace nbprv
{
namespace Util
{
uint64_t GetMilliseconds()
{
    return Internal::GetMilliseconds();
}
} // namespace Util
} // namespace nbprv
