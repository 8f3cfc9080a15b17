#pragma once
// The animation module's service to the legacy network views (the
// GetIAnimationStateNetworkProvider slot of ModuleInterfaces.h, null while no module provides
// it): the states of an Animation component as the views synchronise them.

#include <cstdint>

class Object;

struct AnimationStateForNetwork
{
    bool enabled = false;
    float weight = 0.0f;
    float time = 0.0f;
};

class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() = default;
    virtual int GetNetworkAnimationStateCount(Object& animation) = 0;
    // Copies at most count states into the array.
    virtual void GetNetworkAnimationState(Object& animation, AnimationStateForNetwork* states, int count) = 0;
    // Stores at most count states back (enabled, weight, time).
    virtual void SetNetworkAnimationState(Object& animation, const AnimationStateForNetwork* states,
                                          int count) = 0;
};
