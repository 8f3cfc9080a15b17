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
};

struct RenderMultipleMeshData
{
    const BatchInstance* instances = nullptr;
    size_t count = 0;
    // False: the renderer draws the instances one after another without merging them.
    bool dynamicBatching = false;
};
