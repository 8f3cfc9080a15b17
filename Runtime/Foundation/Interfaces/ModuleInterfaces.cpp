/*
 * Expands one macro per interface into a file-local pointer and the two free functions that read
 * and replace it, so the functions declared in the header get their single definition here. The
 * interface types stay incomplete in this file: pointers are stored and handed back, never
 * dereferenced or deleted. A setter therefore overwrites the old pointer without destroying the
 * object behind it, and its lifetime stays with whoever installed it.
 */
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"

// Each slot is a plain pointer, constant-initialised to null before any static initialiser
// of a module can run.
#define ZELVA_INTERFACE_SLOT(Type, Getter, Setter)                                                           \
    namespace                                                                                                \
    {                                                                                                        \
    Type* s_##Type = nullptr;                                                                                \
    }                                                                                                        \
    Type* Getter()                                                                                           \
    {                                                                                                        \
        return s_##Type;                                                                                     \
    }                                                                                                        \
    void Setter(Type* value)                                                                                 \
    {                                                                                                        \
        s_##Type = value;                                                                                    \
    }

// The pointer's name is pasted from the type, so IUmbra yields s_IUmbra, read by GetIUmbra and
// written by SetIUmbra; a second line for the same type would redefine it. The accessor names are
// passed separately because they need not follow the type: IRaycast is reached through
// GetRaycastInterface. They must match the header's declarations exactly, otherwise callers of the
// declared name fail at link time. The order of these lines has no effect, since no slot depends
// on another.
ZELVA_INTERFACE_SLOT(IAnimation, GetIAnimation, SetIAnimation)
ZELVA_INTERFACE_SLOT(IAnimationStateNetworkProvider, GetIAnimationStateNetworkProvider,
                     SetIAnimationStateNetworkProvider)
ZELVA_INTERFACE_SLOT(IApplication, GetIApplication, SetIApplication)
ZELVA_INTERFACE_SLOT(IEnlighten, GetIEnlighten, SetIEnlighten)
ZELVA_INTERFACE_SLOT(IIMGUI, GetIIMGUI, SetIIMGUI)
ZELVA_INTERFACE_SLOT(IPhysics2D, GetIPhysics2D, SetIPhysics2D)
ZELVA_INTERFACE_SLOT(IPhysics, GetIPhysics, SetIPhysics)
ZELVA_INTERFACE_SLOT(ITextModule, GetITextModule, SetITextModule)
ZELVA_INTERFACE_SLOT(IRaycast, GetRaycastInterface, SetRaycastInterface)
ZELVA_INTERFACE_SLOT(ITerrainManager, GetITerrainManager, SetITerrainManager)
ZELVA_INTERFACE_SLOT(ITerrainPhysics, GetITerrainPhysics, SetITerrainPhysics)
ZELVA_INTERFACE_SLOT(IAudio, GetIAudio, SetIAudio)
ZELVA_INTERFACE_SLOT(IUmbra, GetIUmbra, SetIUmbra)
ZELVA_INTERFACE_SLOT(IClusterRenderer, GetIClusterRenderer, SetIClusterRenderer)
ZELVA_INTERFACE_SLOT(INetwork, GetINetwork, SetINetwork)
ZELVA_INTERFACE_SLOT(IParticleSystem, GetIParticleSystem, SetIParticleSystem)
ZELVA_INTERFACE_SLOT(IVRDevice, GetIVRDevice, SetIVRDevice)

#undef ZELVA_INTERFACE_SLOT
