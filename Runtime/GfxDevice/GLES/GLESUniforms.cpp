/*
 * Turns a linked GL program's active resources into engine parameters, and later uploads packed
 * values to the uniforms found that way. ReflectGLSLProgram registers uniform blocks first,
 * because a block member is accepted only if its block is already in the parameter set. It then
 * sorts each active uniform by GL type into a vector, matrix, texture, image or atomic counter.
 * The two cache count functions size a GLESUniformCache from those parameters, and
 * ApplyGLSLProgramValues walks the same lists in the same order as the packed data, sending
 * vectors and 4x4 matrices through the cache. The glUniform calls act on the current program, so
 * the reflected or applied program must be in use during both steps.
 */
#include "Runtime/GfxDevice/GLES/GLESUniforms.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESShaderCheck.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <string>
#include <utility>

// Fetches a GL entry point cast to its function type. It expands to a use of a local named api,
// and the callers test the result for null before calling through it.
#define GLES_FN(name, type) api.Entries().As<type>(kGLEntry_##name)

namespace
{
constexpr int kMaxReflectedNameLength = 1024;
// Highest element count kept for an array uniform; ReadReflectedUniform cuts sizes of 100 and more
// down to this.
constexpr int kMaxReflectedArraySize = 99;

// The built-in light uniforms of converted fixed-function shaders and the engine's names.
const std::vector<std::pair<std::string, std::string>>& ReflectedBuiltinNames()
{
    // Built once on first use and kept for the life of the process, so the c_str pointers that
    // GetGLSLRegisteredUniformName returns from it stay valid.
    static const std::vector<std::pair<std::string, std::string>> table = []
    {
        std::vector<std::pair<std::string, std::string>> names;
        const char* const members[][2] = {{".diffuse", "zelva_LightColor"},
                                          {".position", "zelva_LightPosition"},
                                          {".spotDirection", "zelva_SpotDirection"},
                                          {".atten", "zelva_LightAtten"}};
        // Four members times four lights give 16 entries. For light 2,
        // "_glesLightSource[2].diffuse" maps to "zelva_LightColor2".
        for (const auto& member : members)
            for (int light = 0; light < 4; ++light)
                names.emplace_back("_glesLightSource[" + std::to_string(light) + "]" + member[0],
                                   member[1] + std::to_string(light));
        names.emplace_back("_glesLightModel.ambient", "glstate_lightmodel_ambient");
        return names;
    }();
    return table;
}

GLint GetReflectedUniformInteger(GLESApi& api, GLuint program, GLuint index, GLenum parameter)
{
    // Stays -1 when the entry point is absent, which is also GL's answer for a uniform in no block
    // or no counter buffer, so callers treat both alike.
    GLint value = -1;
    if (auto get = GLES_FN(glGetActiveUniformsiv, PFNGLGETACTIVEUNIFORMSIVPROC))
        get(program, 1, &index, parameter, &value);
    return value;
}

// Gives -1 for block members and atomic counters, which have no location in GL, as well as for
// unknown names. ReadReflectedUniform uses that to tell them from plain uniforms.
GLint GetReflectedUniformLocation(GLESApi& api, GLuint program, const char* name)
{
    auto get = GLES_FN(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC);
    return get != nullptr ? get(program, name) : -1;
}

GLint GetReflectedResourceCount(GLESApi& api, GLuint program, GLenum interface)
{
    // Zero when program interface queries are unavailable, so the loops over counter buffers and
    // storage blocks simply do not run.
    GLint count = 0;
    if (auto get = GLES_FN(glGetProgramInterfaceiv, PFNGLGETPROGRAMINTERFACEIVPROC))
        get(program, interface, GL_ACTIVE_RESOURCES, &count);
    return count;
}

GLint GetReflectedResourceBinding(GLESApi& api, GLuint program, GLenum interface, GLuint index)
{
    // Serves both atomic counter buffers and storage blocks, since both interfaces expose their
    // binding point through this one property.
    const GLenum property = GL_BUFFER_BINDING;
    GLint binding = -1;
    if (auto get = GLES_FN(glGetProgramResourceiv, PFNGLGETPROGRAMRESOURCEIVPROC))
        get(program, interface, index, 1, &property, 1, nullptr, &binding);
    return binding;
}

// Kind and columns of a vector type; false for other types.
bool ReflectedVectorKind(GLenum type, int& kind, int& columns)
{
    struct Entry
    {
        GLenum type;
        int kind;
        int columns;
    };
    // Matrices, samplers, images and counters are absent on purpose: a false result sends
    // ReflectGLSLProgram on to its later type tests.
    static const Entry kTypes[] = {
        {GL_FLOAT, kGLESUniformFloat, 1},
        {GL_FLOAT_VEC2, kGLESUniformFloat, 2},
        {GL_FLOAT_VEC3, kGLESUniformFloat, 3},
        {GL_FLOAT_VEC4, kGLESUniformFloat, 4},
        {GL_INT, kGLESUniformInt, 1},
        {GL_INT_VEC2, kGLESUniformInt, 2},
        {GL_INT_VEC3, kGLESUniformInt, 3},
        {GL_INT_VEC4, kGLESUniformInt, 4},
        {GL_UNSIGNED_INT, kGLESUniformUnsigned, 1},
        {GL_UNSIGNED_INT_VEC2, kGLESUniformUnsigned, 2},
        {GL_UNSIGNED_INT_VEC3, kGLESUniformUnsigned, 3},
        {GL_UNSIGNED_INT_VEC4, kGLESUniformUnsigned, 4},
        {GL_BOOL, kGLESUniformBool, 1},
        {GL_BOOL_VEC2, kGLESUniformBool, 2},
        {GL_BOOL_VEC3, kGLESUniformBool, 3},
        {GL_BOOL_VEC4, kGLESUniformBool, 4},
    };
    for (const Entry& entry : kTypes)
        if (entry.type == type)
        {
            kind = entry.kind;
            columns = entry.columns;
            return true;
        }
    return false;
}

// Shadow samplers share the dimension of their plain form. A type not listed gives kTexDimNone,
// and such a uniform gets neither a texture unit nor a texture parameter.
TextureDimension ReflectedSamplerDimension(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
        return kTexDim2D;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
        return kTexDimCube;
    case GL_SAMPLER_3D:
        return kTexDim3D;
    default:
        return kTexDimNone;
    }
}

bool IsReflectedImageType(GLenum type)
{
    switch (type)
    {
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
        return true;
    default:
        return false;
    }
}

// A counter found among the uniforms, held until the storage blocks are reflected. nameId is the
// id of the counter's name without its "_counter" suffix, so it can be compared directly with a
// block's name id.
struct ReflectedAtomicCounter
{
    int nameId;
    int binding;
    int offset;
};
} // namespace

// ---- Value cache ----

void GLESUniformCache::Allocate(int count)
{
    // All bits set is a NaN pattern that ordinary values do not produce, so the first SetVector
    // for a location differs from its slot and reaches GL, even when it sets zeros. A negative
    // count gives an empty cache.
    m_Slots.assign(size_t(std::max(count, 0)), Slot{{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}});
}

void GLESUniformCache::AllocateMatrices(int count)
{
    MatrixSlot unset;
    // Same unset pattern as the vector slots, so the first matrix for each location is uploaded.
    std::fill(std::begin(unset.bits), std::end(unset.bits), 0xFFFFFFFFu);
    m_Matrices.assign(size_t(std::max(count, 0)), unset);
}

void GLESUniformCache::Free()
{
    // Swapping with an empty temporary releases the memory, which clear() would not promise. With
    // no slots left, later sets skip the comparison and go straight to GL.
    std::vector<Slot>().swap(m_Slots);
    std::vector<MatrixSlot>().swap(m_Matrices);
}

// Uploads one vector unless the slot for its location already holds the same bits. Slots are keyed
// by location alone, while GL keeps uniform values per program, so one cache can stand for the
// uniforms of one program only. A uniform changed by other means leaves its slot stale.
void GLESUniformCache::SetVector(GLESApi& api, int location, int kind, int columns, const float* values)
{
    if (columns < 1 || columns > 4 || location < 0)
        return;
    // A location past the allocated slots is still uploaded, just without the check for repeated
    // values.
    if (size_t(location) < m_Slots.size())
    {
        Slot& slot = m_Slots[size_t(location)];
        // Only the components in use are compared and stored: two columns cover 8 of the slot's 16
        // bytes. The comparison is bitwise, so 0.0 and -0.0 count as different, while a NaN with
        // the same bits counts as unchanged.
        const size_t bytes = size_t(columns) * 4;
        if (std::memcmp(slot.bits, values, bytes) == 0)
            return;
        std::memcpy(slot.bits, values, bytes);
    }
    if (kind == kGLESUniformFloat)
    {
        switch (columns)
        {
        case 1:
            if (auto set = GLES_FN(glUniform1fv, PFNGLUNIFORM1FVPROC))
                set(location, 1, values);
            break;
        case 2:
            if (auto set = GLES_FN(glUniform2fv, PFNGLUNIFORM2FVPROC))
                set(location, 1, values);
            break;
        case 3:
            if (auto set = GLES_FN(glUniform3fv, PFNGLUNIFORM3FVPROC))
                set(location, 1, values);
            break;
        default:
            if (auto set = GLES_FN(glUniform4fv, PFNGLUNIFORM4FVPROC))
                set(location, 1, values);
            break;
        }
        return;
    }
    // Values arrive as floats for integer kinds too, and the cache holds those floats. A change
    // from 1.2 to 1.4 is therefore sent again although both become 1.
    GLint integers[4] = {};
    for (int i = 0; i < columns; ++i)
    {
        // Truncation toward zero; values outside the int range are clamped instead of being
        // undefined behaviour.
        const float v = values[i];
        // NaN fails the self-comparison and becomes 0. The literal 2147483647.0f rounds up to
        // 2147483648, so the largest float that reaches the cast is 2147483520, which fits in an
        // int.
        integers[i] = v != v                ? 0
                      : v >= 2147483647.0f  ? 2147483647
                      : v <= -2147483648.0f ? INT32_MIN
                                            : GLint(v);
    }
    switch (columns)
    {
    case 1:
        if (auto set = GLES_FN(glUniform1iv, PFNGLUNIFORM1IVPROC))
            set(location, 1, integers);
        break;
    case 2:
        if (auto set = GLES_FN(glUniform2iv, PFNGLUNIFORM2IVPROC))
            set(location, 1, integers);
        break;
    case 3:
        if (auto set = GLES_FN(glUniform3iv, PFNGLUNIFORM3IVPROC))
            set(location, 1, integers);
        break;
    default:
        if (auto set = GLES_FN(glUniform4iv, PFNGLUNIFORM4IVPROC))
            set(location, 1, integers);
        break;
    }
}

void GLESUniformCache::SetMatrix4(GLESApi& api, int location, const float* values)
{
    // Locations outside the matrix slots, negative ones included, bypass the cache; GL silently
    // ignores location -1.
    if (location >= 0 && size_t(location) < m_Matrices.size())
    {
        MatrixSlot& slot = m_Matrices[size_t(location)];
        if (std::memcmp(slot.bits, values, sizeof(slot.bits)) == 0)
            return;
        std::memcpy(slot.bits, values, sizeof(slot.bits));
    }
    // GL_FALSE means no transpose: the 16 floats must already be in column-major order.
    if (auto set = GLES_FN(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC))
        set(location, 1, GL_FALSE, values);
}

// ---- Reflection ----

const char* GetGLSLRegisteredUniformName(const char* glName)
{
    // The whole name has to match, member suffix included. The result points into the static table
    // or into glName itself, so it must not outlive the caller's string.
    for (const auto& entry : ReflectedBuiltinNames())
        if (entry.first == glName)
            return entry.second.c_str();
    // The prefix is 11 characters long, so "hlslcc_zcmpShadowMap" yields "ShadowMap", a pointer
    // into the middle of the argument.
    if (std::strncmp(glName, "hlslcc_zcmp", 11) == 0)
        return glName + 11;
    return glName;
}

namespace
{
// Each uniform block is bound to the binding point of its own index.
void ReflectUniformBlocks(GLESApi& api, GLuint program, GpuProgramParameters& params)
{
    // Blocks are added in GL index order with the index as binding point, so the
    // GL_UNIFORM_BLOCK_INDEX of a member can later serve as its constant buffer index.
    const GLint blocks = GetGLESProgramInteger(api, program, GL_ACTIVE_UNIFORM_BLOCKS);
    for (GLint i = 0; i < blocks; ++i)
    {
        char name[kMaxReflectedNameLength] = {};
        if (auto get = GLES_FN(glGetActiveUniformBlockName, PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC))
            get(program, GLuint(i), kMaxReflectedNameLength, nullptr, name);
        GLint size = 0;
        if (auto get = GLES_FN(glGetActiveUniformBlockiv, PFNGLGETACTIVEUNIFORMBLOCKIVPROC))
            get(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        if (auto bind = GLES_FN(glUniformBlockBinding, PFNGLUNIFORMBLOCKBINDINGPROC))
            bind(program, GLuint(i), GLuint(i));
        params.AddConstantBuffer(PropertyNameToID(name), size, i);
    }
}

// The binding of each atomic counter buffer, by buffer index.
std::vector<GLint> ReflectCounterBindings(GLESApi& api, GLuint program)
{
    // Position in this list is GL's counter buffer index, the number a counter uniform reports, so
    // a failed query still adds its -1 to keep later entries in place.
    std::vector<GLint> counterBindings;
    const GLint buffers = GetReflectedResourceCount(api, program, GL_ATOMIC_COUNTER_BUFFER);
    for (GLint i = 0; i < buffers; ++i)
        counterBindings.push_back(
            GetReflectedResourceBinding(api, program, GL_ATOMIC_COUNTER_BUFFER, GLuint(i)));
    return counterBindings;
}

// One active uniform as the reflection found it, with the name the engine knows it by.
struct ReflectedUniform
{
    // A GL location for a plain uniform, but a byte offset for a block member or an atomic
    // counter.
    GLint location = -1;
    // Index of the constant buffer holding the uniform, or -1 when it is in none.
    int constantBuffer = -1;
    // Index into the list from ReflectCounterBindings, not a binding point; -1 if there is none.
    int counterBuffer = -1;
    GLint arraySize = 0;
    GLenum type = 0;
    bool isArray = false;
    std::string glBase; // the GL name, without "[0]" for an array: element names are built from it
    std::string name;
    int nameId = 0;
};

// False for a built-in or nameless uniform, which takes no parameter.
bool ReadReflectedUniform(GLESApi& api, GLuint program, GLuint i, const GLESReflectFeatures& features,
                          int constantBufferCount, ReflectedUniform& u)
{
    char glName[kMaxReflectedNameLength] = {};
    GLsizei length = 0;
    GLint arraySize = 0;
    GLenum type = 0;
    if (auto get = GLES_FN(glGetActiveUniform, PFNGLGETACTIVEUNIFORMPROC))
        get(program, i, kMaxReflectedNameLength, &length, &arraySize, &type, glName);
    glName[kMaxReflectedNameLength - 1] = '\0';
    // Measured from the text itself, so it is right even if the driver reported another length.
    // With no entry point the buffer stays empty and the uniform is skipped below.
    length = GLsizei(std::strlen(glName));
    if (std::strncmp(glName, "gl_", 3) == 0 || length == 0)
        return false;

    GLint location = GetReflectedUniformLocation(api, program, glName);
    int buffer = -1;
    int counterBuffer = -1;
    if (location == -1)
    {
        // Without a location the uniform lives in a block or is an atomic counter, and its place
        // is a byte offset in the buffer behind it.
        location = GetReflectedUniformInteger(api, program, i, GL_UNIFORM_OFFSET);
        buffer = GetReflectedUniformInteger(api, program, i, GL_UNIFORM_BLOCK_INDEX);
        if (buffer < 0 && features.compute)
            counterBuffer =
                GetReflectedUniformInteger(api, program, i, GL_UNIFORM_ATOMIC_COUNTER_BUFFER_INDEX);
    }
    // A block the reflection did not register (no uniform buffers) cannot take members.
    const int constantBuffer = buffer >= 0 && buffer < constantBufferCount ? buffer : -1;

    bool endsWithIndexZero = false;
    // Called before the size is cut, so the array test sees the size GL reported.
    const bool isArray = IsArrayUniformName(glName, int(length), int(arraySize), &endsWithIndexZero);
    if (arraySize >= 100)
    {
        ZELVA_LOG_AT("GLSL: array sizes larger than 99 not supported", kLogModeError, 0);
        arraySize = kMaxReflectedArraySize;
    }
    u.location = location;
    u.constantBuffer = constantBuffer;
    u.counterBuffer = counterBuffer;
    u.arraySize = arraySize;
    u.type = type;
    u.isArray = isArray;
    // GL reports an array as "weights[0]"; dropping the last three characters leaves "weights",
    // from which AddVectorUniform and AddMatrixUniform build the element names.
    u.glBase.assign(glName, size_t(length) - (endsWithIndexZero ? 3 : 0));
    u.name = GetGLSLRegisteredUniformName(u.glBase.c_str());
    u.nameId = PropertyNameToID(u.name.c_str());
    return true;
}

// A vector uniform; an array registers itself (no columns), then each element.
void AddVectorUniform(GLESApi& api, GLuint program, GpuProgramParameters& params, const ReflectedUniform& u,
                      int kind, int columns)
{
    if (!u.isArray)
    {
        params.AddValueParam(u.location, kind, columns, u.nameId, u.constantBuffer);
        return;
    }
    // Zero columns mark this entry as the array's own. ApplyGLSLProgramValues uploads nothing for
    // it, and GetUniformCacheSlotCount passes over it.
    params.AddValueParam(u.location, kind, 0, u.nameId, u.constantBuffer);
    for (int element = 0; element < u.arraySize; ++element)
    {
        const std::string index = std::to_string(element);
        // Inside a block, elements of a vector array lie 16 bytes apart as in std140: an array at
        // offset 32 has element 2 at 64. Outside a block each element's location is asked by its
        // GL name, such as "weights[2]", while the engine knows it as "weights2".
        const int elementLocation =
            u.constantBuffer >= 0
                ? u.location + 16 * element
                : GetReflectedUniformLocation(api, program, (u.glBase + "[" + index + "]").c_str());
        params.AddValueParam(elementLocation, kind, columns, PropertyNameToID((u.name + index).c_str()),
                             u.constantBuffer);
    }
}

// A 3x3 or 4x4 matrix uniform; an array registers each element.
void AddMatrixUniform(GLESApi& api, GLuint program, GpuProgramParameters& params, const ReflectedUniform& u)
{
    // The caller lets only GL_FLOAT_MAT3 and GL_FLOAT_MAT4 through, so anything that is not the
    // first is 4x4.
    const int size = u.type == GL_FLOAT_MAT3 ? 3 : 4;
    if (!u.isArray)
    {
        params.AddMatrixParam(u.location, kGLESUniformFloat, u.nameId, size, size, u.constantBuffer, nullptr,
                              u.name.c_str());
        return;
    }
    for (int element = 0; element < u.arraySize; ++element)
    {
        const std::string index = std::to_string(element);
        const std::string elementName = u.name + index;
        params.AddMatrixParam(
            GetReflectedUniformLocation(api, program, (u.glBase + "[" + index + "]").c_str()),
            kGLESUniformFloat, PropertyNameToID(elementName.c_str()), size, size, u.constantBuffer, nullptr,
            elementName.c_str());
    }
}

// Storage blocks, each with the atomic counter named after it ("<block>_counter"), if there is one.
void ReflectStorageBlocks(GLESApi& api, GLuint program, GpuProgramParameters& params,
                          const std::vector<ReflectedAtomicCounter>& counters)
{
    const GLint blocks = GetReflectedResourceCount(api, program, GL_SHADER_STORAGE_BLOCK);
    for (GLint i = 0; i < blocks; ++i)
    {
        char name[kMaxReflectedNameLength] = {};
        if (auto get = GLES_FN(glGetProgramResourceName, PFNGLGETPROGRAMRESOURCENAMEPROC))
            get(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), kMaxReflectedNameLength, nullptr, name);
        name[kMaxReflectedNameLength - 1] = '\0';
        const GLint binding = GetReflectedResourceBinding(api, program, GL_SHADER_STORAGE_BLOCK, GLuint(i));
        const int nameId = PropertyNameToID(name);
        // A block with no matching counter is registered with counter binding -1 and offset 0.
        int counterBinding = -1, counterOffset = 0;
        for (const ReflectedAtomicCounter& counter : counters)
            if (counter.nameId == nameId)
            {
                counterBinding = counter.binding;
                counterOffset = counter.offset;
                break;
            }
        params.AddBufferParam(binding, nameId, nullptr, counterBinding, counterOffset);
    }
}
} // namespace

// Fills params and returns the image uniforms, which have no place in params, as pairs of name id
// and unit. The order inside matters: blocks and counter bindings come before the uniforms that
// refer to them, and storage blocks come last because they look up counters collected in the
// uniform loop.
std::vector<GLESImageBinding> ReflectGLSLProgram(GLESApi& api, uint32_t program, GpuProgramParameters& params,
                                                 const GLESReflectFeatures& features, bool isCompute)
{
    std::vector<GLESImageBinding> images;
    if (features.uniformBuffers)
        ReflectUniformBlocks(api, program, params);

    std::vector<GLint> counterBindings;
    if (features.compute)
        counterBindings = ReflectCounterBindings(api, program);
    std::vector<ReflectedAtomicCounter> counters;

    const GLint uniforms = GetGLESProgramInteger(api, program, GL_ACTIVE_UNIFORMS);
    // Taken once, after the blocks are registered; members with a block index at or above this
    // count are treated as outside any constant buffer.
    const int constantBufferCount = int(params.GetConstantBuffers().size());
    for (GLint i = 0; i < uniforms; ++i)
    {
        ReflectedUniform u;
        if (!ReadReflectedUniform(api, program, GLuint(i), features, constantBufferCount, u))
            continue;
        const GLint location = u.location;
        const GLenum type = u.type;
        const std::string& name = u.name;
        const int nameId = u.nameId;

        int kind = 0, columns = 0;
        if (ReflectedVectorKind(type, kind, columns))
        {
            AddVectorUniform(api, program, params, u, kind, columns);
            continue;
        }
        if (type == GL_FLOAT_MAT3 || type == GL_FLOAT_MAT4)
        {
            AddMatrixUniform(api, program, params, u);
            continue;
        }
        const TextureDimension dimension = ReflectedSamplerDimension(type);
        if (dimension != kTexDimNone)
        {
            // The next unit is the number of textures already in params, so samplers take 0, 1, 2
            // and so on in reflection order. The unit is written to the program here and recorded
            // as the parameter's index.
            const int unit = int(params.GetTextureParams().size());
            if (auto set = GLES_FN(glUniform1i, PFNGLUNIFORM1IPROC))
                set(location, unit);
            params.AddTextureParam(unit, unit, nameId, dimension);
            continue;
        }
        if (IsReflectedImageType(type))
        {
            // Image units are read back, not assigned, so the unit the shader declared stays in
            // force.
            GLint unit = 0;
            if (auto get = GLES_FN(glGetUniformiv, PFNGLGETUNIFORMIVPROC))
                get(program, location, &unit);
            images.push_back({nameId, unit});
            continue;
        }
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER && isCompute)
        {
            static const char kSuffix[] = "_counter";
            const size_t suffix = sizeof(kSuffix) - 1;
            // The suffix has 8 characters, and asking for at least 9 leaves one or more for the
            // block name. "Particles_counter" is stored under the id of "Particles".
            if (name.size() >= 9 && name.compare(name.size() - suffix, suffix, kSuffix) == 0)
            {
                const std::string bare = name.substr(0, name.size() - suffix);
                const int binding = u.counterBuffer >= 0 && size_t(u.counterBuffer) < counterBindings.size()
                                        ? counterBindings[size_t(u.counterBuffer)]
                                        : -1;
                // An atomic counter has no GL location, so location holds its byte offset within
                // the counter buffer.
                counters.push_back({PropertyNameToID(bare.c_str()), binding, location});
            }
        }
    }
    // Storage blocks are registered for any stage when compute is supported, but counters are
    // collected only for compute programs, so in other programs the blocks get no counter.
    if (features.compute)
        ReflectStorageBlocks(api, program, params, counters);
    return images;
}

// Highest cached location plus one, since slots are indexed directly by location: vectors at 0, 3
// and 7 need 8 slots. Matrices and array header entries do not count.
int GetUniformCacheSlotCount(const GpuProgramParameters& params)
{
    int count = 0;
    for (const GpuProgramParameters::ValueParameter& p : params.GetValueParams())
        if (!p.isMatrix && p.arraySize == 1 && p.rows == 1 && p.columns > 0 && p.index >= 0)
            count = std::max(count, p.index + 1);
    return count;
}

// Counts only 4x4 matrices, because 3x3 ones are uploaded without the cache. Vectors and matrices
// have separate slot arrays, each indexed by location.
int GetUniformCacheMatrixCount(const GpuProgramParameters& params)
{
    int count = 0;
    for (const GpuProgramParameters::ValueParameter& p : params.GetValueParams())
        if (p.isMatrix && p.arraySize == 1 && p.rows == 4 && p.columns == 4 && p.index >= 0)
            count = std::max(count, p.index + 1);
    return count;
}

// ---- Upload ----

namespace
{
// Bytes a value takes in the packed buffer (PrepareValues): a matrix (or a value written as
// one) its count word and the count's floats, others 16.
int PackedUniformValueSize(const GpuProgramParameters::ValueParameter& p)
{
    // 68 is the 4-byte count word plus room for 16 floats, the same step ApplyGLSLProgramValues
    // takes for such a value.
    return p.isMatrix || p.arraySize > 1 ? 68 : 16;
}
} // namespace

// Reads the packed buffer in a fixed order: plain values, block members, textures, buffer ids.
// Nothing in the data marks where a value starts, so each parameter must advance the cursor by
// exactly its packed size, uploaded or not. A vec4 followed by a 4x4 matrix takes 16 + 68 = 84
// bytes.
const uint8_t* ApplyGLSLProgramValues(GLESApi& api, GfxDevice& device, GLESUniformCache& cache,
                                      const GpuProgramParameters& params, const uint8_t* values)
{
    const uint8_t* cursor = values;
    for (const GpuProgramParameters::ValueParameter& p : params.GetValueParams())
    {
        if (p.isMatrix || p.arraySize > 1)
        {
            int32_t count = 0;
            // Copied with memcpy because the cursor is a plain byte pointer with no promise of
            // alignment.
            std::memcpy(&count, cursor, 4);
            // Keeps the copy below within the 16 floats of the local matrix; floats past the count
            // stay zero.
            count = std::clamp(count, 0, 16);
            float matrix[16] = {};
            std::memcpy(matrix, cursor + 4, size_t(count) * 4);
            // The cursor moves by the full 68 bytes whatever the count says, since the slot has a
            // fixed size.
            cursor += 4 + 4 * 16;
            if (!p.isMatrix)
                continue;
            if (p.rows == 3 && p.columns == 3)
            {
                // The packed matrix has four floats per column, so the 3x3 part skips elements 3,
                // 7 and 11 and the whole last column.
                const float upperLeft[9] = {matrix[0], matrix[1], matrix[2], matrix[4], matrix[5],
                                            matrix[6], matrix[8], matrix[9], matrix[10]};
                if (auto set = GLES_FN(glUniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC))
                    set(p.index, 1, GL_FALSE, upperLeft);
            }
            else
                cache.SetMatrix4(api, p.index, matrix);
            continue;
        }
        float vector[4];
        std::memcpy(vector, cursor, 16);
        cursor += 16;
        if (p.columns > 0)
            cache.SetVector(api, p.index, p.type, p.columns, vector);
    }
    // Block members live in uniform buffers; their packed values are passed over here.
    for (const GpuProgramParameters::ConstantBuffer& cb : params.GetConstantBuffers())
        for (const GpuProgramParameters::ValueParameter& p : cb.valueParams)
            cursor += PackedUniformValueSize(p);
    // The texture data starts right after the block members, and the call returns the cursor moved
    // past it.
    cursor = ApplyGpuProgramTextures(cursor, device, kShaderFragment, params);
    // Buffer ids: one word each.
    cursor += 4 * params.GetBufferParams().size();
    // Points just past this program's data, so the caller can tell where reading stopped.
    return cursor;
}

#undef GLES_FN
