#pragma once
// Pieces the forward and vertex-lit loops share: the walk over the render manager's
// render-queue hooks and the scene's lightmap binding table.

#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/SceneCulling.h"

class LightmapSettings;
struct LightmapBindingSource;
struct LightPair;

// The render manager's render-queue hooks of the loop's queue range, invoked in queue order
// as the pass reaches their queues; each is invoked at most once per pass.
class RenderableWalker
{
public:
    explicit RenderableWalker(const RenderLoop& loop) : m_Loop(loop)
    {
        if (!loop.skipRenderables)
            m_Hooks = GetRenderQueueHookMap();
        if (m_Hooks != nullptr)
            m_Next = m_Hooks->lower_bound(loop.queueStart);
    }
    // Invokes the hooks whose queue is at most `queue` (and below the range's end).
    void InvokeUpTo(int queue, ShaderLab::ShaderPassContext& context)
    {
        if (m_Hooks == nullptr)
            return;
        while (m_Next != m_Hooks->end() && m_Next->first < m_Loop.queueEnd && m_Next->first <= queue)
        {
            RenderQueueHook* hook = m_Next->second;
            ++m_Next;
            if (hook != nullptr && m_Loop.cullResults != nullptr)
                hook->RenderRenderable(*m_Loop.cullResults, context);
        }
    }

private:
    const RenderLoop& m_Loop;
    const RenderQueueHookMap* m_Hooks = nullptr;
    RenderQueueHookMap::const_iterator m_Next;
};

// The scene's lightmap textures (of the render's light-map settings), taken again whenever a
// lightmap manager changes them.
const LightmapBindingSource& ForwardLightmapSource(const LightmapSettings* settings);
// The record's slice of the cull results' per-object light lists (none when the results carry
// no lists or the record is not theirs).
void RecordLightPairs(const CullResults* cull, const VisibleRendererRecord* record, const LightPair*& pairs,
                      int& count);
// The vertex-lit pass choice: "ALWAYS" always, "VERTEX" without a lightmap, "VERTEXLM" or
// "VERTEXLMRGBM" with one (by the RGBM capability); no other light mode.
bool AcceptsVertexLitPass(int lightMode, bool lightmapped, bool rgbm);
