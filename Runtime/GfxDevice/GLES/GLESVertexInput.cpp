/*
 * Turns a mesh's channel layout and vertex streams into GL attribute pointers and issues the draw
 * calls that read them. SetupGLESVertexInput walks the program's input targets, resolves each to a
 * channel, a buffer and a location, and hands the result to GLESApi::SetVertexAttrib, which skips
 * the pointer call when its record of that attribute already matches. Locations from 1 up that are
 * left over from an earlier setup are disabled at the end. The draw methods rely on these pointers
 * and on the program's tessellation flag, so both have to be in place first.
 */
#include "Runtime/GfxDevice/GLES/GLESVertexInput.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESDataBuffer.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

// Usable only inside GLESApi members, since it reads m_Entries. Callers test the pointer for null
// before calling through it.
#define GLES_ENTRY(name, type) m_Entries.As<type>(kGLEntry_##name)

namespace
{
// SetVertexAttrib receives these as plain numbers and compares them with the literals 1 and 2, so
// the values have to change together.
enum AttributeKind
{
    kAttributeFloat = 0,
    kAttributeNormalised = 1,
    kAttributeInteger = 2,
};

// The attribute location count the setup works with: the driver's, held to the call
// layer's cache.
int MaxAttributes(GLESApi& api)
{
    return std::min<int>(api.Features().vertexAttributes, kGLESMaxVertexAttributes);
}

void SetOneAttribute(GLESApi& api, int target, uint32_t& usedLocations, int format, uint32_t buffer,
                     int components, int stride, size_t offset)
{
    bool normalised = false;
    const int location = GetGLESAttributeLocation(target, &normalised);
    if (location < 0)
        return;
    if (location >= MaxAttributes(api))
    {
        printf_console("Warning: Exceeds maximum vertex attributes.\n");
        return;
    }
    // Marked even if SetVertexAttrib then finds nothing to change; otherwise the last loop of the
    // setup would disable an attribute still in use.
    usedLocations |= 1u << location;
    // The integer format wins over normalisation: target 12 with format 4 becomes kind 2, although
    // its location is reported as normalised.
    const int kind = format == kGLESChannelFormatInteger ? kAttributeInteger
                     : normalised                        ? kAttributeNormalised
                                                         : kAttributeFloat;
    api.SetVertexAttrib(location, buffer, kind, components, format, stride, offset);
}

bool UsesTangentDefaults(int channel)
{
    return channel == kShaderChannelNormal || channel == kShaderChannelTangent;
}
} // namespace

VertexDeclarationGLES::VertexDeclarationGLES(const void* layoutBytes)
{
    // Reads 8 channels of 4 bytes, so `layoutBytes` has to point to at least 32 readable bytes.
    std::memcpy(channels, layoutBytes, sizeof(channels));
}

// Target 5 gives location 4 and target 14 gives location 2. Generic targets share locations with
// the named ones, so if a program asks for both 2 and 14, the setup visits 14 later and its
// pointer stays.
int GetGLESAttributeLocation(int target, bool* normalised)
{
    bool norm = false;
    int location = -1;
    if (target == 0 || target == 2)
        location = target;
    else if (target == 1)
    {
        location = 1;
        norm = true;
    }
    else if (target == 3)
        printf_console("Warning: unspecified texcoord bound\n");
    else if (target >= 4 && target <= 11)
        location = target - 1;
    else if (target >= 12 && target < kVertexCompCount)
    {
        location = target - 12;
        norm = true;
    }
    if (normalised != nullptr)
        *normalised = norm;
    return location;
}

uint32_t GetGLESVertexBufferName(VertexBuffer* buffer)
{
    auto* vertices = AsGLESVertexBuffer(buffer);
    if (vertices == nullptr || vertices->GetDataBuffer() == nullptr)
        return 0;
    return vertices->GetDataBuffer()->GetGLBuffer();
}

// `channels` needs kGLESLayoutChannelCount entries and `streams` needs `streamCount`. A skipped
// target does not mark its location as used, so the last loop turns that location off (unless it
// is 0) instead of letting it read an earlier mesh's buffer.
void SetupGLESVertexInput(GLESApi& api, GfxDevice& device, const ChannelAssigns& assigns,
                          const GLESChannelInfo* channels, const VertexStreamSource* streams, int firstVertex,
                          int streamCount, int defaultVertexCount)
{
    uint32_t used = 0;
    const uint32_t targets = assigns.GetTargetMap();
    for (int target = 0; target < kVertexCompCount; ++target)
    {
        if ((targets & (1u << target)) == 0)
            continue;
        const int channel = assigns.GetSourceForTarget(target);
        if (channel < 0 || channel >= kGLESLayoutChannelCount)
            continue;
        const GLESChannelInfo& info = channels[channel];
        if (info.dimension == 0)
            continue;

        VertexBuffer* buffer = nullptr;
        uint32_t stride = 0;
        int first = firstVertex;
        // With two streams, indices 0 and 1 read the mesh, index 2 reads the default data and
        // index 3 is skipped.
        if (info.stream < streamCount)
        {
            buffer = streams[info.stream].buffer;
            stride = streams[info.stream].stride;
        }
        else if (info.stream == streamCount && defaultVertexCount > 0)
        {
            // The default data has one vertex per drawn vertex: it is read from its start.
            buffer = device.GetDefaultVertexBuffer(UsesTangentDefaults(channel) ? 1 : 0, defaultVertexCount,
                                                   &stride);
            first = 0;
        }
        else
            continue;

        const uint32_t name = GetGLESVertexBufferName(buffer);
        if (name == 0)
            continue;
        const int components = info.format == kGLESChannelFormatColor ? 4 : info.dimension;
        // Channel offset 12, first vertex 10 and stride 32 give byte 332.
        SetOneAttribute(api, target, used, info.format, name, components, int(stride),
                        size_t(info.offset) + size_t(first) * stride);
    }

    const uint32_t enabled = api.EnabledAttributes();
    // If locations 0, 1 and 3 are enabled and 0 and 1 were used, only 3 is disabled.
    for (int location = 1; location < MaxAttributes(api); ++location)
    {
        const uint32_t bit = 1u << location;
        if ((used & bit) == 0 && (enabled & bit) != 0)
            api.DisableVertexAttrib(location);
    }
}

// ---- Call-layer attribute pointers and draw calls ----

void GLESApi::SetVertexAttrib(int index, uint32_t buffer, int kind, int components, int channelFormat,
                              int stride, size_t offset)
{
    if (index < 0 || index >= kGLESMaxVertexAttributes || channelFormat < 0 ||
        channelFormat >= kGLVertexFormatCount)
        return;
    const uint32_t bit = 1u << index;
    if (!m_Caching || (m_EnabledAttributes & bit) == 0)
    {
        m_EnabledAttributes |= bit;
        if (auto enable = GLES_ENTRY(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC))
            enable(GLuint(index));
    }
    // Packs three values into one word so that a single comparison covers them: kind 1, 4
    // components and format 2 give 0x10402.
    const uint32_t format = uint32_t(kind) << 16 | uint32_t(components) << 8 | uint32_t(channelFormat);
    VertexAttribEntry& entry = m_VertexAttribs[index];
    // GL stores the buffer name with the attribute pointer, so on a match the buffer binding can
    // be skipped as well. A pointer set without going through this method would make the entry
    // stale.
    if (m_Caching && entry.offset == offset && entry.stride == stride && entry.buffer == buffer &&
        entry.format == format)
        return;
    entry.offset = offset;
    entry.stride = stride;
    entry.buffer = buffer;
    entry.format = format;

    // The pointer reads the buffer bound to GL_ARRAY_BUFFER itself (not the upload target).
    BindBufferTarget(buffer, kGLESBufferArray);
    const GLenum type = m_Translate.VertexComponentType(channelFormat);
    const void* pointer = reinterpret_cast<const void*>(offset);
    // The integer call leaves values unconverted for integer shader inputs; the other call
    // converts them to float. With a buffer bound, GL reads `pointer` as a byte offset into it.
    if (kind == 2)
    {
        if (auto pointerI = GLES_ENTRY(glVertexAttribIPointer, PFNGLVERTEXATTRIBIPOINTERPROC))
            pointerI(GLuint(index), components, type, stride, pointer);
    }
    else if (auto pointerF = GLES_ENTRY(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC))
        pointerF(GLuint(index), components, type, kind == 1 ? GL_TRUE : GL_FALSE, stride, pointer);
}

namespace
{
// The GL primitive of a topology, or kGLInvalidValue for one GL has no primitive for (not 0:
// that is GL_POINTS).
GLenum DrawPrimitive(int topology, bool tessellation)
{
    // A program with tessellation accepts only patches, so the topology is neither used nor
    // checked here.
    if (tessellation)
        return GL_PATCHES;
    if (topology < kPrimitiveTriangles || topology > kPrimitivePoints)
        return kGLInvalidValue;
    return TranslateTopology(topology);
}

bool DrawsInstanced()
{
    return GetGraphicsCaps().supportsInstancing;
}
} // namespace

void GLESApi::DrawArrays(int topology, int first, int count, int instances)
{
    const GLenum primitive = DrawPrimitive(topology, m_ProgramHasTessellation);
    if (primitive == kGLInvalidValue)
        return;
    // A device without instancing takes the plain call and draws the geometry once, whatever
    // `instances` says.
    if (instances > 1 && DrawsInstanced())
    {
        if (auto draw = GLES_ENTRY(glDrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC))
            draw(primitive, first, count, instances);
    }
    else if (auto draw = GLES_ENTRY(glDrawArrays, PFNGLDRAWARRAYSPROC))
        draw(primitive, first, count);
}

// Indices are 16-bit, so index number 6 starts at `byteOffset` 12. The index buffer is not bound
// here and has to be bound already.
void GLESApi::DrawElements(int topology, size_t byteOffset, int count, int baseVertex, int instances)
{
    const GLenum primitive = DrawPrimitive(topology, m_ProgramHasTessellation);
    if (primitive == kGLInvalidValue)
        return;
    const void* indices = reinterpret_cast<const void*>(byteOffset);
    const bool instanced = instances > 1 && DrawsInstanced();
    const bool baseVertexDraws = GetGraphicsCaps().gles.drawBaseVertex;
    // Index 5 with base vertex 100 reads vertex 105. The plain calls below add nothing to the
    // indices, so without base-vertex draws an offset has to be in the attribute pointers already,
    // where the setup's `firstVertex` puts it.
    if (baseVertexDraws && baseVertex != 0)
    {
        if (instanced)
        {
            if (auto draw =
                    GLES_ENTRY(glDrawElementsInstancedBaseVertex, PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC))
                draw(primitive, count, GL_UNSIGNED_SHORT, indices, instances, baseVertex);
        }
        else if (auto draw = GLES_ENTRY(glDrawElementsBaseVertex, PFNGLDRAWELEMENTSBASEVERTEXPROC))
            draw(primitive, count, GL_UNSIGNED_SHORT, indices, baseVertex);
        return;
    }
    if (instanced)
    {
        if (auto draw = GLES_ENTRY(glDrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC))
            draw(primitive, count, GL_UNSIGNED_SHORT, indices, instances);
    }
    else if (auto draw = GLES_ENTRY(glDrawElements, PFNGLDRAWELEMENTSPROC))
        draw(primitive, count, GL_UNSIGNED_SHORT, indices);
}
