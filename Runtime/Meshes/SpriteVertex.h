#pragma once
// One vertex of a sprite mesh: a sprite-local position in world units and a texture
// coordinate, 20 bytes, the layout the device's sprite batch writer reads.

#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"

struct SpriteVertex
{
    Vector3f pos;
    Vector2f uv;

    static const char* GetTypeString() { return "SpriteVertex"; }
    // Only the position is stored; texture coordinates are derived after loading. Data of
    // version 1 also carried them.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(pos, "pos");
        if (transfer.IsOldVersion(1))
            transfer.Transfer(uv, "uv");
    }
};
static_assert(sizeof(SpriteVertex) == 20, "sprite vertices are 20 bytes");
