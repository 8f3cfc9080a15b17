#pragma once
// The binary space partition of a terrain's soft-occlusion tree instances, which the tree
// renderer walks every frame from far to near. Leaves hold at most the build limit (500)
// instances; insertion lets a leaf grow to twice that before it asks for a rebuild. Inner nodes
// split along x or z at the centre of their instances' roots; instances exactly on one point
// stay in one leaf whatever their number. Distances are measured in the x-z plane. Main thread
// only.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <vector>

class Mesh;
class TreeDatabase;
struct TreeInstance;

// World root of an instance: terrain position + normalised position x terrain size.
Vector3f TreeInstanceRoot(const TreeInstance& tree, const Vector3f& terrainPosition,
                          const Vector3f& terrainSize);
// World box of an instance: its prototype's bounds scaled by (width, height, width) at its root.
AABB TreeInstanceBox(const TreeDatabase& database, const TreeInstance& tree, const Vector3f& terrainPosition,
                     const Vector3f& terrainSize);
// The view cell (0..8) of a camera position for a leaf's bounds; 4 above or inside its x-z extent.
int TreeViewCell(const MinMaxAABB& bounds, const Vector3f& camera);
// Squared x-z distance from a point to a box (0 inside its x-z extent).
float SqrXZDistance(const MinMaxAABB& bounds, const Vector3f& point);

struct TreeBSPNode
{
    explicit TreeBSPNode(TreeDatabase& database);
    ~TreeBSPNode();
    TreeBSPNode(const TreeBSPNode&) = delete;
    TreeBSPNode& operator=(const TreeBSPNode&) = delete;

    bool IsLeaf() const { return front == nullptr; }
    // Adds the database's last instance below this node; false (nothing added) when its leaf
    // already holds 2 x limit instances.
    bool InsertLastInstance(const Vector3f& terrainPosition, const Vector3f& terrainSize, int limit);
    // The side of the splitting plane a point lies on (true: front).
    bool InFront(const Vector3f& point) const { return Dot(planeNormal, point) + planeDistance > 0.0f; }
    // Destroys the leaf's quad meshes (meshState 0).
    void DestroyBillboardMeshes();

    TreeDatabase* database;
    dynamic_array<int> instances;
    MinMaxAABB bounds;
    // The leaf's quads: the first 16384 in billboardMesh, the rest (a leaf of trees on one
    // point may hold any number) in further meshes, so that 16-bit indices reach every vertex.
    Mesh* billboardMesh = nullptr;
    std::vector<Mesh*> billboardParts;
    int sortedCell = -1;
    int viewCell = 0;
    int meshState = 0;
    Vector3f planeNormal = Vector3f(1.0f, 0.0f, 0.0f);
    float planeDistance = 0.0f;
    TreeBSPNode* front = nullptr;
    TreeBSPNode* back = nullptr;
};

// The partition of every soft-occlusion instance, or null when there is none.
TreeBSPNode* BuildTreeBSP(TreeDatabase& database, const Vector3f& terrainPosition,
                          const Vector3f& terrainSize, int limit);
// Frees the node, its children, lists and leaf meshes.
void DestroyTreeBSP(TreeBSPNode* node);
