/*
 * Partitions the soft-occlusion entries of a tree database in the x-z plane and computes the world
 * roots, boxes, view cells and distances used with it. BuildTreeBSP gathers instance indices in
 * one root node, and Split moves them down until they rest in leaves. Nodes hold indices into the
 * database's instance array, so removing or reordering instances there makes the partition stale.
 * InsertLastInstance follows the same plane tests for an instance just appended, and
 * DestroyTreeBSP frees the nodes recursively through their destructor.
 */
#include "Runtime/Terrain/TreeBSP.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <new>
#include <vector>

Vector3f TreeInstanceRoot(const TreeInstance& tree, const Vector3f& terrainPosition,
                          const Vector3f& terrainSize)
{
    return terrainPosition + Scale(tree.position, terrainSize);
}

AABB TreeInstanceBox(const TreeDatabase& database, const TreeInstance& tree, const Vector3f& terrainPosition,
                     const Vector3f& terrainSize)
{
    const Vector3f root = TreeInstanceRoot(tree, terrainPosition, terrainSize);
    const std::vector<TreeDatabase::Prototype>& prototypes = database.GetPrototypes();
    // An index outside the prototype list yields a box of zero size at the root, so callers get a
    // usable position without checking first.
    if (tree.index < 0 || size_t(tree.index) >= prototypes.size())
        return AABB(root, Vector3f(0.0f, 0.0f, 0.0f));
    const AABB& bounds = prototypes[size_t(tree.index)].bounds;
    // Width scales both x and z. Bounds with centre (0,5,0) and extent (2,5,2), at width 0.5 and
    // height 2, give a centre 10 above the root and an extent of (1,10,1).
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    return AABB(root + Scale(bounds.GetCenter(), s), Scale(bounds.GetExtent(), s));
}

int TreeViewCell(const MinMaxAABB& bounds, const Vector3f& p)
{
    // Columns grow with x while rows grow as z falls. For bounds of 0 to 10 on both axes, the
    // point x 12, z -1 has column 2 and row 2, which is cell 8. The direction table for billboard
    // sorting uses the same numbering.
    const int column = p.x > bounds.GetMax().x ? 2 : (p.x > bounds.GetMin().x ? 1 : 0);
    const int row = p.z > bounds.GetMax().z ? 0 : (p.z > bounds.GetMin().z ? 1 : 2);
    return column + 3 * row;
}

float SqrXZDistance(const MinMaxAABB& bounds, const Vector3f& p)
{
    float e = 0.0f;
    const Vector3f c = bounds.GetCenter();
    const Vector3f h = bounds.GetExtent();
    // Height is skipped. With centre 5 and half size 5 on both axes, the point x 13, z 5 adds (8 -
    // 5) squared on x and nothing on z, giving 9.
    for (int axis : {0, 2})
    {
        const float u = p[axis] - c[axis];
        if (u < -h[axis])
            e += (u + h[axis]) * (u + h[axis]);
        else if (u > h[axis])
            e += (u - h[axis]) * (u - h[axis]);
    }
    return e;
}

TreeBSPNode::TreeBSPNode(TreeDatabase& owner) : database(&owner), instances(kMemTerrain) {}

void TreeBSPNode::DestroyBillboardMeshes()
{
    if (billboardMesh != nullptr)
        Object::DestroySingleObject(billboardMesh);
    billboardMesh = nullptr;
    for (Mesh* part : billboardParts)
        Object::DestroySingleObject(part);
    billboardParts.clear();
    // AddVisibleLeaf rebuilds the meshes of a leaf in state 0, so clearing it here is what brings
    // the quads back.
    meshState = 0;
}

TreeBSPNode::~TreeBSPNode()
{
    DestroyBillboardMeshes();
    DestroyTreeBSP(front);
    DestroyTreeBSP(back);
}

namespace
{
// Allocates under the same memory label that DestroyTreeBSP frees with; the two must stay paired.
TreeBSPNode* NewNode(TreeDatabase& database)
{
    return new (kMemTerrain, false, 16, __FILE__, __LINE__) TreeBSPNode(database);
}

void Split(TreeBSPNode& node, const Vector3f& position, const Vector3f& size, int limit)
{
    const std::vector<TreeInstance>& trees = node.database->GetInstances();
    // Set before any early return, so inner nodes have bounds as well as leaves.
    node.bounds = MinMaxAABB();
    for (int i : node.instances)
        node.bounds.Encapsulate(TreeInstanceBox(*node.database, trees[size_t(i)], position, size));
    if (node.instances.empty())
        node.bounds = MinMaxAABB(position, position);
    if (int(node.instances.size()) <= limit)
        return;
    // The plane is chosen from the roots, not the boxes, so a wide crown does not shift it.
    MinMaxAABB roots;
    for (int i : node.instances)
        roots.Encapsulate(TreeInstanceRoot(trees[size_t(i)], position, size));
    const float halfX = (roots.GetMax().x - roots.GetMin().x) * 0.5f;
    const float halfZ = (roots.GetMax().z - roots.GetMin().z) * 0.5f;
    if (halfX <= 1e-6f && halfZ <= 1e-6f)
        return;
    node.planeNormal = halfX > halfZ ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, 1.0f);
    // Roots from x 10 to 30 give the plane x = 20 and a distance of -20. A root at exactly 20
    // evaluates to 0 and goes to the back.
    node.planeDistance = -Dot(node.planeNormal, roots.GetCenter());
    dynamic_array<int> frontList(kMemTerrain), backList(kMemTerrain);
    for (int i : node.instances)
        (node.InFront(TreeInstanceRoot(trees[size_t(i)], position, size)) ? frontList : backList)
            .push_back(i);
    // Rounding can put all roots on one side. The node then stays a leaf with its list intact;
    // splitting on would recurse without progress.
    if (frontList.empty() || backList.empty())
        return;
    node.instances.clear();
    node.front = NewNode(*node.database);
    node.back = NewNode(*node.database);
    node.front->instances = std::move(frontList);
    node.back->instances = std::move(backList);
    Split(*node.front, position, size, limit);
    Split(*node.back, position, size, limit);
}
} // namespace

TreeBSPNode* BuildTreeBSP(TreeDatabase& database, const Vector3f& position, const Vector3f& size, int limit)
{
    const std::vector<TreeInstance>& trees = database.GetInstances();
    const std::vector<TreeDatabase::Prototype>& prototypes = database.GetPrototypes();
    dynamic_array<int> soft(kMemTerrain);
    for (size_t i = 0; i < trees.size(); ++i)
    {
        const int p = trees[i].index;
        // Instances with an out-of-range prototype are left out, so code that reads a leaf's
        // prototypes can index without a check.
        if (p >= 0 && size_t(p) < prototypes.size() &&
            prototypes[size_t(p)].type == TreeDatabase::kPrototypeSoftOcclusion)
            soft.push_back(int(i));
    }
    if (soft.empty())
        return nullptr;
    TreeBSPNode* root = NewNode(database);
    root->instances = std::move(soft);
    Split(*root, position, size, limit);
    return root;
}

void DestroyTreeBSP(TreeBSPNode* node)
{
    if (node != nullptr)
        delete_internal(node, kMemTerrain);
}

// Call it after appending to the database. The prototype's type and index are not tested here,
// unlike in BuildTreeBSP, so the caller has to choose suitable instances.
bool TreeBSPNode::InsertLastInstance(const Vector3f& position, const Vector3f& size, int limit)
{
    const std::vector<TreeInstance>& trees = database->GetInstances();
    if (trees.empty())
        return false;
    const int index = int(trees.size()) - 1;
    const AABB box = TreeInstanceBox(*database, trees.back(), position, size);
    const Vector3f root = TreeInstanceRoot(trees.back(), position, size);
    TreeBSPNode* node = this;
    for (;;)
    {
        // Grows the boxes on the way down, before the leaf is known to have room; after a false
        // return they already include the new tree.
        node->bounds.Encapsulate(box);
        if (node->IsLeaf())
            break;
        node = node->InFront(root) ? node->front : node->back;
    }
    node->sortedCell = -1;
    if (node->billboardMesh != nullptr)
        node->DestroyBillboardMeshes();
    // With a limit of 500, a leaf takes its 1000th instance and refuses the next.
    if (int(node->instances.size()) >= 2 * limit)
        return false;
    // An empty leaf's box is a placeholder, so it is replaced instead of stretched to the new
    // tree.
    if (node->instances.empty())
        node->bounds = MinMaxAABB(box.GetMin(), box.GetMax());
    node->instances.push_back(index);
    return true;
}
