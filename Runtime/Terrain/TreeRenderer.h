#pragma once
// The trees of one terrain as one camera draws them. Soft-occlusion trees near the camera are
// drawn as their mesh, bent by the wind and squashed towards a billboard as they approach the
// billboard distance; the instances are found through a partition of the terrain's trees
// (TreeBSP.h) walked from far to near. Without the tree imposter texture (not part of this
// build) the billboard distance ends the drawing: trees beyond it are not drawn. A renderer
// whose database has no renderable prototype does nothing at all. Main thread only.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"

#include <vector>

class Camera;
class Light;
class MaterialPropertyBlock;
class TreeDatabase;
struct TreeBSPNode;
struct TreeInstance;

// The distance rules of one frame.
struct TreeDistances
{
    float billboardStart = 0.0f; // where the squash towards the billboard starts
    float fade = 0.0f;           // length of the squash
    float meshDistance = 0.0f;   // meshes nearer than this
    float treeDistance = 0.0f;   // nothing beyond this
};

class TreeRenderer
{
public:
    enum
    {
        kLeafLimit = 500
    };

    TreeRenderer(TreeDatabase& database, const Vector3f& position);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // Tree distance D, billboard distance B, cross-fade length F; without imposters D becomes B
    // and F 0.
    static TreeDistances ComputeDistances(float treeDistance, float billboardDistance, float crossFadeLength,
                                          bool impostersSupported);
    // The smooth step of a near tree at squared distance d2 between billboardStart and
    // meshDistance: 1 at the start (full tree), 0 at the mesh distance.
    static float FadeAmount(const TreeDistances& distances, float d2);
    // (1 - d) x 0.04 + d: how flat a tree is squashed.
    static float SquashAmount(float fade) { return 0.04f + 0.96f * fade; }
    // Wind vector and bend matrix of a tree with the bounds, bend amount and time.
    static void ComputeBendMatrix(const AABB& bounds, float bend, float t, Vector4f& wind,
                                  Matrix4x4f& matrix);

    // Walks the partition and queues this frame's near trees on the camera; the first four
    // directional lights become the global tree light directions and colours.
    void Render(Camera& camera, const std::vector<Light*>& lights, float treeDistance,
                float billboardDistance, float crossFadeLength, int maximumFullLODCount, int layer);
    // "_TerrainTreeLightDirections0..3" and "_TerrainTreeLightColors0..3" of the global sheet:
    // the directions of the first four lights (the others left as they were), their colours
    // as the lights keep them for rendering, zero colours for the rest.
    static void SetTreeLights(const std::vector<Light*>& lights);
    // The partition walk of one frame (Render's first half): fills the near list, the far list
    // (sorted farthest first) and the scratch distances.
    void Traverse(const Plane planes[6], const Vector3f& cameraPosition, const TreeDistances& distances);

    // Rebuilds the partition (the trees or heights changed).
    void ReloadTrees();
    // Inserts the database's last instance (just planted); rebuilds when the leaf is full.
    void InjectTree(const TreeInstance& tree);
    // Scales changed: nothing to refresh, the near trees are measured every frame.
    void UpdateTreeInstance(int index);
    void SetLightProbeRange(int offset, int count)
    {
        m_ProbeOffset = offset;
        m_ProbeCount = count;
    }
    int GetLightProbeOffset() const { return m_ProbeOffset; }
    int GetLightProbeCount() const { return m_ProbeCount; }
    const Vector3f& GetPosition() const { return m_Position; }
    // Null when no prototype could be drawn at construction.
    TreeDatabase* GetDatabase() const { return m_Database; }
    const TreeBSPNode* GetPartition() const { return m_Root; }
    const dynamic_array<int>& GetNearInstances() const { return m_NearInstances; }
    const dynamic_array<int>& GetFarInstances() const { return m_FarInstances; }
    // The leaves wholly beyond the mesh distance in view this frame (each one billboard mesh
    // once the imposter texture exists).
    const dynamic_array<TreeBSPNode*>& GetVisibleLeaves() const { return m_VisibleLeaves; }

private:
    void RebuildPartition();
    void TraverseNode(TreeBSPNode& node, const Plane planes[6], const Vector3f& p, float meshSqr,
                      float treeSqr);
    void DrawNearTree(Camera& camera, int instance, const TreeDistances& distances, float t, int layer);

    TreeDatabase* m_Database = nullptr;
    Vector3f m_TerrainSize;
    Vector3f m_Position;
    TreeBSPNode* m_Root = nullptr;
    dynamic_array<int> m_NearInstances;
    dynamic_array<int> m_FarInstances;
    dynamic_array<TreeBSPNode*> m_VisibleLeaves;
    int m_Layer = -1;
    int m_ProbeOffset = -1;
    int m_ProbeCount = 0;
};
