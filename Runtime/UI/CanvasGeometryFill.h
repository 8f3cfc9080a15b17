#pragma once
// The canvas geometry job: copies every span of a batch build from its mesh into the
// canvas's mapped vertex buffer (transformed into root canvas space and tinted, in the
// interleaved CanvasVertex layout) and its indices into the mapped index buffer, rebased to the
// span's sub-batch. The device runs the job on a worker after the batch fence and unmaps the
// buffers when the canvas finishes the geometry handle. The job releases the spans' mesh
// references and frees the entry list whatever the device mapped.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class VertexData;
struct UIEntryList;
struct UIGeometrySpan;

// 60 bytes, the layout of channel mask 159 in one stream (the layout of the text module's
// UIVertex, without its defaults).
struct CanvasVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(CanvasVertex) == 60, "the canvas vertex layout is 60 bytes");

// The device writes the mapped pointers and sizes (the base part) before the job runs.
struct CanvasGeometryJobData : GeometryJobData
{
    // What the caller asked to have mapped, in vertices and indices.
    uint32_t mappedVertexCount = 0;
    uint32_t mappedIndexCount = 0;
    UIEntryList* list = nullptr;
    bool linear = false;
    bool swizzled = false;
};

// The device's job body; frees the job data.
void FillCanvasGeometryJob(GeometryJobData* data);
// Copies one span's vertices to output[firstOutput ...] with the variant for the job's
// colour space and byte order.
void FillSpanVertices(const UIGeometrySpan& span, uint32_t firstOutput, CanvasVertex* output, bool linear,
                      bool swizzled);
// Releases every span's mesh reference and frees the list.
void ReleaseEntryList(UIEntryList* list);

void CopyUIVerticesLinearSwizzled(const VertexData& source, uint32_t firstVertex, uint32_t count,
                                  CanvasVertex* output, uint32_t firstOutput, const Matrix4x4f& matrix,
                                  const ColorRGBAf& multiplier);
void CopyUIVerticesGammaSwizzled(const VertexData& source, uint32_t firstVertex, uint32_t count,
                                 CanvasVertex* output, uint32_t firstOutput, const Matrix4x4f& matrix,
                                 const ColorRGBAf& multiplier);
void CopyUIVerticesLinear(const VertexData& source, uint32_t firstVertex, uint32_t count,
                          CanvasVertex* output, uint32_t firstOutput, const Matrix4x4f& matrix,
                          const ColorRGBAf& multiplier);
void CopyUIVerticesGamma(const VertexData& source, uint32_t firstVertex, uint32_t count, CanvasVertex* output,
                         uint32_t firstOutput, const Matrix4x4f& matrix, const ColorRGBAf& multiplier);
