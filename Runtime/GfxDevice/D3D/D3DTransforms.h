#pragma once
// The transform bodies the Direct3D 11 and 12 devices share: world and projection in a
// transform state, the view in the device's built-in values, and a device projection as this
// API's clip space wants it (depth 0 to 1, Y flipped while rendering upside down).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TransformState.h"

#include <cstdint>
#include <functional>

class GfxDevice;
class GpuProgramParameters;

// Identity matrices, all three marked dirty.
void ResetD3DTransforms(TransformState& state, Matrix4x4f& deviceProjection);
void SetD3DProjectionMatrix(GfxDevice& device, TransformState& state, Matrix4x4f& deviceProjection,
                            const Matrix4x4f& matrix);
// After the device changed its invert-projection flag (its built-in projection holds the
// re-computed one).
void OnD3DInvertProjectionChanged(const GfxDevice& device, TransformState& state,
                                  Matrix4x4f& deviceProjection);
// The world-view matrix, brought up to date (a cache of the transform state).
const Matrix4x4f& GetD3DWorldViewMatrix(const GfxDevice& device, const TransformState& state);

// The six per-object matrices the stages' programs ask for (model-view-projection,
// model-view, world, world-to-object, transposed and inverse-transposed model-view), each
// computed once from the up-to-date transform state and handed to `write` with the
// constant-buffer key and offset of every stage that uses it. Null parameters: no program.
using D3DBuiltinMatrixWriter = std::function<void(std::uint32_t key, int offset, const Matrix4x4f& matrix)>;
void WriteD3DBuiltinMatrices(const GfxDevice& device, const TransformState& state,
                             const GpuProgramParameters* const params[kShaderTypeCount],
                             const D3DBuiltinMatrixWriter& write);
