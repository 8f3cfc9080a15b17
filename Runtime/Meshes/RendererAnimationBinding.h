#pragma once
// The custom animation bindings of renderers: which material sits in a slot (class 25,
// type 21), a shader property of the renderer's materials (25, 22) and the sprite of a sprite
// renderer (212, 23). They register with the animation module at class initialisation when
// it exists; the class clean-ups delete them.

#include <cstdint>

class IAnimationBinding;

enum
{
    kMaterialSlotBindingType = 21,
    kMaterialPropertyBindingType = 22,
    kSpriteBindingType = 23
};

// The material-property attribute: bits 0-27 the name hash (or, bound, the property ID),
// 28-29 the component (x/r .. w/a), 30-31 the kind.
enum MaterialPropertyBindingKind : uint32_t
{
    kBindVectorComponent = 0,
    kBindColorComponent = 1,
    kBindFloatProperty = 2
};

void RegisterRendererAnimationBindings();
void CleanupRendererAnimationBindings();
void RegisterSpriteRendererAnimationBinding();
void CleanupSpriteRendererAnimationBinding();
