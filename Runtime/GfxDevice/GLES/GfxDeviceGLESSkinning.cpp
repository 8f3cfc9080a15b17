// GPU skinning on the core/ES device through transform feedback. Each skinned mesh's pose
// buffer keeps its bone matrices (the first three rows of each, 12 floats a bone) in one of
// three storages: a uniform array, a uniform buffer from the frame-delayed pool, or a ring of
// three float textures. A skinning job draws the source vertices as points through a
// generated vertex shader with rasterisation discarded, and transform feedback captures the
// skinned position (and normal and tangent) into the destination vertex buffer. Generated
// programs are cached by channels, bones per vertex, storage kind and bone count; jobs wait
// in a queue ordered by program and run together.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/GfxDevice/GLES/GLESBufferPool.h"
#include "Runtime/GfxDevice/GLES/GLESDataBuffer.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES/GLESSkinning.h"
#include "Runtime/GfxDevice/GLES/GLESVertexInput.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// These bits are tested when the shader text, the captured outputs and the vertex attributes are
// chosen, so the three places must read the mask alike. They also form the low part of the program
// cache key.
constexpr uint32_t kSkinPosition = 1u << 0;
constexpr uint32_t kSkinNormal = 1u << 1;
constexpr uint32_t kSkinTangent = 1u << 7;
// Three rows of four floats make 48 bytes a bone, the figure UniformBufferFits divides by, and
// three vec4s a bone in the shader.
constexpr int kFloatsPerBone = 12;
constexpr int kRasterizerDiscardCapability = 17;
constexpr int kSkinTextureFormatRGBAFloat = 20;

// Shader input locations of the generated vertex shader.
enum SkinningInputLocation
{
    // The generated text declares its inputs with these numbers and RunSkinningJobs sets the
    // attributes by them. Both sides take them from here, because the locations are never queried
    // from the linked program.
    kSkinInputVertex = 0,
    kSkinInputNormal = 2,
    kSkinInputTangent = 3,
    kSkinInputBoneIndices = 4,
    kSkinInputBoneWeights = 5,
};
} // namespace

// Where a pose buffer's bones live.
class GLESBoneStorage
{
public:
    // The calls go in a fixed order: Map and Unmap while the pose is updated, then Bind after the
    // program is made current, the draw, and EndUse. The kind is fixed for the object's life,
    // since it selects the shader text and allows the downcast in DestroyBoneStorage.
    explicit GLESBoneStorage(int kind) : m_Kind(kind) {}
    virtual ~GLESBoneStorage() = default;
    int Kind() const { return m_Kind; }
    // Room for `floats` floats to fill.
    virtual float* Map(int floats) = 0;
    // Uploads what was filled.
    virtual void Unmap(GfxDeviceGLES& device) = 0;
    // Binds the bones for the skinning draw of the current program.
    virtual void Bind(GfxDeviceGLES& device, int location) = 0;
    // Called after the draw has been issued, so that a storage can mark its buffer as used or move
    // on to its next texture.
    virtual void EndUse(GfxDeviceGLES& device) = 0;
    // Tells UpdateSkinPoseBuffer whether this storage can be kept when the bone count changes.
    virtual bool Fits(int bones) const = 0;

private:
    int m_Kind;
};

namespace
{
bool UniformArrayFits(int bones)
{
    // Components divided by 4 give vec4s; ten are held back and each bone takes three. With 1024
    // components that is (256 - 10) / 3 = 82, and the strict comparison admits 81 bones, so among
    // counts rounded to eight, 80 fits and 88 does not.
    return bones < (GetGraphicsCaps().gles.maxVertexUniformComponents / 4 - 10) / 3;
}
bool UniformBufferFits(int bones)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // A bone takes 48 bytes in the block. A 16384-byte limit gives 341 bones, so the largest
    // rounded count that fits is 336.
    return gles.uniformBufferSkinning && gles.maxUniformBlockSize / 48 >= bones;
}
bool TextureFits(int bones)
{
    // Each bone is one row of the texture, so the texture's height limits the count.
    return bones <= GetGraphicsCaps().maxTextureSize;
}

class UniformArrayBones final : public GLESBoneStorage
{
public:
    UniformArrayBones() : GLESBoneStorage(kGLESBoneStorageUniformArray) {}
    float* Map(int floats) override
    {
        // The size is set exactly, not just grown, because Bind derives the number of vectors to
        // send from it.
        m_Values.resize(size_t(floats));
        return m_Values.data();
    }
    // There is nothing to upload yet: uniform values belong to a program, so they wait for Bind,
    // when the skinning program is current.
    void Unmap(GfxDeviceGLES&) override {}
    void Bind(GfxDeviceGLES& device, int location) override
    {
        // The count is in vec4s: eight bones are 96 floats, sent as 24 vectors, which matches the
        // shader's bones[max_bone_count*3].
        if (auto set = device.GetApi().Entries().As<PFNGLUNIFORM4FVPROC>(kGLEntry_glUniform4fv))
            set(location, GLsizei(m_Values.size() / 4), m_Values.data());
    }
    void EndUse(GfxDeviceGLES&) override {}
    bool Fits(int bones) const override { return UniformArrayFits(bones); }

private:
    std::vector<float> m_Values;
};

class UniformBufferBones final : public GLESBoneStorage
{
public:
    UniformBufferBones() : GLESBoneStorage(kGLESBoneStorageUniformBuffer) {}
    ~UniformBufferBones() override
    {
        if (m_Buffer != nullptr)
            m_Buffer->Release();
    }
    // Each update takes a buffer from the pool instead of rewriting the one it holds. When the
    // pool has none, m_Buffer is null, the caller gets null, and the other methods do nothing.
    float* Map(int floats) override
    {
        // The pool holds the previous buffer back while a draw may still read it.
        if (m_Buffer != nullptr)
            m_Buffer->Release();
        m_Buffer = GetGLESBufferPool().GetBuffer(size_t(floats) * 4, kGLESUsageComputeConstants);
        if (m_Buffer == nullptr)
            return nullptr;
        // Invalidating lets the driver drop the old contents, so nothing from an earlier pose can
        // be relied on after mapping.
        return static_cast<float*>(
            m_Buffer->Map(0, size_t(floats) * 4, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    }
    void Unmap(GfxDeviceGLES&) override
    {
        if (m_Buffer != nullptr)
            m_Buffer->Unmap();
    }
    void Bind(GfxDeviceGLES& device, int) override
    {
        // Binding point 0 is the one GetSkinningProgram assigns to MtxBlock; the two must change
        // together.
        if (m_Buffer != nullptr)
            device.GetApi().BindUniformBuffer(0, m_Buffer->GetGLBuffer());
    }
    void EndUse(GfxDeviceGLES&) override
    {
        // The mark comes after the draw that reads the bones, so the pool can tell that this
        // buffer is in use when a later Map releases it.
        if (m_Buffer != nullptr)
            m_Buffer->MarkUsed();
    }
    bool Fits(int bones) const override { return UniformBufferFits(bones); }

private:
    DataBufferGLES* m_Buffer = nullptr;
};

class TextureBones final : public GLESBoneStorage
{
public:
    TextureBones() : GLESBoneStorage(kGLESBoneStorageTexture) {}
    // Deleting the textures needs the GL API, which a destructor is not given, so
    // DestroyBoneStorage calls this before it deletes the object.
    void Destroy(GLESApi& api)
    {
        for (Ring& ring : m_Ring)
        {
            int name = int(ring.texture);
            if (name != 0)
                api.DeleteTexture(name);
            ring = Ring();
        }
    }
    float* Map(int floats) override
    {
        // m_Bones, not the vector's size, tells Unmap how many rows to upload, because the vector
        // grows but never shrinks.
        m_Bones = floats / kFloatsPerBone;
        if (m_Values.size() < size_t(floats))
            m_Values.resize(size_t(floats));
        return m_Values.data();
    }
    void Unmap(GfxDeviceGLES& device) override
    {
        GLESApi& api = device.GetApi();
        Ring& ring = m_Ring[m_Index];
        if (ring.height < m_Bones)
        {
            int name = int(ring.texture);
            if (name != 0)
                api.DeleteTexture(name);
            ring.texture =
                api.CreateTextureWithStorage(2, 1, kSkinTextureFormatRGBAFloat, false, 3, m_Bones, 1, false);
            // If creation fails the height stays 0, so the next Unmap tries again and the upload
            // below is skipped.
            ring.height = ring.texture != 0 ? m_Bones : 0;
        }
        if (ring.texture != 0)
            api.UploadTextureSubImage(ring.texture, GL_TEXTURE_2D, 2, 0, kSkinTextureFormatRGBAFloat, 0, 0, 3,
                                      m_Bones, m_Values.data());
    }
    void Bind(GfxDeviceGLES& device, int) override
    {
        // Unit 0 is the value GetSkinningProgram stores in the program's sampler, so no uniform
        // has to be set here.
        device.SetTextureUnit(0, m_Ring[m_Index].texture, 2, kGLESSamplerNone);
    }
    void EndUse(GfxDeviceGLES& device) override
    {
        // The unit is emptied first, then the ring steps 0, 1, 2, 0. The next pose is thus written
        // to a different texture from the one the draw just issued may still be reading.
        device.SetTextureUnit(0, 0, 2, kGLESSamplerNone);
        m_Index = (m_Index + 1) % 3;
    }
    bool Fits(int bones) const override { return TextureFits(bones); }

private:
    struct Ring
    {
        uint32_t texture = 0;
        int height = 0;
    };
    Ring m_Ring[3];
    int m_Index = 0;
    int m_Bones = 0;
    std::vector<float> m_Values;
};

// The pose buffer of one skinned mesh.
class GLESSkinPoseBuffer final : public GPUSkinPoseBuffer
{
public:
    int boneCount = 0;
    GLESBoneStorage* storage = nullptr;
};

// Takes the pointer by reference and clears it, which is how UpdateSkinPoseBuffer knows to choose
// a new storage. A uniform buffer needs no special case, as its destructor releases it to the
// pool.
void DestroyBoneStorage(GfxDeviceGLES& device, GLESBoneStorage*& storage)
{
    if (storage == nullptr)
        return;
    if (storage->Kind() == kGLESBoneStorageTexture)
        static_cast<TextureBones*>(storage)->Destroy(device.GetApi());
    delete storage;
    storage = nullptr;
}

// The generated programs, process-wide (the start-up list creates and frees the map).
std::map<uint64_t, GLESSkinningProgram>* g_SkinningPrograms = nullptr;
// Shared by all the generated programs and compiled with the first of them; 0 means it has yet to
// be made.
int g_SkinningFragmentShader = 0;

void CreateSkinningProgramCache(void*)
{
    g_SkinningPrograms = new std::map<uint64_t, GLESSkinningProgram>();
}
void DestroySkinningProgramCache(void*)
{
    // This frees just the map. The GL programs and shaders it names are deleted by
    // ReleaseSkinningPrograms, which has to run earlier, while the entries still exist.
    delete g_SkinningPrograms;
    g_SkinningPrograms = nullptr;
}
struct RegisterSkinningProgramCache
{
    RegisterSkinningProgramCache()
    {
        StartupCallbackRegistry::Register(&CreateSkinningProgramCache, &DestroySkinningProgramCache, 0);
    }
} s_RegisterSkinningProgramCache;

// One queued job.
struct SkinningJob
{
    // A copy, so running the job needs no second lookup in the cache.
    GLESSkinningProgram program;
    // The job owns none of the buffers it points to: they must stay alive until RunSkinningJobs
    // has run or the queue is cleared.
    VertexBuffer* source = nullptr;
    uint32_t sourceStride = 0;
    VertexBuffer* boneWeights = nullptr;
    VertexBuffer* destination = nullptr;
    GLESSkinPoseBuffer* poses = nullptr;
    int vertexCount = 0;
    int bonesPerVertex = 0;
    uint32_t channels = 0;
};
// Ordered by GL program; jobs of one program keep their order.
std::multimap<uint32_t, SkinningJob> g_SkinningJobs;
} // namespace

uint64_t GetGLESSkinningProgramKey(uint32_t channels, int bonesPerVertex, int boneCount, int storageKind)
{
    // The fields are added at bits 0, 16, 19 and 25, so keys stay distinct while channels are
    // below 65536, bones per vertex below 8 and the kind below 64. Channels 0x83 with four bones
    // per vertex and eight bones give 0x83 + 0x40000 + 0x10000000 = 0x10040083, plus the kind
    // shifted by 19. The inner casts keep a negative argument from spreading into the higher bits.
    return uint64_t(channels) + uint64_t(uint32_t(bonesPerVertex)) * (uint64_t(1) << 16) +
           uint64_t(uint32_t(storageKind)) * (uint64_t(1) << 19) +
           uint64_t(uint32_t(boneCount)) * (uint64_t(1) << 25);
}

// The names in this text are a contract: GetSkinningProgram looks up "bones" and "MtxBlock", and
// GetGLESSkinningVaryings lists the out_ variables. The bone count is compiled in as a constant,
// so each count needs its own program.
std::string GenerateGLESSkinningVertexShader(uint32_t channels, int bonesPerVertex, int boneCount,
                                             int storageKind)
{
    const bool normal = (channels & kSkinNormal) != 0;
    const bool tangent = (channels & kSkinTangent) != 0;
    auto at = [](int location) { return "layout(location=" + std::to_string(location) + ")"; };
    // half_texel moves a lookup to the middle of a bone's row. In a texture of eight rows, bone 2
    // is read at 2/8 + 1/16 = 0.3125, the centre of the third row. The constants are written for
    // all storage kinds, though just the texture lookup uses them.
    std::string s = "#version 300 es\n\nconst int max_bone_count = " + std::to_string(boneCount) +
                    ";\nconst highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
                    "const highp float half_texel = 0.5 * max_bone_count_inv; \n" +
                    at(kSkinInputVertex) + " in vec3 in_vertex;\n";
    if (normal)
        s += at(kSkinInputNormal) + " in vec3 in_normal;\n";
    if (tangent)
        s += at(kSkinInputTangent) + " in vec4 in_tangent;\n";
    // Any count other than 2 or 4 is treated as one bone with no weight input. RunSkinningJobs
    // makes the same choice when it sets the attributes.
    if (bonesPerVertex == 2)
        s += at(kSkinInputBoneIndices) + " in ivec2 in_boneIndices;\n" + at(kSkinInputBoneWeights) +
             " in vec2  in_boneWeights;\n";
    else if (bonesPerVertex == 4)
        s += at(kSkinInputBoneIndices) + " in ivec4 in_boneIndices;\n" + at(kSkinInputBoneWeights) +
             " in vec4  in_boneWeights;\n";
    else
        s += at(kSkinInputBoneIndices) + " in int in_boneIndices;\n";
    s += "out vec3 out_pos;\n";
    if (normal)
        s += "out vec3 out_normal;\n";
    if (tangent)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    switch (storageKind)
    {
    case kGLESBoneStorageUniformArray:
        // The macro is left open after its third vector. The text appended after the switch adds
        // the fixed last vector and the closing bracket for all the kinds.
        s += "uniform vec4 bones[max_bone_count*3];\n#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], "
             "bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
        break;
    case kGLESBoneStorageUniformBuffer:
        s += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n#define GET_MATRIX(idx) mat4( "
             "Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
        break;
    default:
        // A vertex shader's samplers default to low precision, which reads the bones back at
        // about half-float accuracy: the bone texture is sampled at high precision.
        s += "uniform highp sampler2D bones;\n#define GET_MATRIX(idx) mat4("
             "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
        break;
    }
    // GLSL takes the four vectors of mat4 as columns, but these are the bone's rows, so the matrix
    // is transposed. That is why the code below multiplies with the vector on the left.
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        // The first bone is always read, while the others are fetched only when their weight is
        // above zero. The weights are not normalised here, so they are expected to add up to 1, as
        // 0.75 and 0.25 do; a smaller sum would pull the vertex towards the origin.
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
             "\tif(in_boneWeights[1] > 0.0)\n"
             "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
            s += "\tif(in_boneWeights[2] > 0.0)\n"
                 "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n "
                 "\tif(in_boneWeights[3] > 0.0)\n"
                 "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
    }
    else
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    // With the transposed matrix, each output component is the dot product of the position and one
    // bone row, and the input's w of 1 brings in the translation.
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 leaves the translation out. The product's w is then 0 too, so normalising all four
    // components gives the same result as normalising xyz.
    if (normal)
        s += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    // The tangent's w is passed through as it came, since only the direction is to be transformed.
    if (tangent)
        s += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, "
             "in_tangent.w);\n";
    s += "}\n";
    return s;
}

// The order here is the layout of a destination vertex, because the outputs are captured
// interleaved: 12 bytes of position, 12 of normal and 16 of tangent, 40 with all three. The
// pointers refer to string literals, so they outlive the vector.
std::vector<const char*> GetGLESSkinningVaryings(uint32_t channels)
{
    std::vector<const char*> varyings;
    if ((channels & kSkinPosition) != 0)
        varyings.push_back("out_pos");
    if ((channels & kSkinNormal) != 0)
        varyings.push_back("out_normal");
    if ((channels & kSkinTangent) != 0)
        varyings.push_back("out_tangent");
    return varyings;
}

// ---- Pose buffers ----

GPUSkinPoseBuffer* GfxDeviceGLES::CreateSkinPoseBuffer()
{
    // The new buffer has no storage until its first UpdateSkinPoseBuffer, and SkinOnGPU ignores it
    // until then.
    return GetGraphicsCaps().supportsTransformFeedback ? new GLESSkinPoseBuffer() : nullptr;
}

void GfxDeviceGLES::DeleteSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    // The cast yields null for a null pointer as well as for a buffer of another type, so both are
    // ignored.
    auto* poses = dynamic_cast<GLESSkinPoseBuffer*>(buffer);
    if (poses == nullptr)
        return;
    // A queued job must not outlive its pose buffer.
    for (auto it = g_SkinningJobs.begin(); it != g_SkinningJobs.end();)
        it = it->second.poses == poses ? g_SkinningJobs.erase(it) : std::next(it);
    DestroyBoneStorage(*this, poses->storage);
    delete poses;
}

int GetGLESSkinPoseBufferBoneCount(const GPUSkinPoseBuffer* buffer)
{
    // Returns the rounded-up count that the shader is generated for, not the number of matrices
    // passed in.
    auto* poses = dynamic_cast<const GLESSkinPoseBuffer*>(buffer);
    return poses != nullptr ? poses->boneCount : 0;
}

int GetGLESSkinPoseBufferStorageKind(const GPUSkinPoseBuffer* buffer)
{
    auto* poses = dynamic_cast<const GLESSkinPoseBuffer*>(buffer);
    // -1 stands for a buffer without storage, such as one that has not been updated yet.
    return poses != nullptr && poses->storage != nullptr ? poses->storage->Kind() : -1;
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* matrices, int count)
{
    auto* poses = dynamic_cast<GLESSkinPoseBuffer*>(buffer);
    if (poses == nullptr || matrices == nullptr || count <= 0)
        return;
    // Rounds up to a multiple of eight: 5 gives 12 & ~7 = 8, 8 stays 8, and 9 gives 16. The count
    // is part of the program key, so rounding lets meshes of similar size share a program.
    const int bones = (count + 7) & ~7;
    // A storage is replaced only when the new count no longer fits it. A mesh that once needed
    // textures therefore keeps them when its count falls.
    if (bones != poses->boneCount && poses->storage != nullptr && !poses->storage->Fits(bones))
        DestroyBoneStorage(*this, poses->storage);
    poses->boneCount = bones;
    if (poses->storage == nullptr)
    {
        // Tried in a fixed order, with textures as the fallback that is taken without a check.
        if (UniformArrayFits(bones))
            poses->storage = new UniformArrayBones();
        else if (UniformBufferFits(bones))
            poses->storage = new UniformBufferBones();
        else
            poses->storage = new TextureBones();
    }
    float* out = poses->storage->Map(bones * kFloatsPerBone);
    if (out == nullptr)
        return;
    // Only the matrices passed in are written. The bones added by rounding get no values here, so
    // vertex bone indices must stay below count.
    const int written = std::min(bones, count);
    for (int i = 0; i < written; ++i)
    {
        // The source is column-major and the shader wants rows, so the copy transposes: the
        // translation in m[12], m[13] and m[14] lands in bone[3], bone[7] and bone[11]. The fourth
        // row is dropped, and the shader puts 0, 0, 0, 1 in its place.
        const float* m = matrices[i].GetPtr();
        float* bone = out + size_t(i) * kFloatsPerBone;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                bone[row * 4 + column] = m[column * 4 + row];
    }
    poses->storage->Unmap(*this);
}

// ---- Generated programs ----

const GLESSkinningProgram* GfxDeviceGLES::GetSkinningProgram(uint32_t channels, int bonesPerVertex,
                                                             int boneCount, int storageKind)
{
    // A null result makes SkinOnGPU queue nothing. Failures are not cached, so the next request
    // for the same key compiles again. A returned pointer stays valid until
    // ReleaseSkinningPrograms clears the map, since adding to a std::map does not move its
    // entries.
    if (g_SkinningPrograms == nullptr)
        return nullptr;
    const uint64_t key = GetGLESSkinningProgramKey(channels, bonesPerVertex, boneCount, storageKind);
    auto found = g_SkinningPrograms->find(key);
    if (found != g_SkinningPrograms->end())
        return &found->second;
    const GLEntryPoints& entries = m_Api.Entries();
    auto compiled = [&](int shader)
    {
        // The status starts at 0, so a missing entry point counts as a failed compile.
        GLint status = 0;
        if (auto get = entries.As<PFNGLGETSHADERIVPROC>(kGLEntry_glGetShaderiv))
            get(GLuint(shader), GL_COMPILE_STATUS, &status);
        return shader > 0 && status == GL_TRUE;
    };
    // An ES program must have a fragment stage to link, even though rasterisation is off and this
    // one never produces a pixel.
    if (g_SkinningFragmentShader <= 0)
    {
        g_SkinningFragmentShader = int(m_Api.CreateShader(
            4, "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) "
               "{ outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n"));
        if (!compiled(g_SkinningFragmentShader))
        {
            m_Api.DeleteShader(g_SkinningFragmentShader);
            g_SkinningFragmentShader = 0;
            printf_console("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            return nullptr;
        }
    }
    const std::string text =
        GenerateGLESSkinningVertexShader(channels, bonesPerVertex, boneCount, storageKind);
    int vertex = int(m_Api.CreateShader(0, text.c_str()));
    if (!compiled(vertex))
    {
        m_Api.DeleteShader(vertex);
        printf_console("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    const uint32_t program =
        m_Api.CreateProgram(uint32_t(vertex), 0, 0, 0, uint32_t(g_SkinningFragmentShader));
    // The captured outputs have to be named before LinkProgram, because GL fixes them at link
    // time. Interleaved capture writes them all to one buffer, so RunSkinningJobs binds just
    // feedback index 0.
    const std::vector<const char*> varyings = GetGLESSkinningVaryings(channels);
    if (auto capture = entries.As<PFNGLTRANSFORMFEEDBACKVARYINGSPROC>(kGLEntry_glTransformFeedbackVaryings))
        capture(program, GLsizei(varyings.size()), varyings.data(), GL_INTERLEAVED_ATTRIBS);
    m_Api.LinkProgram(program);
    GLint linked = 0;
    if (auto get = entries.As<PFNGLGETPROGRAMIVPROC>(kGLEntry_glGetProgramiv))
        get(program, GL_LINK_STATUS, &linked);
    if (program == 0 || linked != GL_TRUE)
    {
        // The shared fragment shader is kept here, since other programs use it.
        int name = int(program);
        m_Api.DeleteProgram(name);
        m_Api.DeleteShader(vertex);
        printf_console("ERROR: Unable to link Transform Feedback shader!\n");
        return nullptr;
    }
    GLESSkinningProgram entry;
    entry.program = program;
    // The vertex shader's name is kept so that ReleaseSkinningPrograms can delete it along with
    // the program.
    entry.vertexShader = uint32_t(vertex);
    if (storageKind == kGLESBoneStorageUniformBuffer)
    {
        auto index = entries.As<PFNGLGETUNIFORMBLOCKINDEXPROC>(kGLEntry_glGetUniformBlockIndex);
        auto bind = entries.As<PFNGLUNIFORMBLOCKBINDINGPROC>(kGLEntry_glUniformBlockBinding);
        if (index != nullptr && bind != nullptr)
            bind(program, index(program, "MtxBlock"), 0);
    }
    else if (auto location = entries.As<PFNGLGETUNIFORMLOCATIONPROC>(kGLEntry_glGetUniformLocation))
    {
        // The uniform array needs this location at every Bind, whereas the texture kind uses it
        // once, just below.
        entry.bonesLocation = location(program, "bones");
        if (storageKind == kGLESBoneStorageTexture)
        {
            // glUniform1i writes to the current program, so this one is made current first. The
            // value stays with the program, and setting it once is enough.
            UseProgramForDraw(program, false, 0);
            if (auto set = entries.As<PFNGLUNIFORM1IPROC>(kGLEntry_glUniform1i))
                set(entry.bonesLocation, 0);
        }
    }
    return &g_SkinningPrograms->emplace(key, entry).first->second;
}

void GfxDeviceGLES::ReleaseSkinningPrograms(bool deleteGLObjects)
{
    // Queued jobs hold copies of the program names, so they are dropped before those names are
    // deleted.
    g_SkinningJobs.clear();
    if (g_SkinningFragmentShader > 0 && deleteGLObjects)
        m_Api.DeleteShader(g_SkinningFragmentShader);
    g_SkinningFragmentShader = 0;
    if (g_SkinningPrograms == nullptr)
        return;
    for (auto& entry : *g_SkinningPrograms)
    {
        // When deleteGLObjects is false the names are simply forgotten and no GL call is made. The
        // map itself survives empty, and later requests fill it again.
        if (!deleteGLObjects)
            continue;
        int program = int(entry.second.program);
        int shader = int(entry.second.vertexShader);
        m_Api.DeleteProgram(program);
        m_Api.DeleteShader(shader);
    }
    g_SkinningPrograms->clear();
}

// ---- Jobs ----

void GfxDeviceGLES::SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData,
                              GPUSkinPoseBuffer* buffer, VertexBuffer* destination, int vertexCount,
                              int bonesPerVertex, uint32_t channelMask, bool lastThisFrame)
{
    // A job that cannot be queued is passed over, but lastThisFrame is still honoured below, so
    // the jobs queued before it are run.
    auto* poses = dynamic_cast<GLESSkinPoseBuffer*>(buffer);
    if (poses != nullptr && poses->storage != nullptr && source.buffer != nullptr && skinData != nullptr &&
        destination != nullptr && vertexCount > 0)
    {
        if (const GLESSkinningProgram* program =
                GetSkinningProgram(channelMask, bonesPerVertex, poses->boneCount, poses->storage->Kind()))
        {
            SkinningJob job;
            job.program = *program;
            job.source = source.buffer;
            job.sourceStride = source.stride;
            job.boneWeights = skinData;
            job.destination = destination;
            job.poses = poses;
            job.vertexCount = vertexCount;
            job.bonesPerVertex = bonesPerVertex;
            job.channels = channelMask;
            // Keying by program name puts jobs that share a program next to each other when the
            // queue is run.
            g_SkinningJobs.emplace(program->program, job);
        }
    }
    if (lastThisFrame)
        RunSkinningJobs();
}

void GfxDeviceGLES::RunSkinningJobs()
{
    if (g_SkinningJobs.empty())
        return;
    // Stays on for the whole batch. Jobs skipped in the loop leave it before anything is bound for
    // them, so they have nothing to undo.
    m_Api.EnableCapability(kRasterizerDiscardCapability);
    for (auto& entry : g_SkinningJobs)
    {
        SkinningJob& job = entry.second;
        auto* target = dynamic_cast<VertexBufferGLES*>(job.destination);
        const uint32_t sourceBuffer = GetGLESVertexBufferName(job.source);
        const uint32_t weightBuffer = GetGLESVertexBufferName(job.boneWeights);
        if (target == nullptr || sourceBuffer == 0 || weightBuffer == 0)
            continue;
        target->EnsureDataBuffer(target->GetSize());
        DataBufferGLES* output = target->GetDataBuffer();
        if (output == nullptr)
            continue;
        // Transform feedback writes into existing storage and does not create it, so the buffer
        // must have its full size before it is bound. It needs room for vertexCount captured
        // vertices: 1000 with all three channels take 40000 bytes.
        output->EnsureAllocated(target->GetSize());
        m_Api.BindTransformFeedbackBuffer(0, output->GetGLBuffer());
        // The program comes before the bones, because the uniform array is written to whichever
        // program is current.
        UseProgramForDraw(job.program.program, false, 0);
        job.poses->storage->Bind(*this, job.program.bonesLocation);

        // Stream 0: position, then normal and tangent; stream 1: weights and bone indices.
        const int stride = int(job.sourceStride);
        uint32_t used = 1u << kSkinInputVertex;
        m_Api.SetVertexAttrib(kSkinInputVertex, sourceBuffer, 0, 3, 0, stride, 0);
        if ((job.channels & kSkinNormal) != 0)
        {
            m_Api.SetVertexAttrib(kSkinInputNormal, sourceBuffer, 0, 3, 0, stride, 12);
            used |= 1u << kSkinInputNormal;
        }
        if ((job.channels & kSkinTangent) != 0)
        {
            // The tangent follows whatever precedes it in the source: byte 24 after position and
            // normal, byte 12 when there is no normal.
            m_Api.SetVertexAttrib(kSkinInputTangent, sourceBuffer, 0, 4, 0, stride,
                                  (job.channels & kSkinNormal) != 0 ? 24 : 12);
            used |= 1u << kSkinInputTangent;
        }
        const int bones = job.bonesPerVertex == 2 || job.bonesPerVertex == 4 ? job.bonesPerVertex : 1;
        // With one bone the stream is just a 4-byte index per vertex, and the weight attribute is
        // left out of the used mask.
        if (bones == 1)
            m_Api.SetVertexAttrib(kSkinInputBoneIndices, weightBuffer, 2, 1, 4, 4, 0);
        else
        {
            // Each bone takes a 4-byte weight and a 4-byte index, with all the weights first. Four
            // bones give a stride of 32 with the indices at byte 16; two give 16 and 8.
            const int weightStride = bones * 8;
            m_Api.SetVertexAttrib(kSkinInputBoneWeights, weightBuffer, 0, bones, 0, weightStride, 0);
            m_Api.SetVertexAttrib(kSkinInputBoneIndices, weightBuffer, 2, bones, 4, weightStride,
                                  size_t(bones) * 4);
            used |= 1u << kSkinInputBoneWeights;
        }
        used |= 1u << kSkinInputBoneIndices;
        // Attributes left on by earlier draws still refer to those draws' buffers, so the ones
        // this shader does not read are turned off.
        const uint32_t enabled = m_Api.EnabledAttributes();
        for (int index = 0; index < 32; ++index)
            if ((enabled & (1u << index)) != 0 && (used & (1u << index)) == 0)
                m_Api.DisableVertexAttrib(index);

        const GLEntryPoints& entries = m_Api.Entries();
        // Capture begins only once the program, feedback buffer and inputs are in place, as GL
        // does not allow the program to change while it is active. The mode must match the points
        // drawn; each source vertex then yields one output vertex in the same order.
        if (auto begin = entries.As<PFNGLBEGINTRANSFORMFEEDBACKPROC>(kGLEntry_glBeginTransformFeedback))
            begin(GL_POINTS);
        m_Api.DrawArrays(kPrimitivePoints, 0, job.vertexCount, 1);
        if (auto end = entries.As<PFNGLENDTRANSFORMFEEDBACKPROC>(kGLEntry_glEndTransformFeedback))
            end();
        job.poses->storage->EndUse(*this);
        // Marked after the draw, as the bone buffer is, because the GPU may still be writing the
        // skinned vertices.
        output->MarkUsed();
    }
    g_SkinningJobs.clear();
    m_Api.DisableCapability(kRasterizerDiscardCapability);
    // Binding point 0 may still hold the last job's bones. The call is made only where uniform
    // buffers exist.
    if (GetGraphicsCaps().gles.uniformBuffers)
        m_Api.BindUniformBuffer(0, 0);
    // Releases the last destination from the feedback binding, so that later draws can read it as
    // a vertex buffer.
    m_Api.BindTransformFeedbackBuffer(0, 0);
    // The next draw sets its own vertex input again.
    m_State.vertexInputDirty |= GLESDeviceState::kVertexInputAllDirty;
}
