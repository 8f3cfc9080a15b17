#pragma once
// The world, projection and world-view matrices every back end keeps, with dirty bits, so
// that the world-view matrix is derived only when a draw or a query needs it. The view and
// view-projection matrices live in the device's built-in shader values.

#include "Runtime/Foundation/Math/Matrix4x4.h"

#include <cstdint>

class BuiltinShaderParamValues;

struct TransformState
{
    enum DirtyBits : uint32_t
    {
        kWorldDirty = 1,
        kViewDirty = 2,
        kProjDirty = 4,
    };

    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f worldViewMatrix;
    uint32_t dirtyFlags = 0;

    // Marks world and view changed, stores the view matrix in the built-in values,
    // recomputes their view-projection (projection x view) and resets the world matrix to
    // identity.
    void SetViewMatrix(const Matrix4x4f& view, BuiltinShaderParamValues& builtins);
    void SetWorldMatrix(const Matrix4x4f& world)
    {
        worldMatrix = world;
        dirtyFlags |= kWorldDirty;
    }
    void SetProjectionMatrix(const Matrix4x4f& projection)
    {
        projectionMatrix = projection;
        dirtyFlags |= kProjDirty;
    }
    // When world or view changed: world-view = view x world, and both bits are cleared (the
    // projection bit stays).
    void UpdateWorldViewMatrix(const BuiltinShaderParamValues& builtins);
};
