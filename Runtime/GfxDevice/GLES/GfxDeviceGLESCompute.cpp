// Compute on the core/ES device: compute programs and their resource lists, compute buffers
// as shader-storage buffers with optional atomic counters, random-write targets (images and
// storage buffers) of compute kernels and fragment programs, and memory barriers.
//
// Barriers are lazy and per kind. A resource a shader may write gets a stamp one above the
// current stamp; reading it in a way that needs a barrier of kind K compares that stamp with
// the stamp K's last barrier was issued at. Reads that happen at once (a buffer read back, a
// counter copied, a buffer overwritten) issue the barrier immediately; the rest (sampling,
// storage bindings, indirect arguments, uploads) leave the kind's bit pending, and the next
// draw or dispatch issues every pending kind it needs in one glMemoryBarrier.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GLES/GLESBufferPool.h"
#include "Runtime/GfxDevice/GLES/GLESDataBuffer.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESShaderCheck.h"
#include "Runtime/GfxDevice/GLES/GLESTranslate.h"
#include "Runtime/GfxDevice/GLES/GLESUniforms.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <string>

// Work flows in a fixed order: resources are bound first, which leaves barrier bits pending and
// stamps the resources a shader may write, then the dispatch or draw flushes those bits and runs.
// Kernels get their bindings through UpdateComputeResources, fragment programs through
// BindRandomWriteTargets, and both end in BindComputeBuffer and BindRandomWriteTexture. The
// assertion guards the second path, which indexes the draw program's randomWriteCounters with the
// device's slot numbers; a shorter array there would be read past its end.
static_assert(GLESDrawProgramInfo::kRandomWriteSlots == kGLESRandomWriteSlots,
              "every random-write slot has its counter in the draw program's record");

namespace
{
constexpr int kComputeStage = 5;
// In bytes. A counter takes four, so one buffer has room for 256 of them, at offsets 0 to 1020.
constexpr size_t kAtomicCounterBufferSize = 1024;
constexpr int kAtomicCounterUsage = 8;

bool DeviceHasCompute()
{
    return GetGraphicsCaps().supportsComputeShaders;
}

// The handle's object is opaque to the callers; on this device it is a pooled data buffer, or null
// when creation gave nothing.
DataBufferGLES* ConstantBufferOf(const ConstantBufferHandle& handle)
{
    return static_cast<DataBufferGLES*>(handle.object);
}

// The kernel's value-parameter entry of a reflected parameter. The reflection gives a vector
// one row of `columns` components; the compute lists count a vector's components as rows of
// one column, as the program-uniform setters are named.
ComputeProgramParameter ComputeParameterOf(const GpuProgramParameters::ValueParameter& value)
{
    ComputeProgramParameter parameter;
    parameter.nameId = value.nameId;
    parameter.location = value.index;
    parameter.type = value.type;
    parameter.arraySize = value.arraySize;
    if (value.isMatrix != 0)
    {
        parameter.rows = value.rows;
        parameter.columns = value.columns;
    }
    else
    {
        parameter.rows = value.columns;
        parameter.columns = 1;
    }
    return parameter;
}
} // namespace

// ---- Programs ----

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    // An empty handle is what the caller gets without compute support, without code or when
    // compilation fails. A link failure is different: it yields a handle whose holder has program
    // -1.
    if (!DeviceHasCompute() || code == nullptr)
        return ComputeProgramHandle();
    // The code comes with a length, so it is copied into a string to give the call layer a
    // terminated text.
    const std::string source(reinterpret_cast<const char*>(code), codeSize);
    int shader = int(m_Api.CreateShader(kComputeStage, source.c_str()));
    if (shader <= 0 || !CheckShaderCompiled(m_Api, shader))
        return ComputeProgramHandle();
    int program = int(m_Api.CreateComputeProgram(uint32_t(shader)));
    if (program <= 0 || !CheckProgramLinked(m_Api, program))
    {
        ErrorString("ERROR: Unable to link compute shader!");
        // The holder is still made. Resolving, setting uniforms and dispatching test for a program
        // above 0, so a kernel that failed to link turns those calls into no-ops.
        program = -1;
    }
    // Flagged for deletion: it stays attached and goes with the program.
    m_Api.DeleteShader(shader);
    auto* holder = new GLESComputeProgram();
    holder->program = program;
    ComputeProgramHandle handle;
    handle.object = holder;
    return handle;
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    auto* holder = static_cast<GLESComputeProgram*>(program.object);
    if (holder == nullptr)
        return;
    m_Api.DeleteProgram(holder->program);
    delete holder;
    // Clearing the caller's handle makes a second call with it return at the null test instead of
    // deleting the holder twice.
    program.object = nullptr;
}

// Fills the kernel's binding lists from what the linked program really declares. Without
// preserveExisting the lists are rebuilt from reflection; with it the entries already there stay
// the authority on which names the kernel uses, and reflection just corrects their binding points.
// The two optional vectors belong to the caller and gather uniforms and constant buffers by
// appending, so they are not cleared here.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelLists& kernel,
                                                   std::vector<ComputeProgramParameter>* valueParams,
                                                   std::vector<ComputeConstantBufferInfo>* constantBuffers,
                                                   bool preserveExisting)
{
    auto* holder = static_cast<GLESComputeProgram*>(program.object);
    if (holder == nullptr || holder->program <= 0)
        return;
    if (!preserveExisting)
    {
        kernel.textures.clear();
        kernel.samplers.clear();
        kernel.storageBuffers.clear();
        kernel.randomWrites.clear();
    }
    // Cleared in both modes, since step 2 adds an entry for each reflected constant buffer again;
    // keeping the old ones would leave duplicates.
    kernel.constantBuffers.clear();

    // The reflection runs with the program current. This also replaces the program set for draws,
    // so the next draw has to set its own.
    UseProgramForDraw(uint32_t(holder->program), false, 0);
    GpuProgramParameters params;
    GLESReflectFeatures features;
    features.uniformBuffers = GetGraphicsCaps().gles.uniformBuffers;
    features.compute = m_Api.Features().compute;
    const std::vector<GLESImageBinding> images =
        ReflectGLSLProgram(m_Api, uint32_t(holder->program), params, features, true);

    // (1) Plain uniforms.
    if (valueParams != nullptr)
        for (const GpuProgramParameters::ValueParameter& value : params.GetValueParams())
            valueParams->push_back(ComputeParameterOf(value));

    // (2) Constant buffers: found by name or added, members filled once, binding recorded.
    for (const GpuProgramParameters::ConstantBuffer& reflected : params.GetConstantBuffers())
    {
        if (constantBuffers != nullptr)
        {
            auto found = std::find_if(constantBuffers->begin(), constantBuffers->end(),
                                      [&](const ComputeConstantBufferInfo& cb)
                                      { return cb.nameId == reflected.nameId; });
            if (found == constantBuffers->end())
            {
                ComputeConstantBufferInfo added;
                added.nameId = reflected.nameId;
                added.size = reflected.size;
                constantBuffers->push_back(std::move(added));
                // push_back may move the vector's storage and invalidate the iterator, so it is
                // taken again from the new last element.
                found = constantBuffers->end() - 1;
            }
            // A buffer that an earlier call already described keeps its member list; filling it
            // again would add the same members twice.
            if (found->members.empty())
                for (const GpuProgramParameters::ValueParameter& member : reflected.valueParams)
                    found->members.push_back(ComputeParameterOf(member));
        }
        // Recorded even when the caller passed no constantBuffers, because the kernel needs the
        // binding point for its own buffers.
        kernel.constantBuffers.push_back({reflected.nameId, reflected.bindIndex});
    }

    // (3) Storage buffers (the buffer list holds fillers with no name between bindings).
    for (const GpuProgramParameters::BufferParameter& buffer : params.GetBufferParams())
    {
        if (buffer.nameId == -1)
            continue;
        // extra0 and extra1 hold the atomic counter's binding and its byte offset. A fresh resolve
        // puts the reflected buffers in storageBuffers, whether the shader reads or writes them.
        if (!preserveExisting)
        {
            kernel.storageBuffers.push_back({buffer.nameId, buffer.bindIndex, buffer.extra0, buffer.extra1});
            continue;
        }
        // Updates an existing entry in place. A negative extra0 means the program gives the buffer
        // no counter, and the entry's counter fields then stay as they were. Random-write entries
        // pass null because they have no counter fields to fill.
        auto assign = [&](int32_t& binding, int32_t* counterBinding, int32_t* counterOffset)
        {
            binding = buffer.bindIndex;
            if (buffer.extra0 >= 0 && counterBinding != nullptr)
            {
                *counterBinding = buffer.extra0;
                *counterOffset = buffer.extra1;
            }
        };
        // The name is looked up among the storage buffers first and then among the random writes.
        // A name in neither list is dropped, as the preserved lists decide what the kernel binds.
        auto storage = std::find_if(kernel.storageBuffers.begin(), kernel.storageBuffers.end(),
                                    [&](const ComputeKernelLists::StorageBufferBinding& b)
                                    { return b.nameId == buffer.nameId; });
        if (storage != kernel.storageBuffers.end())
        {
            assign(storage->binding, &storage->counterBinding, &storage->counterOffset);
            continue;
        }
        auto write = std::find_if(kernel.randomWrites.begin(), kernel.randomWrites.end(),
                                  [&](const ComputeKernelLists::RandomWriteBinding& b)
                                  { return b.nameId == buffer.nameId; });
        if (write != kernel.randomWrites.end())
            assign(write->binding, nullptr, nullptr);
    }

    // (4) Textures, with their sampler entries.
    const std::vector<GpuProgramParameters::TextureParameter>& textures = params.GetTextureParams();
    // The textures and samplers vectors run in parallel: the entry at index i of one belongs to
    // index i of the other. UpdateComputeResources pairs textures and samplers by index in the
    // same way, so additions and removals have to be made in both.
    if (!preserveExisting)
    {
        for (const GpuProgramParameters::TextureParameter& texture : textures)
        {
            // The bind index is stored whole here; UpdateComputeResources masks it down to the
            // unit when it binds.
            kernel.textures.push_back({texture.nameId, texture.bindIndex});
            kernel.samplers.push_back({kGLESSamplerNone, 0});
        }
    }
    else
    {
        // Walks backwards because entries are erased on the way: an erase at i shifts just the
        // entries after it, which have been handled already.
        for (size_t i = kernel.textures.size(); i-- > 0;)
        {
            auto found = std::find_if(textures.begin(), textures.end(),
                                      [&](const GpuProgramParameters::TextureParameter& t)
                                      { return t.nameId == kernel.textures[i].nameId; });
            if (found == textures.end())
            {
                // The program has no texture of this name, so there is no unit to bind it to. The
                // sampler entry goes with it, or the later samplers would slide onto the wrong
                // textures.
                kernel.textures.erase(kernel.textures.begin() + std::ptrdiff_t(i));
                if (i < kernel.samplers.size())
                    kernel.samplers.erase(kernel.samplers.begin() + std::ptrdiff_t(i));
                continue;
            }
            // The unit is in the low 16 bits of the bind index: 0x00020003, for instance, gives
            // unit 3.
            const int unit = found->bindIndex & 0xFFFF;
            kernel.textures[i].unit = unit;
            if (i < kernel.samplers.size())
                kernel.samplers[i].slot = unit;
        }
    }

    // (5) Images.
    for (const GLESImageBinding& image : images)
    {
        if (!preserveExisting)
        {
            kernel.randomWrites.push_back({image.nameId, image.unit});
            continue;
        }
        // Changes the first entry with the image's name. An image that the preserved list doesn't
        // name is left out.
        for (ComputeKernelLists::RandomWriteBinding& write : kernel.randomWrites)
            if (write.nameId == image.nameId)
            {
                write.binding = image.unit;
                break;
            }
    }
}

// ---- Constant buffers and uniforms ----

void GfxDeviceGLES::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes,
                                                 ConstantBufferHandle* outBuffers)
{
    // Without compute support the handles are set to null instead of being left untouched, so the
    // update and destroy calls can be made on them and skip them.
    for (unsigned i = 0; i < count; ++i)
        outBuffers[i].object = DeviceHasCompute()
                                   ? GetGLESBufferPool().GetBuffer(sizes[i], kGLESUsageComputeConstants)
                                   : nullptr;
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers)
{
    for (unsigned i = 0; i < count; ++i)
    {
        if (DataBufferGLES* buffer = ConstantBufferOf(buffers[i]))
            buffer->Release();
        // The buffer has gone back through Release, so the handle must not refer to it any longer.
        buffers[i].object = nullptr;
    }
}

// Uploads the dirty buffers and binds both dirty and unchanged ones, since the uniform binding
// points are shared context state that another kernel may have changed in between. Bit i of
// dirtyMask stands for buffer i, whose bytes start at offsets[i] in data.
void GfxDeviceGLES::UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers,
                                                 uint32_t dirtyMask, size_t dataSize, const uint8_t* data,
                                                 const uint32_t* sizes, const uint32_t* offsets,
                                                 const int* bindPoints)
{
    for (unsigned i = 0; i < count; ++i)
    {
        DataBufferGLES* buffer = ConstantBufferOf(buffers[i]);
        // A negative bind point means the kernel doesn't use this buffer, so it is neither written
        // nor bound.
        if (buffer == nullptr || bindPoints[i] < 0)
            continue;
        // The range has to lie inside the given data: offset 64 with size 256 needs a dataSize of
        // at least 320. The offset is widened to size_t before the addition. A range that doesn't
        // fit skips the upload, and the buffer is bound with its old contents.
        if ((dirtyMask & (1u << i)) != 0 && size_t(offsets[i]) + sizes[i] <= dataSize)
        {
            // A buffer the GPU may still be reading is swapped for another of the same size
            // instead of being overwritten, which avoids a wait and keeps earlier dispatches on
            // their own values. The handle has to follow the swap, because the old buffer is
            // released.
            if (buffer->IsInFlight())
            {
                DataBufferGLES* fresh =
                    GetGLESBufferPool().GetBuffer(buffer->GetSize(), kGLESUsageComputeConstants);
                buffer->Release();
                buffer = fresh;
                buffers[i].object = fresh;
            }
            buffer->Write(0, sizes[i], data + offsets[i]);
        }
        // Must come after the swap above, so that the binding names the buffer that was just
        // written.
        m_Api.BindUniformBuffer(bindPoints[i], buffer->GetGLBuffer());
    }
}

// Sends values through the glProgramUniform setters, which name the program explicitly, so it need
// not be current. The parameter's shape and type select the setter.
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle program, const ComputeProgramParameter& parameter,
                                      size_t count, const void* data)
{
    auto* holder = static_cast<GLESComputeProgram*>(program.object);
    if (holder == nullptr || holder->program <= 0 || data == nullptr)
        return;
    // Both numbers count four-byte components, while count is in bytes. A 4 x 4 matrix array of 2
    // expects 4 * 4 * 2 = 32 components, hence 128 bytes. The product is formed in 64 bits.
    const int64_t expected = int64_t(parameter.rows) * parameter.columns * parameter.arraySize;
    const int64_t given = int64_t(count / 4);
    // Too little data is an error and nothing is sent, since GL would read past the end of the
    // caller's memory. Too much gives a warning, and the upload goes on with the declared number
    // of elements.
    if (given < expected)
    {
        ErrorString(
            Format("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could "
                   "not set uniform.",
                   int(given), int(expected))
                .c_str());
        return;
    }
    if (given > expected)
        WarningString(
            Format("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. "
                   "The excess data is being discarded.",
                   int(given), int(expected))
                .c_str());

    const GLEntryPoints& entries = m_Api.Entries();
    const GLuint name = GLuint(holder->program);
    const GLint location = parameter.location;
    const GLsizei elements = parameter.arraySize;
    const int rows = parameter.rows, columns = parameter.columns;
    if (parameter.type == kGLESUniformFloat)
    {
        const auto* values = static_cast<const GLfloat*>(data);
        // One column means a scalar or a vector, with the component count in rows. The vector
        // setters share one signature, so the type of the 1fv setter serves for the four of them.
        if (columns == 1)
        {
            static const GLEntry kVectors[] = {kGLEntry_glProgramUniform1fv, kGLEntry_glProgramUniform2fv,
                                               kGLEntry_glProgramUniform3fv, kGLEntry_glProgramUniform4fv};
            if (rows >= 1 && rows <= 4)
                if (auto set = entries.As<PFNGLPROGRAMUNIFORM1FVPROC>(kVectors[rows - 1]))
                    set(name, location, elements, values);
            return;
        }
        // Indexed by columns then rows, 2 to 4 each, as the setters are named.
        static const GLEntry kMatrices[3][3] = {
            {kGLEntry_glProgramUniformMatrix2fv, kGLEntry_glProgramUniformMatrix2x3fv,
             kGLEntry_glProgramUniformMatrix2x4fv},
            {kGLEntry_glProgramUniformMatrix3x2fv, kGLEntry_glProgramUniformMatrix3fv,
             kGLEntry_glProgramUniformMatrix3x4fv},
            {kGLEntry_glProgramUniformMatrix4x2fv, kGLEntry_glProgramUniformMatrix4x3fv,
             kGLEntry_glProgramUniformMatrix4fv}};
        // The dimensions are reduced by 2 to index the table: 4 columns and 3 rows give
        // kMatrices[2][1], the 4x3 setter. GL_FALSE means the values are already in column order.
        if (columns >= 2 && columns <= 4 && rows >= 2 && rows <= 4)
            if (auto set = entries.As<PFNGLPROGRAMUNIFORMMATRIX2FVPROC>(kMatrices[columns - 2][rows - 2]))
                set(name, location, elements, GL_FALSE, values);
        return;
    }
    // The integer setters exist for one to four components and not for matrices. The test also
    // keeps rows - 1 inside the tables below.
    if (columns != 1 || rows < 1 || rows > 4)
        return;
    if (parameter.type == kGLESUniformUnsigned)
    {
        static const GLEntry kUnsigned[] = {kGLEntry_glProgramUniform1uiv, kGLEntry_glProgramUniform2uiv,
                                            kGLEntry_glProgramUniform3uiv, kGLEntry_glProgramUniform4uiv};
        if (auto set = entries.As<PFNGLPROGRAMUNIFORM1UIVPROC>(kUnsigned[rows - 1]))
            set(name, location, elements, static_cast<const GLuint*>(data));
        return;
    }
    // A type that is neither float nor unsigned ends here and is sent as signed integers.
    static const GLEntry kIntegers[] = {kGLEntry_glProgramUniform1iv, kGLEntry_glProgramUniform2iv,
                                        kGLEntry_glProgramUniform3iv, kGLEntry_glProgramUniform4iv};
    if (auto set = entries.As<PFNGLPROGRAMUNIFORM1IVPROC>(kIntegers[rows - 1]))
        set(name, location, elements, static_cast<const GLint*>(data));
}

// ---- Compute buffers ----

GLESComputeBuffer* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID buffer) const
{
    auto found = m_ComputeBuffers.find(buffer);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    // An id that already has a record keeps it; it must be destroyed before it can be created with
    // another size.
    if (!DeviceHasCompute() || m_ComputeBuffers.count(buffer) != 0)
        return;
    const size_t size = count * stride;
    // Dividing the product back detects an overflow of count * stride, which would otherwise make
    // a buffer far smaller than the shape recorded for it. The test for a zero stride comes first
    // to avoid a division by zero.
    if (stride != 0 && size / stride != count)
        return;
    DataBufferGLES* data = GetGLESBufferPool().GetBuffer(size, kGLESUsageComputeBuffer);
    if (data == nullptr)
        return;
    data->Allocate(size, nullptr);
    // Allocation without data leaves the contents undefined in GL, so the buffer is filled with
    // zeros before a shader can read it.
    if (void* mapped = data->Map(0, size, GL_MAP_WRITE_BIT))
    {
        std::memset(mapped, 0, size);
        data->Unmap();
    }
    auto* record = new GLESComputeBuffer();
    record->data = data;
    record->count = count;
    record->stride = stride;
    record->flags = flags;
    m_ComputeBuffers[buffer] = record;
}

// Releases the data buffer and frees the record. The counter is not released with it, because the
// atomic-counter buffer belongs to the device and may hold the counters of other compute buffers.
void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID buffer)
{
    auto found = m_ComputeBuffers.find(buffer);
    if (found == m_ComputeBuffers.end())
        return;
    if (found->second->data != nullptr)
        found->second->data->Release();
    delete found->second;
    m_ComputeBuffers.erase(found);
}

void GfxDeviceGLES::DestroyComputeObjects()
{
    for (auto& entry : m_ComputeBuffers)
    {
        if (entry.second->data != nullptr)
            entry.second->data->Release();
        delete entry.second;
    }
    m_ComputeBuffers.clear();
    // Iterates by reference so that the member array itself is set to null; BindComputeBuffer
    // takes a null entry as the sign to create the buffer.
    for (DataBufferGLES*& counters : m_AtomicCounterBuffers)
    {
        if (counters != nullptr)
            counters->Release();
        counters = nullptr;
    }
}

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    GLESComputeBuffer* record = FindComputeBuffer(buffer);
    if (record == nullptr || record->data == nullptr || data == nullptr)
        return;
    // Storage that is in use by the GPU or too small is replaced. The stamp on the record speaks
    // of shader writes to the old storage, so this path needs no barrier. Writing into the kept
    // storage does: an earlier shader write has to be finished before the upload lands on it.
    if (record->data->IsInFlight() || record->data->GetSize() < size)
    {
        DataBufferGLES* fresh = GetGLESBufferPool().GetBuffer(size, kGLESUsageComputeBuffer);
        if (fresh == nullptr)
            return;
        record->data->Release();
        record->data = fresh;
    }
    else
        RequireBarrier(kGLESBarrierBufferUpdate, record->writeStamp);
    record->data->Write(0, size, data);
    record->writeStamp = m_State.barrierStamp;
    DeferBarrier(kGLESBarrierBufferUpdate, record->writeStamp);
}

void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t size)
{
    GLESComputeBuffer* record = FindComputeBuffer(buffer);
    if (record == nullptr || record->data == nullptr || dest == nullptr)
        return;
    // Makes shader writes visible to the mapping below. It is issued at once because the read
    // happens here and not at a later draw or dispatch.
    RequireBarrier(kGLESBarrierBufferUpdate, record->writeStamp);
    // Clamped to what the buffer holds. When dest is larger, the bytes beyond that stay as the
    // caller left them.
    size = std::min(size, record->data->GetSize());
    if (const void* mapped = record->data->Map(0, size, GL_MAP_READ_BIT))
    {
        std::memcpy(dest, mapped, size);
        record->data->Unmap();
    }
}

// Copies the four-byte atomic counter of the source into the destination at a byte offset. The
// counter is found through the slot and offset noted when the source was last bound with one; a
// source never bound with a counter has slot -1 and nothing is copied.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                           uint32_t destinationOffset)
{
    GLESComputeBuffer* from = FindComputeBuffer(source);
    GLESComputeBuffer* to = FindComputeBuffer(destination);
    if (from == nullptr || to == nullptr || from->counterSlot < 0 || to->data == nullptr)
        return;
    DataBufferGLES* counters = m_AtomicCounterBuffers[from->counterSlot];
    if (counters == nullptr)
        return;
    // Three separate requests, yet often fewer barriers. Say the counter is at 5, both buffers are
    // stamped 6 and both kinds were last issued at 3: the first request issues and records 6, the
    // atomic one issues and records 7, and the third finds 6 >= 6 and does nothing.
    RequireBarrier(kGLESBarrierBufferUpdate, from->writeStamp);
    RequireBarrier(kGLESBarrierAtomicCounter, from->writeStamp);
    RequireBarrier(kGLESBarrierBufferUpdate, to->writeStamp);
    to->data->CopyFrom(*counters, size_t(from->counterOffset), destinationOffset, 4);
}

// ---- Random-write targets ----

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (index < 0 || index >= kGLESRandomWriteSlots)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_State.randomWriteTextures[index] = texture;
    // A slot holds a texture or a buffer, not both. Each setter empties the other array's entry,
    // and the binding and clearing loops depend on that.
    m_State.randomWriteBuffers[index] = ComputeBufferID();
    // The mark rises and never falls until ClearRandomWriteTargets. Setting slot 5 and then slot 2
    // leaves it at 5, so the binding loop passes over slots that may be empty and tests each one.
    m_State.highestRandomWriteSlot = std::max(m_State.highestRandomWriteSlot, index);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (index < 0 || index >= kGLESRandomWriteSlots)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_State.randomWriteBuffers[index] = buffer;
    m_State.randomWriteTextures[index] = TextureID();
    m_State.highestRandomWriteSlot = std::max(m_State.highestRandomWriteSlot, index);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_State.highestRandomWriteSlot; ++i)
    {
        // One of the two is enough to clear, since a slot with a texture has no buffer.
        if (m_State.randomWriteTextures[i] != TextureID())
            m_State.randomWriteTextures[i] = TextureID();
        else
            m_State.randomWriteBuffers[i] = ComputeBufferID();
    }
    // -1 makes the loops over the slots run zero times and HasActiveRandomWriteTarget report
    // false.
    m_State.highestRandomWriteSlot = -1;
}

// Binds level 0 of a texture as a read-write image on the unit. The GL image format comes from the
// record's render-texture format, so textures without render-texture storage, recorded as -1, are
// refused.
void GfxDeviceGLES::BindRandomWriteTexture(TextureID texture, int unit)
{
    TextureIdMap* map = TextureIdMap::Get();
    auto* record =
        map != nullptr ? reinterpret_cast<GLESTextureRecord*>(map->QueryNativeTexture(texture)) : nullptr;
    if (record == nullptr)
        return;
    const int format = record->renderTextureFormat;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The range tests come before the table lookup, as the format is used as an index into the
    // capabilities.
    if (format < 0 || format >= kGraphicsCapsRenderTextureFormatCount ||
        !caps.supportsRandomWriteFormat[format] || TranslateRenderTextureFormat(format) == kGLInvalidValue)
    {
        WarningString("Bad render texture format for random writes: Not supported as GL image unit format.");
        return;
    }
    // The old stamp has to be compared before it is replaced: it tells whether an earlier write
    // still needs a barrier, while the new one stands for the write about to happen.
    DeferBarrier(kGLESBarrierShaderImageAccess, record->randomWriteStamp);
    // One above the counter, because a barrier may already have been issued at the current value.
    // With the counter and a kind's last barrier both at 5, a write stamped 5 would look covered;
    // stamped 6 it makes the next read ask for a barrier.
    record->randomWriteStamp = m_State.barrierStamp + 1;
    // GL_TRUE binds the level with its layers, so an array, cube or volume texture can be written
    // at any layer; for a layered binding the layer argument 0 has no effect.
    if (auto bind = m_Api.Entries().As<PFNGLBINDIMAGETEXTUREPROC>(kGLEntry_glBindImageTexture))
        bind(GLuint(unit), record->texture, 0, GL_TRUE, 0, GL_READ_WRITE,
             TranslateRenderTextureFormat(format));
}

// Binds the storage buffer and, when a valid counter slot is given, the atomic counter that goes
// with it. The counter's place is stored in the record, where CopyComputeBufferCount and later
// input bindings find it.
void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID buffer, int binding, int counterSlot, int counterOffset,
                                      bool resetCounter, bool markUsed, bool written)
{
    GLESComputeBuffer* record = FindComputeBuffer(buffer);
    if (record == nullptr || record->data == nullptr)
        return;
    m_Api.BindShaderStorageBuffer(binding, record->data->GetGLBuffer());
    if (markUsed)
        record->data->MarkUsed();
    DeferBarrier(kGLESBarrierShaderStorage, record->writeStamp);
    // An indirect-argument buffer also gets the command kind pending. That bit is outside the draw
    // and dispatch sets, so it waits for a flush with the indirect-draw set.
    if ((record->flags & kGLESComputeBufferIndirectArguments) != 0)
        DeferBarrier(kGLESBarrierCommand, record->writeStamp);
    // Comes after the barriers above, which must be judged by the earlier write's stamp.
    if (written)
        record->writeStamp = m_State.barrierStamp + 1;
    // Slot -1 means no counter, and the storage binding above stands on its own. The offset must
    // leave room for four bytes: 1020 + 4 = 1024 still fits, 1024 + 4 does not.
    if (counterSlot < 0 || counterOffset < 0 || counterSlot >= kGLESAtomicCounterBufferSlots ||
        size_t(counterOffset) + 4 > kAtomicCounterBufferSize)
        return;
    record->counterSlot = counterSlot;
    record->counterOffset = counterOffset;
    // A reference into the device's array, so the buffer created below is kept for later bindings.
    // Compute buffers with the same counter slot share it at different offsets.
    DataBufferGLES*& counters = m_AtomicCounterBuffers[counterSlot];
    if (counters == nullptr)
    {
        counters = GetGLESBufferPool().GetBuffer(kAtomicCounterBufferSize, kAtomicCounterUsage);
        if (counters == nullptr)
            return;
        const std::vector<uint8_t> zeros(kAtomicCounterBufferSize, 0);
        counters->Allocate(kAtomicCounterBufferSize, zeros.data());
    }
    // Maps just this counter's four bytes, leaving its neighbours in the shared buffer with their
    // values.
    if (resetCounter)
        if (void* mapped = counters->Map(size_t(counterOffset), 4, GL_MAP_WRITE_BIT))
        {
            std::memset(mapped, 0, 4);
            counters->Unmap();
        }
    m_Api.BindAtomicCounterBuffer(counterSlot, counters->GetGLBuffer());
}

void GfxDeviceGLES::BindRandomWriteTargets()
{
    if (!DeviceHasCompute())
        return;
    for (int slot = 0; slot <= m_State.highestRandomWriteSlot; ++slot)
    {
        // The slot number serves as the image unit or the storage binding. Empty slots below the
        // highest one fall through both tests.
        if (m_State.randomWriteTextures[slot] != TextureID())
            BindRandomWriteTexture(m_State.randomWriteTextures[slot], slot);
        else if (m_State.randomWriteBuffers[slot] != ComputeBufferID())
        {
            // The counter the current program declares for the buffer at this binding.
            const GLESDrawProgramInfo::RandomWriteCounter& counter = m_DrawProgram.randomWriteCounters[slot];
            // The flags ask for the counter to be set to zero and for the buffer to be stamped as
            // written. A program that declares no counter here has a negative slot, and then no
            // counter is touched.
            BindComputeBuffer(m_State.randomWriteBuffers[slot], slot, counter.slot, counter.offset, true,
                              false, true);
        }
    }
}

// ---- Dispatch ----

void GfxDeviceGLES::UpdateComputeResources(unsigned textureCount, const TextureID* textures,
                                           const TextureDimension* textureDimensions, const int* textureUnits,
                                           unsigned samplerCount, const unsigned* samplers,
                                           unsigned inputBufferCount, const ComputeBufferID* inputBuffers,
                                           const int* inputBindPoints, const int* inputCounterBindPoints,
                                           unsigned outputCount, const ComputeBufferID* outputBuffers,
                                           const TextureID* outputTextures, const TextureDimension*,
                                           const uint32_t* outputBindPoints, const uint32_t*)
{
    // Binds what the next dispatch reads and writes: textures, then input buffers, then outputs.
    // Barriers are left pending here, so DispatchComputeProgram has to follow for them to be
    // issued.
    TextureIdMap* map = TextureIdMap::Get();
    for (unsigned i = 0; i < textureCount; ++i)
    {
        auto* record = map != nullptr
                           ? reinterpret_cast<GLESTextureRecord*>(map->QueryNativeTexture(textures[i]))
                           : nullptr;
        // A missing or out-of-range sampler entry falls back to 4, which binds no built-in sampler
        // object.
        const int samplerKind = i < samplerCount && samplers[i] <= unsigned(kGLESSamplerNone)
                                    ? int(samplers[i])
                                    : kGLESSamplerNone;
        if (record != nullptr)
            DeferBarrier(kGLESBarrierTextureFetch, record->randomWriteStamp);
        // A texture without a native record binds name 0 with the dimension the kernel expects, so
        // the unit doesn't go on showing the texture of an earlier dispatch.
        SetTextureUnit(textureUnits[i] & 0xFFFF, record != nullptr ? record->texture : 0,
                       record != nullptr ? record->dimension : int(textureDimensions[i]), samplerKind);
    }
    for (unsigned i = 0; i < inputBufferCount; ++i)
    {
        const GLESComputeBuffer* record = FindComputeBuffer(inputBuffers[i]);
        const int counterSlot = inputCounterBindPoints != nullptr ? inputCounterBindPoints[i] : -1;
        // The offset is the one stored in the record, as the caller passes just the counter's
        // slot. An unknown id gives -1, and BindComputeBuffer returns early for it.
        BindComputeBuffer(inputBuffers[i], inputBindPoints[i], counterSlot,
                          record != nullptr ? record->counterOffset : -1, false, true, false);
    }
    for (unsigned i = 0; i < outputCount; ++i)
    {
        // The top bit tells images from buffers. 0x80000003 is negative as a signed value and
        // means image unit 3, taken from outputTextures; plain 3 means storage binding 3, taken
        // from outputBuffers.
        const int32_t binding = int32_t(outputBindPoints[i]);
        if (binding < 0)
            BindRandomWriteTexture(outputTextures[i], int(outputBindPoints[i] & 0x7FFFFFFFu));
        else
            BindComputeBuffer(outputBuffers[i], binding, -1, -1, false, true, true);
    }
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX,
                                           unsigned threadGroupsY, unsigned threadGroupsZ)
{
    auto* holder = static_cast<GLESComputeProgram*>(program.object);
    if (holder == nullptr || holder->program <= 0)
        return;
    UseProgramForDraw(uint32_t(holder->program), false, 0);
    // The flush set must be chosen right before the flush, which returns it to the draw set. The
    // flush in turn must precede the dispatch, or the kernel could read data that earlier shader
    // writes have not made visible.
    m_State.barrierFlushSet = kGLESDispatchBarrierSet;
    FlushBarriers();
    if (auto dispatch = m_Api.Entries().As<PFNGLDISPATCHCOMPUTEPROC>(kGLEntry_glDispatchCompute))
        dispatch(threadGroupsX, threadGroupsY, threadGroupsZ);
}

void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID buffer,
                                             uint32_t argumentsOffset)
{
    GLESComputeBuffer* record = FindComputeBuffer(buffer);
    if (record == nullptr || record->data == nullptr)
        return;
    // The arguments may have been written by a shader, and the GPU reads them as a command, which
    // needs a barrier kind of its own.
    DeferBarrier(kGLESBarrierCommand, record->writeStamp);
    // Set ahead of BeforeDrawCall so that a flush during the draw's preparation includes the
    // command kind. The ordinary draw set would leave it pending.
    m_State.barrierFlushSet = kGLESIndirectDrawBarrierSet;
    BeforeDrawCall();
    m_Api.BindDrawIndirectBuffer(record->data->GetGLBuffer());
    // With a buffer bound for indirect draws, GL takes the pointer argument as a byte offset into
    // that buffer, hence the cast from an integer.
    if (auto draw = m_Api.Entries().As<PFNGLDRAWARRAYSINDIRECTPROC>(kGLEntry_glDrawArraysIndirect))
        draw(TranslateTopology(int(topology)), reinterpret_cast<const void*>(uintptr_t(argumentsOffset)));
}

// ---- Barriers ----

void GfxDeviceGLES::RequireBarrier(int kind, uint64_t stamp)
{
    uint64_t& issued = m_State.barrierIssuedStamps[kind];
    // A kind whose last barrier carries the same or a later stamp already covers the write. A
    // resource never written has stamp 0 and so never causes a barrier.
    if (issued >= stamp)
        return;
    const uint32_t bit = TranslateMemoryBarrier(kind);
    if (auto barrier = m_Api.Entries().As<PFNGLMEMORYBARRIERPROC>(kGLEntry_glMemoryBarrier))
        barrier(bit);
    // The counter advances first: writes stamped before the barrier (at most the old stamp
    // plus one) are then never newer than the kind's stamp, so a second read issues nothing.
    issued = ++m_State.barrierStamp;
    // A deferred request of the same kind is met by this barrier too, so the next flush need not
    // issue it again.
    m_State.pendingBarrierBits &= ~bit;
}

void GfxDeviceGLES::DeferBarrier(int kind, uint64_t stamp)
{
    // Bits from several resources collect in one mask, so ten buffers that need the same kind cost
    // one barrier at the flush.
    if (m_State.barrierIssuedStamps[kind] < stamp)
        m_State.pendingBarrierBits |= TranslateMemoryBarrier(kind);
}

void GfxDeviceGLES::FlushBarriers()
{
    if (m_State.pendingBarrierBits != 0)
    {
        // Pending bits outside the set are kept for later. With command and shader storage pending
        // (0x2040) and the draw set 0x3C2F, 0x2000 is issued and 0x40 stays pending until an
        // indirect draw.
        const uint32_t bits = m_State.pendingBarrierBits & m_State.barrierFlushSet;
        if (bits != 0)
        {
            if (auto barrier = m_Api.Entries().As<PFNGLMEMORYBARRIERPROC>(kGLEntry_glMemoryBarrier))
                barrier(bits);
            // The kinds issued together share one new stamp, as a single barrier served them;
            // kinds that were not in it keep their older stamps.
            const uint64_t stamp = ++m_State.barrierStamp;
            for (int kind = 0; kind < kGLESBarrierKindCount; ++kind)
                if ((bits & TranslateMemoryBarrier(kind)) != 0)
                    m_State.barrierIssuedStamps[kind] = stamp;
            m_State.pendingBarrierBits &= ~bits;
        }
    }
    // Reset even when nothing was pending, so a dispatch or indirect set chosen for one call
    // cannot carry over to the next draw.
    m_State.barrierFlushSet = kGLESDrawBarrierSet;
}
