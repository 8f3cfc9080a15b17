/*
 * Publishes view and view-projection as soon as the view changes, but derives world-view only when
 * asked and only if world or view changed.
 */
#include "Runtime/GfxDevice/TransformState.h"

#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"

void TransformState::SetViewMatrix(const Matrix4x4f& view, BuiltinShaderParamValues& builtins)
{
    dirtyFlags |= kWorldDirty | kViewDirty;
    builtins.SetMatrixParam(kShaderMatView, view);
    // Uses the projection held now; a later SetProjectionMatrix reaches this product only at the
    // next SetViewMatrix.
    MultiplyMatrices4x4(&projectionMatrix, &view, &builtins.GetWritableMatrixParam(kShaderMatViewProj));
    worldMatrix = Matrix4x4f();
}

void TransformState::UpdateWorldViewMatrix(const BuiltinShaderParamValues& builtins)
{
    if ((dirtyFlags & (kWorldDirty | kViewDirty)) == 0)
        return;
    MultiplyMatrices4x4(&builtins.GetMatrixParam(kShaderMatView), &worldMatrix, &worldViewMatrix);
    dirtyFlags &= ~uint32_t(kWorldDirty | kViewDirty);
}
