#include "Runtime/Objects/Modules/GlobalCallbacks.h"

namespace
{
// Constant-initialised (all counts 0) before any dynamic static initialiser runs, so modules
// may register from their own static initialisers.
constinit GlobalCallbacks s_GlobalCallbacks;
} // namespace

GlobalCallbacks& GlobalCallbacks::Get()
{
    return s_GlobalCallbacks;
}
