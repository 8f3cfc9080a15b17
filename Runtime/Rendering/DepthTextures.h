#pragma once
// Drawing objects into a camera's depth texture (with each opaque material's shadow-caster
// pass) and into its depth-normals texture or any replacement render (with a replacement
// shader chosen per object by a tag).

#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Meshes/BaseRenderer.h"

#include <cstdint>
#include <vector>

class CameraView;
class RenderTexture;
class Shader;
struct VisibleRendererRecord;
namespace Zelva
{
class Material;
}
namespace ShaderLab
{
class ShaderPassContext;
}

// One drawable material slot, with its sort key: sub-shader (bits 27-31), static batch
// (19-26), a coarse distance bucket (9-18) and material id bits (4-8).
struct DepthDrawEntry
{
    uint32_t key = 0;
    int32_t subShader = 0;
    Zelva::Material* material = nullptr;
    const VisibleRendererRecord* node = nullptr;
    Shader* shader = nullptr;
    int32_t materialIndex = 0;
    GlobalLayeringData sortingKey = kDefaultGlobalLayeringData;
    uint16_t distanceSortPriority = 0;
};

uint32_t MakeDepthEntryKey(int subShader, int staticBatchIndex, float distance, int materialInstanceID);

// Entries of the depth texture: opaque materials (queue up to 2500) with a shadow-caster pass;
// renderers that only cast shadows are left out. replacementTag -1: no tag.
void BuildDepthEntriesFromNodes(const VisibleRendererRecord* records, size_t count, Shader* replacement,
                                int replacementTag, const Matrix4x4f& worldToCamera,
                                std::vector<DepthDrawEntry>& entries);
// Entries of a replacement render: every material slot whose shader (null: the default
// material) has a matching sub-shader of the replacement shader by the tag (empty: sub-shader 0).
void BuildReplacementEntriesFromNodes(const VisibleRendererRecord* records, size_t count, Shader* replacement,
                                      const char* tagName, std::vector<DepthDrawEntry>& entries);

// The renders below draw for the view given: its world-to-camera matrix is the view matrix (the
// default matrix without a view).
void RenderDepthFromNodes(const VisibleRendererRecord* records, size_t count, Shader* replacement,
                          int replacementTag, bool flushUnbatched, const CameraView* view,
                          ShaderLab::ShaderPassContext& context);
void RenderDepthFromList(const RenderObjectDataContainer& objects, Shader* replacement, int replacementTag,
                         bool flushUnbatched, const CameraView* view, ShaderLab::ShaderPassContext& context);
void RenderReplacementFromNodes(const VisibleRendererRecord* records, size_t count, Shader* replacement,
                                const char* tagName, const CameraView* view,
                                ShaderLab::ShaderPassContext& context);
void RenderReplacementFromList(const RenderObjectDataContainer& objects, Shader* replacement,
                               const char* tagName, const CameraView* view,
                               ShaderLab::ShaderPassContext& context);

// After the transparent pass: the depth texture (bit 0 of the camera's depth-texture mode, on
// devices that sample depth) and the depth-normals texture (bit 1) get the list's objects too
// (the forward-only objects of the deferred paths). Nothing without a depth texture or objects.
void RenderDepthAfterTransparent(RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                 const RenderObjectDataContainer& objects, Shader* replacement,
                                 int replacementTag, bool depthIsCopy, CameraView& camera,
                                 ShaderLab::ShaderPassContext& context);

// The built-in "Hidden/Camera-DepthNormalTexture" shader when the script mapper has it and
// the device supports it, else null; looked up on every call.
Shader* GetCameraDepthNormalsShader();
