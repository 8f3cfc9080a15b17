#pragma once
// Set-up shared by the terrain tests: TerrainData, Terrain and Camera with their real
// factories; a test component class (kTerrainListenerClass) that records every
// "OnTerrainChanged" it receives as "<tag>:<flags>"; the terrain manager installed; a physics
// module that makes real kit heightfields and records each description it is handed (or
// fails when asked); a physics user that counts its rebuilds; a time manager whose frames the
// test advances; scene objects with terrains and cameras; the asset's stored form.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ITerrainManager.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/TerrainRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace terraintest
{
const ClassIDType kTerrainListenerClass = gotest::kTestComponentC;

inline std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}
inline void Hear(void* receiver, int, MessageData& data)
{
    Heard().push_back(static_cast<gotest::TestComponent*>(receiver)->Tag() + ":" +
                      std::to_string(data.GetInt()));
}

template <class T> void UseRealFactory()
{
    classtest::UseOwnFactories<T>();
}

// One kit foundation and physics object for the process (the kit allows one of each).
class KitAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* pointer) override { std::free(pointer); }
};
class KitErrors : public physx::PxErrorCallback
{
public:
    void reportError(int, const char* message, const char*, int) override { errors.push_back(message); }
    std::vector<std::string> errors;
};
inline physx::PxPhysics& Kit()
{
    static KitAllocator allocator;
    static KitErrors errors;
    static physx::PxFoundation* foundation =
        physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, allocator, errors);
    static physx::PxPhysics* physics = physx::PxCreatePhysics(physx::PX_PHYSICS_VERSION, *foundation,
                                                              physx::PxTolerancesScale(), false, nullptr);
    return *physics;
}

// The physics module as the heightmap sees it: real kit heightfields, each description's
// samples recorded.
class RecordingPhysics : public IPhysics
{
public:
    MonoObject* ConvertContactToMono(const MessageData&) override { return nullptr; }
    physx::PxHeightField* CreateHeightField(const physx::PxHeightFieldDesc& description) override
    {
        Description d;
        d.rows = description.nbRows;
        d.columns = description.nbColumns;
        d.thickness = description.thickness;
        d.convexEdgeThreshold = description.convexEdgeThreshold;
        const auto* samples = static_cast<const uint32_t*>(description.samples.data);
        d.samples.assign(samples, samples + size_t(d.rows) * d.columns);
        descriptions.push_back(d);
        return Kit().createHeightField(description);
    }
    struct Description
    {
        uint32_t rows = 0, columns = 0;
        float thickness = 0.0f, convexEdgeThreshold = 0.0f;
        std::vector<uint32_t> samples;
    };
    std::vector<Description> descriptions;
};

// Installs a recording physics module for its lifetime.
struct InstalledPhysics
{
    RecordingPhysics physics;
    IPhysics* previous = GetIPhysics();
    InstalledPhysics() { SetIPhysics(&physics); }
    ~InstalledPhysics() { SetIPhysics(previous); }
};

// A collider stand-in: links itself into a heightmap's physics users and counts rebuilds.
class RecordingPhysicsUser : public HeightmapPhysicsUser
{
public:
    explicit RecordingPhysicsUser(Heightmap& heightmap) : node(this) { heightmap.AddPhysicsUser(node); }
    void RecreateHeightfieldShape() override { ++rebuilds; }
    ListNode<HeightmapPhysicsUser> node;
    int rebuilds = 0;
};

inline void EnsureTerrain()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    camtest::EnsureCameraClass();
    classtest::RegisterAbsent<Behaviour>();
    RegisterTerrainDataClass();
    RegisterTerrainClass();
    UseRealFactory<TerrainData>();
    UseRealFactory<Terrain>();
    UseRealFactory<Mesh>();
    UseRealFactory<Texture2D>();
    Object::InitializeAllClasses();
    gotest::BeginMessageRegistration();
    Camera::InitializeClass();
    Zelva::GameObject::RegisterMessageHandler(kTerrainListenerClass, kTerrainChanged, &Hear,
                                              kMessageParamInt);
    Zelva::GameObject::InitializeMessageHandlers();
    Behaviour::InitializeClass();
    InitializeTerrainRendererStatics();
    if (GetITerrainManager() == nullptr)
        InitializeTerrainManager();
}

inline TerrainData* NewTerrainData(int resolution = 33, const Vector3f& size = Vector3f(32, 10, 32))
{
    EnsureTerrain();
    auto* data = static_cast<TerrainData*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(TerrainData::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    data->Reset();
    data->GetHeightmap().SetResolution(resolution);
    data->GetHeightmap().SetSize(size);
    return data;
}

// The asset's stored form (streamed, native byte order), and the asset read from it.
inline dynamic_array<uint8_t> WriteStored(TerrainData& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(streamtest::WriteStreamed(data, bytes));
    return bytes;
}
inline void ReadStored(TerrainData& data, const dynamic_array<uint8_t>& bytes)
{
    streamtest::ReadStreamed(data, bytes);
}

// A resource image holding the bytes, read back whole from a temporary file.
inline std::unique_ptr<ResourceImage> ResourceImageOf(const std::vector<uint8_t>& bytes)
{
    const std::string path =
        std::string(::testing::TempDir()) + "zelva_terrain_image_" + std::to_string(::getpid());
    EXPECT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path.c_str()));
    std::unique_ptr<ResourceImage> image(new ResourceImage(path, true));
    DeleteFileOrDirectory(path.c_str());
    EXPECT_EQ(image->GetSize(), bytes.size());
    return image;
}

// Runs `read` (given the native streamed reader) over the stream with the reader's
// resource-image mode armed over `image` before each array that `read` arms.
template <class Read>
void ReadWithResourceImage(const std::vector<uint8_t>& stream, ResourceImage& image, Read read)
{
    MemoryCacheReader cacher(stream.data(), stream.size());
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(cacher, 0, stream.size());
    ResourceImageGroup group;
    group.resourceImages[kGPUResourceImage] = &image;
    reader.GetCachedReader().SetResourceImageGroup(group);
    read(reader);
    reader.GetCachedReader().End();
}

template <class T> void AppendBytes(std::vector<uint8_t>& bytes, const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

// A ramp rising along x from 0 to full height.
inline void FillRamp(TerrainData& data)
{
    Heightmap& map = data.GetHeightmap();
    const int w = map.GetWidth(), h = map.GetHeight();
    std::vector<float> heights(size_t(w) * h);
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j)
            heights[size_t(j) * w + i] = float(i) / float(w - 1);
    map.SetHeights(0, 0, w, h, heights.data(), false);
}

// A scene object with a Terrain over the asset (activated: the terrain joins the manager).
inline Terrain* NewTerrain(TerrainData* data, const Vector3f& position, Zelva::GameObject** out = nullptr,
                           bool activate = true)
{
    EnsureTerrain();
    Zelva::GameObject* go = gotest::NewSceneObject("terrain");
    go->QueryComponentTransform()->SetPosition(position);
    auto* terrain = static_cast<Terrain*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(Terrain::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    terrain->Reset();
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    go->AddComponentInternal(terrain);
    if (activate)
        go->Activate();
    if (out != nullptr)
        *out = go;
    return terrain;
}

// A time manager in the context whose frame count the test advances.
class FrameCounter
{
public:
    FrameCounter()
    {
        m_Time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Time->ResetTime(true);
        StoreManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    ~FrameCounter()
    {
        StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Time);
    }
    void Advance(int frames)
    {
        for (int i = 0; i < frames; ++i)
            m_Time->Update();
    }
    int Frame() const { return m_Time->GetFrameCount(); }

private:
    TimeManager* m_Time;
};
} // namespace terraintest
