#pragma once
// The legacy animation's part of the animation module: the Animation class hooks (register,
// initialise, clean up) that the module's class-registration callback hands to the object
// model, and the network state provider the initialisation installs. Initialising the class
// installs the clip-changed callback, creates the two update lists, fills the player-loop
// slots kPlayerLoopAnimationUnused and kPlayerLoopAnimationUpdate, installs the provider and
// registers the stored field renamings; the clean-up undoes it. Main thread, during start-up
// and clean-up.

#include "Runtime/Foundation/Interfaces/IAnimationStateNetworkProvider.h"

// The class hooks of Animation (111).
void RegisterAnimationComponentClass();
void InitializeAnimationComponentClass();
void CleanupAnimationComponentClass();

// The states of an Animation component as the legacy network views exchange them: the count
// builds the states first; reading and writing visit the first count states in list order.
class AnimationStateNetworkProvider : public IAnimationStateNetworkProvider
{
public:
    int GetNetworkAnimationStateCount(Object& animation) override;
    void GetNetworkAnimationState(Object& animation, AnimationStateForNetwork* states, int count) override;
    void SetNetworkAnimationState(Object& animation, const AnimationStateForNetwork* states,
                                  int count) override;
};
