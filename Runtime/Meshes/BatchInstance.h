#pragma once
// One object queued for a batched draw, and what a renderer receives when several queued
// objects are handed to it at once (BaseRenderer::RenderMultiple).

#include "Runtime/Foundation/Math/Matrix4x4.h"

#include <cstddef>
#include <cstdint>

class BaseRenderer;

struct BatchInstance
{
    Matrix4x4f worldMatrix;
    BaseRenderer* renderer = nullptr;
    int subsetIndex = 0;
    // Transform type flags of the world matrix (bit 2: odd negative scale).
    uint32_t transformType = 0;
    // kBatchInstanceNotBatchable: drawn on its own, never merged into a dynamic batch.
    uint32_t batchFlags = 0;
};
enum
{
    kBatchInstanceNotBatchable = 1u << 0
};
// 64-bit layout: the matrix, the renderer pointer at 64, subset, type and flags after it.
static_assert(sizeof(BatchInstance) == 88 && offsetof(BatchInstance, renderer) == 64 &&
                  offsetof(BatchInstance, transformType) == 76 && offsetof(BatchInstance, batchFlags) == 80,
              "matrix, renderer pointer, subset index, transform type, batch flags");

struct RenderMultipleMeshData
{
    const BatchInstance* instances = nullptr;
    size_t count = 0;
    // False: the renderer draws the instances one after another without merging them.
    bool dynamicBatching = false;
};
