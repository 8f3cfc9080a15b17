#include "Runtime/GfxDevice/D3D/D3DTransforms.h"

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"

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

void WriteD3DBuiltinMatrices(const GfxDevice& device, const TransformState& state,
                             const GpuProgramParameters* const params[kShaderTypeCount],
                             const D3DBuiltinMatrixWriter& write)
{
    Matrix4x4f matrices[kBuiltinInstanceMatrixCount];
    bool computed[kBuiltinInstanceMatrixCount] = {};
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
    {
        if (params[stage] == nullptr)
            continue;
        const BuiltinInstanceMatrixBindings& bindings = params[stage]->GetInstanceMatrixBindings();
        for (int m = 0; m < kBuiltinInstanceMatrixCount; ++m)
        {
            const BuiltinInstanceMatrixBindings::Entry& entry = bindings.entries[m];
            if (entry.location < 0)
                continue;
            if (!computed[m])
            {
                const Matrix4x4f& worldView = state.worldViewMatrix;
                switch (m)
                {
                case 0:
                    MultiplyMatrices4x4(&device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProj),
                                        &worldView, &matrices[m]);
                    break;
                case 1:
                    matrices[m] = worldView;
                    break;
                case 2:
                    matrices[m] = state.worldMatrix;
                    break;
                case 3:
                    Matrix4x4f::Invert_General3D(state.worldMatrix, matrices[m]);
                    break;
                case 4:
                    matrices[m] = worldView;
                    matrices[m].Transpose();
                    break;
                default:
                    Matrix4x4f::Invert_Full(worldView, matrices[m]);
                    matrices[m].Transpose();
                    break;
                }
                computed[m] = true;
            }
            write(static_cast<std::uint32_t>(entry.constantBufferKey), entry.location, matrices[m]);
        }
    }
}
