#include "Runtime/GfxDevice/D3D/D3DTransforms.h"

#include "Runtime/GfxDevice/GfxDevice.h"

void ResetD3DTransforms(TransformState& state, Matrix4x4f& deviceProjection)
{
    state.worldMatrix.SetIdentity();
    state.projectionMatrix.SetIdentity();
    state.worldViewMatrix.SetIdentity();
    deviceProjection.SetIdentity();
    state.dirtyFlags = TransformState::kWorldDirty | TransformState::kViewDirty | TransformState::kProjDirty;
}

void SetD3DProjectionMatrix(GfxDevice& device, TransformState& state, Matrix4x4f& deviceProjection,
                            const Matrix4x4f& matrix)
{
    state.SetProjectionMatrix(matrix);
    deviceProjection = matrix;
    device.CalculateDeviceProjectionMatrix(deviceProjection, false, device.GetInvertProjectionMatrix());
    device.GetBuiltinParamValues().SetMatrixParam(kShaderMatProj, deviceProjection);
}

void OnD3DInvertProjectionChanged(const GfxDevice& device, TransformState& state,
                                  Matrix4x4f& deviceProjection)
{
    deviceProjection = device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProj);
    state.dirtyFlags |= TransformState::kProjDirty;
}

const Matrix4x4f& GetD3DWorldViewMatrix(const GfxDevice& device, const TransformState& state)
{
    auto& transform = const_cast<TransformState&>(state);
    transform.UpdateWorldViewMatrix(device.GetBuiltinParamValues());
    return transform.worldViewMatrix;
}
