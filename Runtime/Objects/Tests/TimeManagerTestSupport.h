#pragma once
// The time manager as a damaged data file leaves it: its three serialized floats set as a
// reader would set them, without the load's consistency check.

#include "Runtime/Objects/GameManagers/TimeManager.h"

namespace timetest
{
struct UncheckedValues
{
    float values[3];
    int next = 0;
    void Transfer(float& value, const char*, int) { value = values[next++]; }
};

inline void LoadUnchecked(TimeManager& time, float fixedStep, float maximumStep, float scale)
{
    UncheckedValues loaded{{fixedStep, maximumStep, scale}};
    time.Transfer(loaded);
}
} // namespace timetest
