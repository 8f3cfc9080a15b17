#pragma once
// Transform-feedback GPU skinning of the core/ES device: the bone storage kinds, the cached
// generated programs and the pieces of their generation that tests look at.

#include <cstdint>
#include <string>
#include <vector>

class GPUSkinPoseBuffer;

// Where a pose buffer keeps its bones.
enum GLESBoneStorageKind
{
    kGLESBoneStorageUniformArray = 0,
    kGLESBoneStorageUniformBuffer = 1,
    kGLESBoneStorageTexture = 2,
};

// A generated skinning program: its GL program and vertex shader, and where its bones are
// read from (-1 for the uniform-buffer kind, which reads binding 0).
struct GLESSkinningProgram
{
    uint32_t program = 0;
    uint32_t vertexShader = 0;
    int bonesLocation = -1;
};

// The cache key: channel flags + bones per vertex * 2^16 + storage kind * 2^19 + bone count
// * 2^25, in 64 bits so that no term is cut.
uint64_t GetGLESSkinningProgramKey(uint32_t channels, int bonesPerVertex, int boneCount, int storageKind);
// The vertex shader text of a program: bit 0 position, bit 1 normal, bit 7 tangent.
std::string GenerateGLESSkinningVertexShader(uint32_t channels, int bonesPerVertex, int boneCount,
                                             int storageKind);
// The transform-feedback varyings captured, in order.
std::vector<const char*> GetGLESSkinningVaryings(uint32_t channels);
// A pose buffer's bone count (a multiple of 8) and storage kind (-1 before the first bones).
int GetGLESSkinPoseBufferBoneCount(const GPUSkinPoseBuffer* buffer);
int GetGLESSkinPoseBufferStorageKind(const GPUSkinPoseBuffer* buffer);
