// The per-camera tree pass over 50,000 soft-occlusion instances spread over an 8 km terrain,
// camera near one corner looking along +x with a 1 km tree distance, billboards from 50 m and
// a 5 m cross-fade: the tree renderer's walk of its partition (leaves beyond the tree
// distance skipped whole, near and far lists, far trees sorted farthest first) against a
// linear pass over every instance with the same distance rules and the same sort, in the same
// run. Prints the ratio.

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/TreeBSP.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
// Builds one terrain with a single tree prototype and random instances, then runs two ways of
// sorting those instances into near and far lists. The scene is a shared static holding the
// terrain data, the renderer, the frustum planes and the distances, so both passes get the same
// input. The renderer keeps its lists inside itself, while the linear pass fills the two vectors
// of the scene. Before any timing, main runs each pass once and prints the list sizes, so the work
// of the two can be compared next to the ratio.
constexpr int kTrees = 50000;
const Vector3f kTerrainSize(8000.0f, 100.0f, 8000.0f);
const Vector3f kCamera(500.0f, 10.0f, 4000.0f);

template <class T> T* Produce()
{
    return static_cast<T*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
}

// Registers the class unless its ID already has type information, then switches the type to its
// real factory. The terrain test support may have run before this, which is why registration is
// conditional.
template <class T> void Register(void (*registerClass)())
{
    if (Object::ClassIDToRTTI(T::GetClassIDStatic()) == nullptr)
        registerClass();
    terraintest::UseRealFactory<T>();
}

struct Scene
{
    TerrainData* data = nullptr;
    TreeRenderer* renderer = nullptr;
    TreeDistances distances = TreeRenderer::ComputeDistances(1000.0f, 50.0f, 5.0f, true);
    Plane planes[6];
    std::vector<int> nearTrees, farTrees;

    // The order matters: the terrain support and the classes come first, then class
    // initialisation, and after that the objects made from those classes.
    Scene()
    {
        terraintest::EnsureTerrain();
        Register<MeshFilter>(&RegisterMeshFilterClass);
        Register<MeshRenderer>(&RegisterMeshRendererClass);
        if (Object::ClassIDToRTTI(Zelva::Material::GetClassIDStatic()) == nullptr)
            Zelva::Material::RegisterClass();
        terraintest::UseRealFactory<Zelva::Material>();
        Object::InitializeAllClasses();
        data = terraintest::NewTerrainData(33, kTerrainSize);
        // One soft-occlusion prototype: a 4 m wide, 10 m high tree.
        Zelva::GameObject* prefab = gotest::NewGameObject("tree");
        gotest::NewTransformOf<Transform>(prefab);
        Mesh* mesh = Produce<Mesh>();
        // The box is given as centre and half size: centre (0, 5, 0) with extents (2, 5, 2) spans
        // x from -2 to 2 and y from 0 to 10, so the tree stands on its root.
        mesh->SetLocalAABB(AABB(Vector3f(0, 5, 0), Vector3f(2, 5, 2)));
        MeshFilter* filter = Produce<MeshFilter>();
        prefab->AddComponentInternal(filter);
        filter->SetSharedMesh(PPtr<Mesh>(mesh));
        MeshRenderer* meshRenderer = Produce<MeshRenderer>();
        prefab->AddComponentInternal(meshRenderer);
        // The slot has to exist before material 0 can be assigned.
        meshRenderer->SetMaterialCount(1);
        meshRenderer->SetMaterial(PPtr<Material>::FromInstanceID(Produce<Zelva::Material>()->GetInstanceID()),
                                  0);
        TreePrototype prototype;
        prototype.prefab = prefab;
        data->GetTreeDatabase().SetTreePrototypes({prototype});
        // The fixed seed repeats the same layout from run to run, so times from separate runs of
        // one build are comparable.
        std::mt19937 random(114);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<TreeInstance> trees(kTrees);
        // Positions are fractions of the terrain size, not metres: 0.5 along x is 4000 m on this
        // 8000 m terrain.
        for (TreeInstance& tree : trees)
            tree.position = Vector3f(unit(random), 0.0f, unit(random));
        data->GetTreeDatabase().SetTreeInstances(trees);
        // Created after the prototypes and instances are in the database, which it takes as its
        // source.
        renderer = new TreeRenderer(data->GetTreeDatabase(), Vector3f(0, 0, 0));
        // Looking along +x from the camera, 60 degrees wide, out to the tree distance.
        Matrix4x4f projection, view, clip;
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
        view.SetIdentity();
        // The angle is a quarter turn about y in radians, which points the camera along +x. The -1
        // scale flips z because the projection looks down negative z in view space. This matrix
        // maps camera to world, so it is inverted before it is combined with the projection.
        view.SetTRS(kCamera, EulerToQuaternion(Vector3f(0.0f, 1.5707964f, 0.0f)), Vector3f(1, 1, -1));
        view.Invert_Full();
        MultiplyMatrices4x4(&projection, &view, &clip);
        ExtractProjectionPlanes(clip, planes);
    }

    // Every instance measured and tested, the same rules as the partition walk.
    void LinearPass()
    {
        // Clearing keeps the capacity, so repeated passes do not pay for growing the vectors
        // again.
        nearTrees.clear();
        farTrees.clear();
        std::vector<TreeInstance>& trees = data->GetTreeDatabase().GetInstances();
        // Distances are compared as squares, which spares a square root for every tree.
        const float meshSqr = distances.meshDistance * distances.meshDistance;
        const float treeSqr = distances.treeDistance * distances.treeDistance;
        for (size_t i = 0; i < trees.size(); ++i)
        {
            TreeInstance& tree = trees[i];
            const Vector3f r = TreeInstanceRoot(tree, Vector3f(0, 0, 0), kTerrainSize);
            // Height is ignored. A root at x 800, z 4400 is 300 and 400 away from the camera,
            // giving 250,000, the square of 500 m.
            const float d2 = (r.x - kCamera.x) * (r.x - kCamera.x) + (r.z - kCamera.z) * (r.z - kCamera.z);
            // Stored in the instance itself because the sort below reads it back as its key.
            tree.temporaryDistance = d2;
            // A tree exactly at the tree distance is already dropped.
            if (d2 >= treeSqr)
                continue;
            if (d2 >= meshSqr &&
                IntersectAABBFrustumFull(
                    TreeInstanceBox(data->GetTreeDatabase(), tree, Vector3f(0, 0, 0), kTerrainSize), planes))
                farTrees.push_back(int(i));
            else
                nearTrees.push_back(int(i));
        }
        // The larger squared distance goes first; trees at equal distance keep their instance
        // order.
        std::stable_sort(farTrees.begin(), farTrees.end(),
                         [&trees](int a, int b)
                         { return trees[size_t(a)].temporaryDistance > trees[size_t(b)].temporaryDistance; });
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_TreePassPartition(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        // The result stays in the renderer, so the far list is read back from there to keep the
        // work observable.
        scene.renderer->Traverse(scene.planes, kCamera, scene.distances);
        benchmark::DoNotOptimize(scene.renderer->GetFarInstances().data());
    }
}

void BM_TreePassLinear(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        scene.LinearPass();
        benchmark::DoNotOptimize(scene.farTrees.data());
    }
}

BENCHMARK(BM_TreePassPartition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreePassLinear)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Building the scene here keeps its cost out of the first benchmark's time.
    Scene& scene = TheScene();
    scene.renderer->Traverse(scene.planes, kCamera, scene.distances);
    scene.LinearPass();
    // Counts the trees held by the visible leaves, which the partition reports as whole leaves and
    // not in its near and far lists.
    size_t inLeaves = 0;
    for (const TreeBSPNode* leaf : scene.renderer->GetVisibleLeaves())
        inLeaves += leaf->instances.size();
    std::printf("%d trees: partition %zu near, %zu far, %zu leaves beyond the mesh distance (%zu trees); "
                "linear %zu near, %zu far\n",
                kTrees, scene.renderer->GetNearInstances().size(), scene.renderer->GetFarInstances().size(),
                scene.renderer->GetVisibleLeaves().size(), inLeaves, scene.nearTrees.size(),
                scene.farTrees.size());
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    // The last element of the vector is not counted as an argument.
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_TreePassPartition", "BM_TreePassLinear");
    benchmark::Shutdown();
    return 0;
}
