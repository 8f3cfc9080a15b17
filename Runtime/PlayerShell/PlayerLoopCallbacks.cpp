/*
 * Keeps one callback per player loop slot in a global table; setting replaces the previous one,
 * and calling an empty or out-of-range slot does nothing.
 */
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

PlayerLoopCallbacks gPlayerLoopCallbacks = {};

void SetPlayerLoopSlot(PlayerLoopSlot slot, PlayerLoopCallback callback)
{
    if (slot >= 0 && slot < kPlayerLoopSlotCount)
        gPlayerLoopCallbacks[slot] = callback;
}

void ClearPlayerLoopSlot(PlayerLoopSlot slot, PlayerLoopCallback callback)
{
    // Clears only the caller's own callback, never a later replacement.
    if (slot >= 0 && slot < kPlayerLoopSlotCount && gPlayerLoopCallbacks[slot] == callback)
        gPlayerLoopCallbacks[slot] = nullptr;
}

void CallPlayerLoopSlot(PlayerLoopSlot slot)
{
    if (slot < 0 || slot >= kPlayerLoopSlotCount)
        return;
    if (PlayerLoopCallback callback = gPlayerLoopCallbacks[slot])
        callback();
}
