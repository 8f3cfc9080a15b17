// Reads a compute shader asset from arbitrary bytes as asset files hold it: the streamed form
// in both byte orders and the tolerant reader over the class's own type tree. List lengths
// past the bytes, missing fields, over 16 table entries and negative sizes or offsets must
// give defaults or an error, never a read past the bytes or a write outside a table. The
// loaded asset is then built for a device with the neutral compute bodies (as a Direct3D 11 and as an OpenGL
// core device), every name it holds is set and every kernel dispatched, and it is written
// again.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
// The device's neutral compute bodies: no programs, nothing uploaded.
class ComputeFuzzDevice : public GfxDevice
{
public:
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

ComputeFuzzDevice& ComputeFuzzSetUp()
{
    static ComputeFuzzDevice* device = nullptr;
    if (device != nullptr)
        return *device;
    InitializePropertyNameTable(nullptr);
    Object::StaticInitialize();
    EditorExtension::RegisterClass();
    NamedObject::RegisterClass();
    ComputeShader::RegisterClass();
    Object::InitializeAllClasses();
    device = new ComputeFuzzDevice();
    SetGfxDevice(device);
    GetGraphicsCaps().supportsComputeShaders = true;
    GetGraphicsCaps().glLevel = 13;
    return *device;
}

void ComputeFuzzExercise(ComputeShader& shader)
{
    shader.AwakeFromLoad(kDidLoadFromDisk);
    const uint8_t values[64] = {};
    for (const ComputeShaderVariant& variant : shader.GetVariants())
        for (const ComputeShaderCB& buffer : variant.constantBuffers)
            for (const ComputeShaderParam& param : buffer.params)
            {
                shader.SetValueParam(param.name, 4, values);
                shader.SetValueParam(param.name, 64, values);
            }
    const int kernelCount = shader.GetKernelCount();
    for (int k = -1; k <= kernelCount; ++k)
    {
        const ComputeShaderVariant& variant = shader.FindVariant(ComputeShader::kRunningDeviceRenderer, 0);
        if (k >= 0 && size_t(k) < variant.kernels.size())
        {
            const ComputeShaderKernel& kernel = variant.kernels[size_t(k)];
            for (const ComputeShaderResource& texture : kernel.textures)
                shader.SetTextureParam(unsigned(k), texture.name, 1, kTexDim2D);
            for (const ComputeShaderResource& input : kernel.inBuffers)
                shader.SetBufferParam(unsigned(k), input.name, 2);
            for (const ComputeShaderResource& output : kernel.outBuffers)
            {
                shader.SetBufferParam(unsigned(k), output.name, 3);
                shader.SetTextureParam(unsigned(k), output.name, 4, kTexDim3D);
            }
            shader.FindKernel(kernel.name);
        }
        shader.DispatchComputeShader(unsigned(k), 1, 1, 1);
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(cacher);
    shader.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().FinishWriting();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ComputeFuzzDevice& device = ComputeFuzzSetUp();
    for (int mode = 0; mode < 3; ++mode)
    {
        ComputeShader* shader = static_cast<ComputeShader*>(
            Object::Produce(ComputeShader::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (shader == nullptr)
            abort();
        MemoryCacheReader cacher(data, size);
        if (mode == 0)
        {
            StreamedBinaryRead<false> reader;
            reader.Init(0).StartReading(cacher, 0, size);
            shader->VirtualRedirectTransfer(reader);
        }
        else if (mode == 1)
        {
            StreamedBinaryRead<true> reader;
            reader.Init(0).StartReading(cacher, 0, size);
            shader->VirtualRedirectTransfer(reader);
        }
        else
        {
            static TypeTree* tree = nullptr;
            if (tree == nullptr)
            {
                tree = new TypeTree();
                ProxyTransfer proxy(*tree, 0, nullptr, 0);
                shader->VirtualRedirectTransfer(proxy);
            }
            SafeBinaryRead reader;
            reader.Init(tree->Root(), 0, size, 0).StartReading(cacher, 0, size);
            shader->VirtualRedirectTransfer(reader);
        }
        // The first byte picks the device family the asset is built for.
        device.SetRenderer(size != 0 && (data[0] & 1) != 0 ? kGfxRendererOpenGLCore : kGfxRendererD3D11);
        ComputeFuzzExercise(*shader);
        shader->MainThreadCleanup();
        Object::DestroySingleObject(shader);
    }
    return 0;
}
