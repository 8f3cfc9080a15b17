#pragma once
// Vertex input of the core/ES device's draws: which GL attribute location each program input
// target reads, and the setup that points those attributes at the mesh's vertex streams
// through the call layer before a draw.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class ChannelAssigns;
class GfxDevice;
class GLESApi;
class VertexBuffer;

enum
{
    // Mesh channels of a vertex layout, each four bytes: stream, offset, format, dimension.
    kGLESLayoutChannelCount = 8,
    // Channel formats: 32-bit float, 16-bit float, 8-bit colour, 8-bit signed, 32-bit integer.
    kGLESChannelFormatColor = 2,
    kGLESChannelFormatInteger = 4,
};

// One mesh channel of a vertex layout; a dimension of 0 means the mesh lacks the channel.
struct GLESChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;
};
static_assert(sizeof(GLESChannelInfo) == 4, "layout channels are four bytes");

// The vertex declaration of this device: the layout bytes it was made for.
class VertexDeclarationGLES final : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const void* layoutBytes);
    GLESChannelInfo channels[kGLESLayoutChannelCount];
};

// The GL attribute location of a program input target: 0 position, 1 colour, 2 normal, 3-10
// texture coordinates 0-7 (targets 4-11), 0-15 for the generic attributes (targets 12-27);
// -1 for target 3 and targets outside the table. `normalised` receives whether the
// location reads normalised data (colour and the generic attributes).
int GetGLESAttributeLocation(int target, bool* normalised);

// Points the attributes the assigns ask for at the streams: each target's channel reads its
// stream's buffer at channel offset + first vertex x stride. A channel whose stream index
// equals `streamCount` reads the device's default vertex data when `defaultVertexCount` is
// above 0 (normals and tangents the second default buffer, the rest the first), else nothing.
// Attribute locations 1 and above that no input used are disabled afterwards.
void SetupGLESVertexInput(GLESApi& api, GfxDevice& device, const ChannelAssigns& assigns,
                          const GLESChannelInfo* channels, const VertexStreamSource* streams, int firstVertex,
                          int streamCount, int defaultVertexCount);

// The GL name of a vertex buffer of the core/ES device; 0 without storage.
uint32_t GetGLESVertexBufferName(VertexBuffer* buffer);
