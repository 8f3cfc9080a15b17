#pragma once
// Small stateless helpers of the Direct3D 12 back end: the primitive topology of a draw,
// resource descriptions, the built-in blit shaders, the blits' vertex layout, and the
// resource-state operations reached without a device pointer.

#include "Platform/D3D/D3D12.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

struct ChannelInfo;

// The topology of a draw of that primitive type; with `patch` (a hull shader is bound) the
// control-point patch list, UNDEFINED for strips. Shared with the Direct3D 11 back end.
d3d::D3D_PRIMITIVE_TOPOLOGY PrimitiveTopologyFor(GfxPrimitiveType type, bool patch);

d3d::D3D12_RESOURCE_DESC BuildTexture2DResourceDesc(d3d::DXGI_FORMAT format, std::uint64_t width,
                                                    std::uint32_t height, std::uint16_t arraySize,
                                                    std::uint16_t mipCount, std::uint32_t sampleCount,
                                                    std::uint32_t sampleQuality, std::uint32_t flags,
                                                    std::uint32_t layout, std::uint64_t alignment);
d3d::D3D12_RESOURCE_DESC BuildBufferResourceDesc(std::uint64_t width, std::uint32_t flags,
                                                 std::uint64_t alignment);

// The blits' programs: 0 the vertex program (612 bytes), 1 the pixel program (668 bytes);
// null for other indices.
const d3d::D3D12_SHADER_BYTECODE* GetBuiltinShaderBytecode(int index);
// The built-in skinning vertex program of a skinning entry (4 x bone mode + channel set,
// 0-11): it reads the channel set and the bone influences as vertex streams and the 3x4 bone
// rows of a structured buffer, and writes the skinned vertex at its index into an
// unordered-access buffer. Null for other entries.
const d3d::D3D12_SHADER_BYTECODE* GetD3D12SkinningProgram(int entry);

// Zeroes the eight records and lays out position (three floats) and texture coordinate 0
// (two floats) in one interleaved stream; answers the stride.
std::uint32_t BuildPositionUVChannelInfo(ChannelInfo channels[kShaderChannelCount]);

// The device's resource-state table, without a device pointer.
void SetResourceStateOfDevice(d3d::ID3D12Resource* resource, d3d::D3D12_RESOURCE_STATES state);
void ForgetResourceOfDevice(d3d::ID3D12Resource* resource);
