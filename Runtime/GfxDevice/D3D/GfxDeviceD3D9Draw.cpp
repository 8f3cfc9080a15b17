// The Direct3D 9 device's buffers and draws.

#include "Runtime/GfxDevice/D3D/D3D9Formats.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"

#include <cstring>

using namespace d3d;

// Moves vertex and index data into native buffers, binds shader programs and issues the draws.
// SetShadersThreadable records the native shaders, the programs and their parameter descriptions;
// ApplyShaderPropertyList and BeforeDrawCall later look registers up through those descriptions,
// so programs have to be bound before either can have an effect. DrawBuffers sets streams and
// declaration, lets BeforeDrawCall fill and flush the constant caches, then draws range by range.
// The destroy methods clear the recorded native shader, which keeps the comparison made at the
// next bind truthful.
IndexBuffer* GfxDeviceD3D9::CreateIndexBuffer()
{
    IndexBufferD3D9* buffer = new IndexBufferD3D9();
    RegisterIndexBuffer(buffer);
    return buffer;
}

// Records the update description in the base buffer, then hands the data to the Direct3D 9
// buffer's own Update. The flags argument is ignored.
void GfxDeviceD3D9::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                      int sizeInBytes, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    // The size is signed, so a negative one is recorded as 0; converted directly, -1 would become
    // a huge size_t. Update below still receives the unclamped value.
    buffer->SetUpdateDescription(mode, secondMode, static_cast<size_t>(sizeInBytes < 0 ? 0 : sizeInBytes));
    static_cast<IndexBufferD3D9*>(buffer)->Update(mode, secondMode, sizeInBytes, data);
}

// Returns the pointer that Lock gives for the range, or null without a buffer. A write begun here
// is ended by EndWriteIndices, which unlocks.
void* GfxDeviceD3D9::BeginWriteIndices(IndexBuffer* buffer, size_t firstIndex, size_t count)
{
    if (buffer == nullptr)
        return nullptr;
    // Lock takes bytes and an index is 16 bits wide, so both numbers are doubled: first index 100
    // with count 50 locks 100 bytes from byte 200.
    return static_cast<IndexBufferD3D9*>(buffer)->Lock(static_cast<int>(firstIndex * 2),
                                                       static_cast<int>(count * 2));
}

// The count is ignored, because the locked range was already fixed by BeginWriteIndices.
void GfxDeviceD3D9::EndWriteIndices(IndexBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        static_cast<IndexBufferD3D9*>(buffer)->Unlock();
}

void GfxDeviceD3D9::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unregistering comes before the delete, while the pointer still refers to a live buffer.
    UnregisterBuffer(buffer);
    delete static_cast<IndexBufferD3D9*>(buffer);
}

VertexBuffer* GfxDeviceD3D9::CreateVertexBuffer()
{
    VertexBufferD3D9* buffer = new VertexBufferD3D9();
    RegisterVertexBuffer(buffer);
    return buffer;
}

// The vertex counterpart of UpdateIndexBuffer, with the same clamping of a negative size in the
// recorded description only.
void GfxDeviceD3D9::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                       int sizeInBytes, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    buffer->SetUpdateDescription(mode, secondMode, static_cast<size_t>(sizeInBytes < 0 ? 0 : sizeInBytes));
    static_cast<VertexBufferD3D9*>(buffer)->Update(mode, secondMode, sizeInBytes, data);
}

// Offset and size are already in bytes here, so unlike the index version nothing is scaled by an
// element size.
void* GfxDeviceD3D9::BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    return static_cast<VertexBufferD3D9*>(buffer)->Lock(static_cast<int>(offset), static_cast<int>(size));
}

void GfxDeviceD3D9::EndWriteVertices(VertexBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        static_cast<VertexBufferD3D9*>(buffer)->Unlock();
}

void GfxDeviceD3D9::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    delete static_cast<VertexBufferD3D9*>(buffer);
}

// Nothing is drawn while there is no native device or the device is lost. The channel assignments
// are not used: the vertex layout comes entirely from the declaration.
void GfxDeviceD3D9::DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount,
                                VertexDeclaration* declaration, const ChannelAssigns&)
{
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr || IsD3D9DeviceLost())
        return;
    for (int i = 0; i < streamCount; ++i)
    {
        // A null stream array is treated like a stream without a buffer, so with a positive stream
        // count it ends the call before anything is drawn.
        const VertexBufferD3D9* buffer =
            streams != nullptr ? static_cast<const VertexBufferD3D9*>(streams[i].buffer) : nullptr;
        if (buffer == nullptr || buffer->GetNativeBuffer() == nullptr)
            return;
        device->SetStreamSource(static_cast<std::uint32_t>(i), buffer->GetNativeBuffer(), 0,
                                streams[i].stride);
    }
    // Stays null for a non-indexed draw; the loop below uses that to choose both the element count
    // and the draw call.
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    if (indices != nullptr)
    {
        indexBuffer = static_cast<IndexBufferD3D9*>(indices)->GetNativeBuffer();
        if (indexBuffer == nullptr)
            return;
    }
    const VertexDeclarationD3D9* d3dDeclaration = static_cast<const VertexDeclarationD3D9*>(declaration);
    device->SetVertexDeclaration(d3dDeclaration != nullptr ? d3dDeclaration->GetNative() : nullptr);
    // Runs once for the whole call, since all ranges share the same matrices and constants. It
    // must precede the first draw, because values still waiting in the constant caches reach the
    // device only through its flush.
    BeforeDrawCall();

    bool firstDrawn = true;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        // Direct3D 9 draws are counted in primitives, not in vertices or indices, so the topology
        // converts the count: 36 indices of a triangle list are 12 triangles. A range too short
        // for one primitive is skipped.
        const D3D9Primitives primitives =
            GetD3D9Primitives(range.topology, indexBuffer != nullptr ? range.indexCount : range.vertexCount);
        if (primitives.count == 0)
            continue;
        if (indexBuffer != nullptr)
        {
            device->SetIndices(indexBuffer);
            // The start position is expected in indices while the range stores bytes, hence the
            // halving: byte 12 is index 6. The base vertex is added to each fetched index, and
            // firstVertex with vertexCount describes the span of vertices the indices may touch,
            // before that addition.
            device->DrawIndexedPrimitive(primitives.type, static_cast<std::int32_t>(range.baseVertex),
                                         range.firstVertex, range.vertexCount, range.firstIndexByte / 2,
                                         primitives.count);
        }
        else
            device->DrawPrimitive(primitives.type, range.firstVertex, primitives.count);
        // Statistics are gathered only while the timer runs. Each drawn range adds to drawCalls,
        // but calls grows once per DrawBuffers: three ranges of which one is empty give two draw
        // calls and one call.
        if (m_Stats.timerRunning)
        {
            m_Stats.generalPrimitives += static_cast<int>(primitives.count);
            m_Stats.plain.primitives += static_cast<int>(primitives.count);
            m_Stats.plain.vertices += static_cast<int>(range.vertexCount);
            ++m_Stats.plain.drawCalls;
            if (firstDrawn)
                ++m_Stats.plain.calls;
        }
        firstDrawn = false;
    }
}

// ---- Programs and constants ----

GpuProgram* GfxDeviceD3D9::CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    GpuProgramTarget target = GetCurrentGpuProgramTarget();
    target.renderer = kGfxRendererD3D9;
    return CreateGpuProgramFromSource(source, output, target,
                                      [](GpuProgramSourceKind kind, int programType, const std::string& text,
                                         CreateGpuProgramOutput&) -> GpuProgram*
                                      {
                                          if (kind != kGpuSourceD3D9)
                                              return nullptr;
                                          if (programType == kShaderVertex)
                                              return new VertexProgramD3D9(text);
                                          if (programType == kShaderFragment)
                                              return new PixelProgramD3D9(text);
                                          return nullptr;
                                      });
}

// Works in two passes: the first sets the native vertex and pixel shaders where needed, the second
// records every stage and applies its parameter values. The parameter descriptions are kept as
// pointers and read again at later draws, so they must stay valid while bound.
void GfxDeviceD3D9::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                         const GpuProgramParameters* const params[kShaderTypeCount],
                                         uint8_t* const paramsBuffer[kShaderTypeCount])
{
    IDirect3DDevice9* device = GetD3DDevice();
    for (int stage : {int(kShaderVertex), int(kShaderFragment)})
    {
        GpuProgramD3D9* program = dynamic_cast<GpuProgramD3D9*>(programs[stage]);
        D3D9Shader* native = program != nullptr ? program->GetNativeShader() : nullptr;
        // An unchanged shader is not sent again, but a null program always is. A null record can
        // also mean that a destroyed shader was forgotten while the device still has it set, so
        // equality with null does not prove that the device has none.
        if (device != nullptr &&
            (native != m_NativeShaders[stage] || (program == nullptr && native == nullptr)))
        {
            if (stage == kShaderVertex)
                device->SetVertexShader(static_cast<IDirect3DVertexShader9*>(native));
            else
                device->SetPixelShader(static_cast<IDirect3DPixelShader9*>(native));
        }
        m_NativeShaders[stage] = native;
    }
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        m_Programs[stage] = programs[stage];
        m_ProgramParams[stage] = programs[stage] != nullptr ? params[stage] : nullptr;
        if (programs[stage] != nullptr && params[stage] != nullptr)
            programs[stage]->ApplyGpuProgram(*params[stage], paramsBuffer[stage]);
    }
}

bool GfxDeviceD3D9::IsShaderActive(ShaderType stage) const
{
    // The stage is tested before it is used as an index, and stages other than vertex and fragment
    // are reported inactive.
    return (stage == kShaderVertex || stage == kShaderFragment) && m_NativeShaders[stage] != nullptr;
}

// Removes every record of the program before deleting it. A native shader left recorded could
// match a new one created at the same address, and the next bind would then skip setting it.
void GfxDeviceD3D9::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    GpuProgramD3D9* d3dProgram = dynamic_cast<GpuProgramD3D9*>(program);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (d3dProgram != nullptr && m_NativeShaders[stage] != nullptr &&
            m_NativeShaders[stage] == d3dProgram->GetNativeShader())
            m_NativeShaders[stage] = nullptr; // the next bind sets a shader again
        if (m_Programs[stage] == program)
        {
            m_Programs[stage] = nullptr;
            m_ProgramParams[stage] = nullptr;
        }
    }
    delete program;
}

// Walks the matrix bindings of the vertex and fragment programs, writes each matrix in use into
// that stage's constant cache, and finally flushes both caches, even when no program uses a
// built-in matrix.
void GfxDeviceD3D9::BeforeDrawCall()
{
    // The result is dropped on purpose: the call brings the world-view product in m_Transform up
    // to date before it is read through the reference below.
    GetWorldViewMatrix();
    const Matrix4x4f& worldView = m_Transform.worldViewMatrix;
    const Matrix4x4f& world = m_Transform.worldMatrix;
    // A matrix is computed at its first use and shared by both stages, so one that neither program
    // binds costs nothing and one bound by both is inverted or multiplied once.
    bool computed[kBuiltinInstanceMatrixCount] = {};
    Matrix4x4f matrices[kBuiltinInstanceMatrixCount];
    for (int stage : {int(kShaderVertex), int(kShaderFragment)})
    {
        const GpuProgramParameters* params = m_ProgramParams[stage];
        if (params == nullptr)
            continue;
        const BuiltinInstanceMatrixBindings& bindings = params->GetInstanceMatrixBindings();
        for (int i = 0; i < kBuiltinInstanceMatrixCount; ++i)
        {
            const BuiltinInstanceMatrixBindings::Entry& entry = bindings.entries[i];
            if (entry.location < 0)
                continue;
            if (!computed[i])
            {
                Matrix4x4f& m = matrices[i];
                switch (i)
                {
                case 0:
                    // Uses the device projection rather than the engine's projection matrix,
                    // because this product is what places vertices in Direct3D clip space.
                    MultiplyMatrices4x4(&GetDeviceProjectionMatrix(), &worldView, &m);
                    break;
                case 1:
                    m = worldView;
                    break;
                case 2:
                    m = world;
                    break;
                case 3:
                    Matrix4x4f::Invert_General3D(world, m);
                    break;
                case 4:
                    m = worldView;
                    break;
                default:
                    Matrix4x4f::Invert_Full(worldView, m);
                    break;
                }
                // The first four go out transposed (row-major registers); the last two are
                // already the transposed forms.
                if (i < 4)
                    m.Transpose();
                computed[i] = true;
            }
            // A row count outside 1 to 4 falls back to the full four registers. With 3, only the
            // first 12 floats of the matrix are sent.
            const int registers = entry.rows > 0 && entry.rows <= 4 ? entry.rows : 4;
            GetConstantCache(stage == kShaderFragment)
                .SetConstants(entry.location, matrices[i].m_Data, registers);
        }
    }
    IDirect3DDevice9* device = GetD3DDevice();
    m_VertexConstants.Flush(device, false);
    m_PixelConstants.Flush(device, true);
}

// Offers every entry to each stage that has both a program and a parameter description. A stage
// that does not use the name, or an entry whose value does not fit in the buffer, is skipped
// without affecting the rest.
void GfxDeviceD3D9::ApplyShaderPropertyList(const ShaderPropertyList& list)
{
    if (list.entries == nullptr)
        return;
    // A value inside the list's buffer, or null.
    const auto valueAt = [&list](const ShaderPropertyListEntry& entry, size_t size) -> const uint8_t*
    {
        // The offset is checked first so that the subtraction cannot wrap below zero. With 64
        // bytes of values, an entry at offset 60 needing 16 bytes is refused because only 4
        // remain.
        if (list.values == nullptr || entry.valueOffset > list.valueSize ||
            size > list.valueSize - entry.valueOffset)
            return nullptr;
        return list.values + entry.valueOffset;
    };
    for (int i = 0; i < list.count; ++i)
    {
        const ShaderPropertyListEntry& entry = list.entries[i];
        for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        {
            if (m_Programs[stage] == nullptr || m_ProgramParams[stage] == nullptr)
                continue;
            const GpuProgramParameters& params = *m_ProgramParams[stage];
            // A nonzero dimension marks a texture entry, whose value is a TextureID. The lookup
            // needs both name and dimension to match, and the program's parameter supplies the
            // sampler to bind.
            if (entry.textureDimension != 0)
            {
                const GpuProgramParameters::TextureParameter* parameter =
                    params.FindTextureParam(entry.nameId, TextureDimension(entry.textureDimension));
                const uint8_t* value = valueAt(entry, sizeof(TextureID));
                if (parameter == nullptr || value == nullptr)
                    continue;
                GfxTextureParam binding;
                binding.nameIndex = parameter->bindIndex;
                binding.samplerUnit = parameter->samplerIndex;
                // Values are copied out with memcpy because an offset into the byte buffer need
                // not be aligned for the type stored there.
                std::memcpy(&binding.textureID, value, sizeof(TextureID));
                SetTextures(ShaderType(stage), 1, &binding);
                continue;
            }
            int constantBuffer = -1;
            const GpuProgramParameters::ValueParameter* parameter =
                params.FindParam(entry.nameId, &constantBuffer);
            if (parameter == nullptr)
                continue;
            const bool pixel = stage != kShaderVertex;
            if (entry.kind == kShaderPropertyVector)
            {
                // Four columns take 16 bytes; otherwise a single float is read and the other
                // components stay zero, so a scalar 0.5 is passed on as (0.5, 0, 0, 0).
                const uint8_t* value = valueAt(entry, entry.columnCount == 4 ? 16 : 4);
                if (value == nullptr)
                    continue;
                float vector[4] = {};
                std::memcpy(vector, value, entry.columnCount == 4 ? 16 : 4);
                SetD3D9VectorConstant(pixel, *parameter, vector);
            }
            else
            {
                // A value entry that is not a vector is read as a full 4x4 matrix of 16 floats, 64
                // bytes.
                const uint8_t* value = valueAt(entry, 64);
                if (value == nullptr)
                    continue;
                float matrix[16];
                std::memcpy(matrix, value, 64);
                SetD3D9MatrixConstant(pixel, *parameter, matrix);
            }
        }
    }
}

// Null and programs that are not Direct3D 9 ones fail the cast and are ignored. The native shader
// is only compared here, so the call has to come while the sub-program still exists.
void GfxDeviceD3D9::DestroySubProgram(GpuProgram* gpuProgram)
{
    // The sub-program itself is deleted by its owner after this call (the device keeps none).
    const GpuProgramD3D9* program = dynamic_cast<const GpuProgramD3D9*>(gpuProgram);
    if (program == nullptr)
        return;
    for (int stage : {int(kShaderVertex), int(kShaderFragment)})
        if (m_NativeShaders[stage] != nullptr && m_NativeShaders[stage] == program->GetNativeShader())
            m_NativeShaders[stage] = nullptr; // the next bind sets a shader again
}
