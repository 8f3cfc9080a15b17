#pragma once
// The objects the device client hands out before the worker has made the real ones. A
// command that creates a real object carries the client object's address; the worker
// stores the real object into it, and later commands carry the same address, from which
// the worker reads the real object back. Without serialization the client stores the real
// object at once.

#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>

// Limits of the compute records: constant buffers per update and entries per resource list.
const unsigned kMaxComputeConstantBuffers = 16;
const unsigned kMaxComputeResources = 16;

// One per distinct render-state description (its sourceState), kept by the client for its
// whole life; the worker stores the real device's state object in it.
template <typename DeviceState> struct ClientDeviceState : public DeviceState
{
    const DeviceState* realState = nullptr;
};
typedef ClientDeviceState<DeviceBlendState> ClientDeviceBlendState;
typedef ClientDeviceState<DeviceDepthState> ClientDeviceDepthState;
typedef ClientDeviceState<DeviceStencilState> ClientDeviceStencilState;
typedef ClientDeviceState<DeviceRasterState> ClientDeviceRasterState;

// Bytes of one index: the devices' index writes count indices, the client's staging block and
// its write command count bytes.
const std::uint32_t kIndexBytes = 2;

// What the client keeps beside the base buffer fields of an index or vertex buffer.
template <typename RealBuffer> struct ClientDeviceBufferData
{
    // The staging block of an open BeginWrite.
    void* stagingBlock = nullptr;
    std::uint32_t stagingOffset = 0;
    std::uint32_t stagingSize = 0;
    RealBuffer* realBuffer = nullptr;
    bool lost = false;
};

class ClientDeviceIndexBuffer : public IndexBuffer
{
public:
    ClientDeviceBufferData<IndexBuffer> client;
    void ResetForLostDevice() override { client.lost = true; }
    bool IsContentsLost() const override { return client.lost; }
    bool IsLost() const { return client.lost; }
};

class ClientDeviceVertexBuffer : public VertexBuffer
{
public:
    ClientDeviceBufferData<VertexBuffer> client;
    void ResetForLostDevice() override { client.lost = true; }
    bool IsContentsLost() const override { return client.lost; }
    bool IsLost() const { return client.lost; }
};

// A render surface on the client: its description, and the handle of the real surface.
struct ClientDeviceRenderSurface : public RenderSurfaceBase
{
    RenderSurfaceHandle realSurface;
};

struct ClientVertexDeclaration : public VertexDeclaration
{
    VertexDeclaration* realDeclaration = nullptr;
    bool created = false;
};

class ClientSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    int boneCount = 0;
    GPUSkinPoseBuffer* realBuffer = nullptr;
};

struct ClientComputeProgram
{
    ComputeProgramHandle realProgram;
};

struct ClientConstantBuffer
{
    ConstantBufferHandle realBuffer;
    std::uint32_t requestedSize = 0;
};

// The real objects behind client objects; null in, null out.
inline IndexBuffer* GetRealIndexBuffer(IndexBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ClientDeviceIndexBuffer*>(buffer)->client.realBuffer : nullptr;
}
inline VertexBuffer* GetRealVertexBuffer(VertexBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ClientDeviceVertexBuffer*>(buffer)->client.realBuffer : nullptr;
}
inline RenderSurfaceHandle GetRealSurface(RenderSurfaceBase* surface)
{
    return surface != nullptr ? static_cast<ClientDeviceRenderSurface*>(surface)->realSurface
                              : RenderSurfaceHandle();
}
