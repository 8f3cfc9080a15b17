#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

PlayerLookCallbacks gPlayerLoopCallbacks = {};

void SetPlayerLoopSlot(int slot, PlayerLoopCallback callback)
{
    if (slot >= 0 && slot < kPlayerLoopSlotCount)
        gPlayerLoopCallbacks[slot] = callback;
}

void ClearPlayerLoopSlot(int slot, PlayerLoopCallback callback)
{
    if (slot >= 0 && slot < kPlayerLoopSlotCount && gPlayerLoopCallbacks[slot] == callback)
        gPlayerLoopCallbacks[slot] = nullptr;
}

void CallPlayerLoopSlot(int slot)
{
    if (slot < 0 || slot >= kPlayerLoopSlotCount)
        return;
    if (PlayerLoopCallback callback = gPlayerLoopCallbacks[slot])
        callback();
}
