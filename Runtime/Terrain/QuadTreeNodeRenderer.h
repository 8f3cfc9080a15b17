#pragma once
// The one-frame renderer of one drawn heightmap patch and material, from the process-wide
// "QuadTreeNodeRenderer" pool. It draws through its TerrainRenderer, which detaches every
// queued node renderer when it is rebuilt or destroyed (a detached one draws nothing).

#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"

#include <cstddef>

class TerrainRenderer;
struct QuadTreeNode;

class QuadTreeNodeRenderer final : public IntermediateRenderer
{
public:
    QuadTreeNodeRenderer(TerrainRenderer& terrain, QuadTreeNode& node);
    ~QuadTreeNodeRenderer() override { m_TerrainNode.RemoveFromList(); }

    // Null when the pool cannot serve a block.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void OnAssetDeleted() override {}

    TerrainRenderer* GetTerrainRenderer() const { return m_Terrain; }
    QuadTreeNode* GetQuadTreeNode() const { return m_QuadTreeNode; }
    ListNode<QuadTreeNodeRenderer>& GetTerrainNode() { return m_TerrainNode; }
    void Detach();

private:
    TerrainRenderer* m_Terrain;
    QuadTreeNode* m_QuadTreeNode;
    ListNode<QuadTreeNodeRenderer> m_TerrainNode;
};
