// The core/ES device's draw path: texture units and their built-in samplers, the constant
// buffers, the per-draw step (built-in matrices, constant-buffer commit) and the draw calls
// with their statistics.

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GLES/GLESDataBuffer.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESVertexInput.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace
{
// The built-in sampler kinds: filter and wrap (0 repeat, 1 clamp).
const int kSamplerFilter[kGLESBuiltinSamplerCount] = {0, 1, 0, 1};
const int kSamplerWrap[kGLESBuiltinSamplerCount] = {1, 1, 0, 0};

// Slots of the per-object matrices (BuiltinInstanceMatrixBindings).
enum
{
    kMatrixMVP = 0,
    kMatrixModelView = 1,
    kMatrixObject2World = 2,
    kMatrixWorld2Object = 3,
    kMatrixTransposeModelView = 4,
    kMatrixInvTransModelView = 5,
};

int PrimitiveCount(int topology, int count)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return count / 3;
    case kPrimitiveTriangleStrip:
        return std::max(count - 2, 0);
    case kPrimitiveQuads:
        return count / 4 * 2;
    case kPrimitiveLines:
        return count / 2;
    case kPrimitiveLineStrip:
        return std::max(count - 1, 0);
    case kPrimitivePoints:
        return count;
    default:
        return 0;
    }
}

DataBufferGLES* DataOf(IndexBuffer* buffer)
{
    auto* indices = AsGLESIndexBuffer(buffer);
    return indices != nullptr ? indices->GetDataBuffer() : nullptr;
}
} // namespace

int GetGLESPrimitiveCount(int topology, int count)
{
    return PrimitiveCount(topology, count);
}

// ---- Constant buffers ----

void GLESConstantBufferSet::Register(GLESApi& api, int nameId, int size)
{
    if (size <= 0)
        return;
    const uint32_t key = MakeKey(nameId, size);
    if (FindByKey(key) >= 0)
        return;
    Entry entry;
    entry.key = key;
    entry.data.assign(size_t(size), 0);
    entry.buffer = api.CreateBuffer(kGLESBufferCopyWrite, size_t(size), nullptr, GL_DYNAMIC_DRAW);
    m_Entries.push_back(std::move(entry));
}

int GLESConstantBufferSet::FindByKey(uint32_t key) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].key == key)
            return int(i);
    return -1;
}

int GLESConstantBufferSet::Find(int nameId, int bindingPoint, int size)
{
    const int index = FindByKey(MakeKey(nameId, size));
    if (index >= 0 && bindingPoint >= 0)
        m_Entries[size_t(index)].bindingPoint = bindingPoint;
    return index;
}

void GLESConstantBufferSet::SetBytes(int index, size_t offset, const void* data, size_t byteCount)
{
    if (index < 0 || size_t(index) >= m_Entries.size())
        return;
    Entry& entry = m_Entries[size_t(index)];
    if (offset >= entry.data.size())
        return;
    byteCount = std::min(byteCount, entry.data.size() - offset);
    uint8_t* target = entry.data.data() + offset;
    if (std::memcmp(target, data, byteCount) == 0)
        return;
    std::memcpy(target, data, byteCount);
    entry.dirty = true;
}

void GLESConstantBufferSet::Commit(GLESApi& api)
{
    for (Entry& entry : m_Entries)
    {
        if (entry.dirty)
            api.BufferSubData(entry.buffer, kGLESBufferCopyWrite, 0, entry.data.size(), entry.data.data());
        if (entry.bindingPoint >= 0)
            api.BindUniformBuffer(entry.bindingPoint, entry.buffer);
        entry.dirty = false;
    }
}

void GLESConstantBufferSet::Clear(GLESApi& api)
{
    for (Entry& entry : m_Entries)
    {
        int buffer = int(entry.buffer);
        if (buffer != 0)
            api.DeleteBuffer(buffer);
    }
    m_Entries.clear();
}

void GfxDeviceGLES::RegisterConstantBuffer(int nameId, int size)
{
    m_ConstantBuffers.Register(m_Api, nameId, size);
}

// ---- Textures ----

void GfxDeviceGLES::SetTextureUnit(int unit, uint32_t texture, int dimension, int samplerKind)
{
    if (unit < 0 || unit >= kGLESDeviceTextureUnits)
        return;
    GLESDeviceState::TextureUnit& slot = m_State.units[unit];
    if (samplerKind != slot.samplerKind && GetGraphicsCaps().supportsComputeShaders)
    {
        uint32_t sampler = 0;
        if (samplerKind >= 0 && samplerKind < kGLESBuiltinSamplerCount)
        {
            uint32_t& builtin = m_State.builtinSamplers[samplerKind];
            if (builtin == 0)
                builtin = m_Api.CreateSampler(kSamplerFilter[samplerKind], kSamplerWrap[samplerKind], 0);
            sampler = builtin;
        }
        m_Api.BindSampler(unit, sampler);
        slot.samplerKind = samplerKind;
    }
    // The API layer's record is checked too: the framebuffer manager's temporary surfaces (a
    // read-back, a resolve) bind and delete textures through it, behind this shadow's back.
    if (unit < m_State.unitsInUse && slot.texture == int(texture) && slot.dimension == dimension &&
        m_Api.BoundTexture(unit) == int(texture))
        return;
    m_State.unitsInUse = std::max(m_State.unitsInUse, unit + 1);
    // The unit becomes active only for a binding: sampler objects name their unit, and a
    // draw that binds what the units already hold switches nothing.
    if (unit != m_State.activeUnit || m_Api.ActiveTextureUnit() != unit)
    {
        m_Api.ActiveTexture(unit);
        m_State.activeUnit = unit;
    }
    m_Api.BindTexture(texture, dimension);
    slot.texture = int(texture);
    slot.dimension = dimension;
}

void GfxDeviceGLES::SetTextures(ShaderType, int count, const GfxTextureParam* textures)
{
    TextureIdMap* map = TextureIdMap::Get();
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureParam& binding = textures[i];
        const auto* record =
            map != nullptr
                ? reinterpret_cast<const GLESTextureRecord*>(map->QueryNativeTexture(binding.textureID))
                : nullptr;
        if (record != nullptr)
        {
            // A texture a shader wrote is sampled after a texture-fetch barrier.
            DeferBarrier(kGLESBarrierTextureFetch, record->randomWriteStamp);
            SetTextureUnit(binding.samplerUnit, record->texture, record->dimension, kGLESSamplerNone);
        }
        else
            SetTextureUnit(binding.samplerUnit, 0, kTexDim2D, kGLESSamplerNone);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode,
                                     int wrapMode, int anisoLevel, float mipBias, bool hasMipMap,
                                     TextureColorSpace)
{
    GLESTextureRecord* record = GetTextureRecord(texture);
    if (record->texture == 0)
    {
        record->texture = m_Api.CreateTexture(dimension);
        record->dimension = dimension;
    }
    SetTextureUnit(0, record->texture, record->dimension, kGLESSamplerNone);
    GLESSamplerState sampler;
    // Trilinear filtering needs mipmaps; without them it is bilinear.
    sampler.filter = filterMode == 2 && !hasMipMap ? 1 : filterMode;
    sampler.wrap = wrapMode;
    sampler.anisotropy = anisoLevel;
    sampler.mipBias = mipBias;
    sampler.hasMipmaps = hasMipMap;
    m_Api.ApplySamplerToTexture(record->dimension, sampler);
}

// ---- Programs and built-in matrices ----

void GfxDeviceGLES::UseProgramForDraw(uint32_t program, bool hasTessellation, int patchVertices)
{
    // A program that stays current keeps the matrices it was sent, and the transform's own
    // dirty flags say which changed since; a program made current gets every matrix again
    // (BeforeDrawCall), even when it was the last one sent them: its GL name may be a new
    // program's.
    if (m_Api.CurrentProgram() != int(program))
    {
        m_Api.UseProgram(program, hasTessellation);
        m_State.matricesProgram = 0;
    }
    if (hasTessellation && patchVertices > 0)
        m_Api.SetPatchVertices(patchVertices);
}

void GfxDeviceGLES::SetDrawProgramInfo(const GLESDrawProgramInfo& info)
{
    // Other matrix places than the last draw's were never sent: every matrix goes again.
    if (std::memcmp(m_DrawProgram.matrices.entries, info.matrices.entries, sizeof(info.matrices.entries)) !=
        0)
        m_State.vertexInputDirty |= GLESDeviceState::kVertexInputAllDirty;
    m_DrawProgram = info;
}

void GfxDeviceGLES::SetBuiltinMatrix(int slot, const Matrix4x4f& matrix)
{
    const BuiltinInstanceMatrixBindings::Entry& binding = m_DrawProgram.matrices.entries[slot];
    if (binding.location < 0)
        return;
    if (binding.constantBufferKey == 0)
    {
        if (auto set = m_Api.Entries().As<PFNGLUNIFORMMATRIX4FVPROC>(kGLEntry_glUniformMatrix4fv))
            set(binding.location, 1, GL_FALSE, matrix.GetPtr());
        return;
    }
    const int index = m_ConstantBuffers.FindByKey(uint32_t(binding.constantBufferKey));
    m_ConstantBuffers.SetBytes(index, size_t(binding.location), matrix.GetPtr(), sizeof(float) * 16);
}

void GfxDeviceGLES::BeforeDrawCall()
{
    // The render targets set since the last draw are bound now.
    if (GLESFramebufferManager* manager = GetFramebufferManager())
        manager->Prepare();
    BindRandomWriteTargets();
    TransformState& transform = m_State.transform;
    if (m_Api.CurrentProgram() != m_State.matricesProgram)
    {
        m_State.vertexInputDirty |= GLESDeviceState::kVertexInputAllDirty;
        m_State.matricesProgram = m_Api.CurrentProgram();
    }
    const uint32_t dirty =
        (m_State.vertexInputDirty | transform.dirtyFlags) & GLESDeviceState::kVertexInputAllDirty;
    m_State.vertexInputDirty &= ~uint32_t(GLESDeviceState::kVertexInputAllDirty);
    transform.UpdateWorldViewMatrix(m_BuiltinParamValues);
    transform.dirtyFlags &= ~uint32_t(TransformState::kProjDirty);

    const BuiltinInstanceMatrixBindings::Entry* bindings = m_DrawProgram.matrices.entries;
    auto has = [bindings](int slot) { return bindings[slot].location >= 0; };
    const bool worldOrView = (dirty & (TransformState::kWorldDirty | TransformState::kViewDirty)) != 0;
    const bool world = (dirty & TransformState::kWorldDirty) != 0;
    const Matrix4x4f& worldView = transform.worldViewMatrix;
    if (dirty != 0 && has(kMatrixMVP))
    {
        Matrix4x4f mvp;
        MultiplyMatrices4x4(&transform.projectionMatrix, &worldView, &mvp);
        SetBuiltinMatrix(kMatrixMVP, mvp);
    }
    if (worldOrView)
    {
        if (has(kMatrixModelView))
            SetBuiltinMatrix(kMatrixModelView, worldView);
        if (has(kMatrixTransposeModelView))
        {
            Matrix4x4f transposed;
            TransposeMatrix4x4(worldView.GetPtr(), transposed.GetPtr());
            SetBuiltinMatrix(kMatrixTransposeModelView, transposed);
        }
        if (has(kMatrixInvTransModelView))
        {
            Matrix4x4f inverse, result;
            Matrix4x4f::Invert_Full(worldView, inverse);
            TransposeMatrix4x4(inverse.GetPtr(), result.GetPtr());
            SetBuiltinMatrix(kMatrixInvTransModelView, result);
        }
    }
    if (world)
    {
        if (has(kMatrixObject2World))
            SetBuiltinMatrix(kMatrixObject2World, transform.worldMatrix);
        if (has(kMatrixWorld2Object))
        {
            Matrix4x4f inverse;
            Matrix4x4f::Invert_Full(transform.worldMatrix, inverse);
            SetBuiltinMatrix(kMatrixWorld2Object, inverse);
        }
    }
    m_ConstantBuffers.Commit(m_Api);
    // What shaders wrote and this draw may read: the pending barriers, in one call.
    FlushBarriers();
}

// ---- Draws ----

void GfxDeviceGLES::DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount,
                                VertexDeclaration* declaration, const ChannelAssigns& channels)
{
    // The device's own declaration (the type is final): an exact type check.
    auto* layout = declaration != nullptr && typeid(*declaration) == typeid(VertexDeclarationGLES)
                       ? static_cast<VertexDeclarationGLES*>(declaration)
                       : nullptr;
    if (layout == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    const bool baseVertexDraws = GetGraphicsCaps().gles.drawBaseVertex;
    uint32_t maxVertices = 0;
    for (int i = 0; i < rangeCount; ++i)
        maxVertices = std::max(maxVertices, ranges[i].vertexCount);
    const int baseVertex = int(ranges[0].baseVertex);
    SetupGLESVertexInput(m_Api, *this, channels, layout->channels, streams, baseVertexDraws ? 0 : baseVertex,
                         streamCount, int(maxVertices));
    BeforeDrawCall();

    DataBufferGLES* indexData = DataOf(indices);
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        if (m_DrawProgram.geometryInput >= 0 && m_DrawProgram.geometryInput != int(range.topology))
            DebugStringToFileOnce("The given primitive topology does not match with the topology expected by "
                                  "the geometry shader",
                                  256, 0);
        int counted = 0;
        if (indices != nullptr)
        {
            m_Api.BindElementArrayBuffer(indexData != nullptr ? indexData->GetGLBuffer() : 0);
            m_Api.DrawElements(range.topology, range.firstIndexByte, int(range.indexCount),
                               baseVertexDraws ? baseVertex : 0, 1);
            counted = int(range.indexCount);
        }
        else
        {
            m_Api.DrawArrays(range.topology, int(range.firstVertex), int(range.vertexCount), 1);
            counted = int(range.vertexCount);
        }
        const int primitives = PrimitiveCount(range.topology, counted);
        m_Stats.generalPrimitives += primitives;
        m_Stats.plain.primitives += primitives;
        m_Stats.generalVertices += int(range.vertexCount);
        m_Stats.generalDrawCalls += 1;
        if (i == 0)
            m_Stats.plain.calls += 1;
    }

    if (auto* indexBuffer = AsGLESIndexBuffer(indices))
        indexBuffer->MarkUsed();
    for (int i = 0; i < streamCount; ++i)
        if (auto* vertexBuffer = AsGLESVertexBuffer(streams[i].buffer))
            vertexBuffer->MarkUsed();
}

void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
}
