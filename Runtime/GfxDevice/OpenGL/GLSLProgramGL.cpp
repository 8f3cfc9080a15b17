/*
 * Compiles one GLSL source into a vertex and a fragment shader, links them and describes the
 * result to the engine. The constructor does all of this in order: compile, link, check, then
 * ReflectUniforms and ReflectAttributes, which fill the caller's parameter list and channel
 * bindings. ApplyGpuProgram later walks a packed value buffer in the order of that list and
 * uploads what changed. The uploads are filtered through m_ValueCache, which mirrors the values
 * held by the program object; a uniform set by any other route would leave it stale.
 */
#include "Runtime/GfxDevice/OpenGL/GLSLProgramGL.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Longest uniform or attribute name read back from the driver.
constexpr GLsizei kGLSLNameBufferSize = 1024;
// The largest element count ReflectUniforms registers; its test for 100 or more must move together
// with this value.
constexpr int kGLSLMaxArraySize = 99;

// Maps a built-in vertex attribute to a bind target and to the channel name that feeds it. Targets
// 0 to 11 belong to this table; ReflectAttributes numbers generic attributes from 12, so a new row
// must not go past 11.
struct GLSLBuiltinAttribute
{
    const char* prefix;
    int target;
    const char* channel;
};
// Longer names first where one is the start of another ("gl_MultiTexCoord1" before ...0 is
// not needed: each full name is distinct, but "gl_MultiTexCoord" prefixes are compared whole).
const GLSLBuiltinAttribute kGLSLBuiltinAttributes[] = {
    {"gl_Vertex", 0, "Vertex"},
    {"gl_Color", 1, "Color"},
    {"gl_Normal", 2, "Normal"},
    {"gl__unused__", 3, ""},
    {"gl_MultiTexCoord0", 4, "TexCoord"},
    {"gl_MultiTexCoord1", 5, "TexCoord1"},
    {"gl_MultiTexCoord2", 6, "TexCoord2"},
    {"gl_MultiTexCoord3", 7, "TexCoord3"},
    {"gl_MultiTexCoord4", 8, "TexCoord4"},
    {"gl_MultiTexCoord5", 9, "TexCoord5"},
    {"gl_MultiTexCoord6", 10, "TexCoord6"},
    {"gl_MultiTexCoord7", 11, "TexCoord7"},
};

// The driver's log of an object (compile or link), of any length.
std::string ReadGLSLInfoLog(GLhandleARB object)
{
    // Stays 0 if the query fails, which then reads as "no log".
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length < 1)
        return std::string();
    // The buffer is zero-filled and one character longer than the reported length, so the text is
    // terminated whatever the driver writes, and the string ends at the first zero.
    std::vector<GLcharARB> text(size_t(length) + 1, 0);
    GLsizei written = 0;
    glGetInfoLogARB(object, length, &written, text.data());
    return std::string(text.data());
}

// Unless the object's status is 1: logs the message with the driver's log (when it has one)
// and returns false.
bool CheckGLSLShader(GLhandleARB& shader, int stage)
{
    // The handle comes by reference because a failed shader is deleted and zeroed here, which
    // keeps the destructor from deleting it a second time.
    GLint status = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length >= 1)
    {
        // Joined rather than formatted: Format cuts its text at 10239 characters, and a
        // driver's log of many errors is longer.
        const std::string message =
            Format("GLSL shader load error (stage %i shader %i):\n", stage, int(shader)) +
            ReadGLSLInfoLog(shader) + "\n";
        WarningString(message.c_str());
    }
    glDeleteObjectARB(shader);
    shader = 0;
    return false;
}

// Unlike CheckGLSLShader, this leaves the failed object alive; the destructor deletes the program.
bool CheckGLSLProgram(GLhandleARB program)
{
    GLint status = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length >= 1)
    {
        const std::string message =
            Format("GLSL program load error (program %i):\n", int(program)) + ReadGLSLInfoLog(program) + "\n";
        WarningString(message.c_str());
    }
    return false;
}

// Returns the handle without looking at the compile status, which the constructor reads after
// linking. The null length array tells GL that the source is zero-terminated.
GLhandleARB CompileGLSLStage(GLenum type, const std::string& text)
{
    GLhandleARB shader = glCreateShaderObjectARB(type);
    const GLcharARB* source = text.c_str();
    glShaderSourceARB(shader, 1, &source, nullptr);
    glCompileShaderARB(shader);
    return shader;
}

// Grows the cache to hold `floats` values; new entries are the quiet NaN pattern, so that the
// first upload of any value always happens.
void EnsureGLSLCacheSize(std::vector<float>& cache, size_t floats)
{
    // The cache only grows, and values already recorded survive the resize.
    if (cache.size() < floats)
        cache.resize(floats, std::numeric_limits<float>::quiet_NaN());
}

// True when the words differ from the cache at the offset (and copies them in).
bool UpdateGLSLCache(std::vector<float>& cache, size_t offset, const float* values, size_t count)
{
    // Growing first keeps the comparison inside the vector. Bytes are compared, not numbers: 0.0
    // and -0.0 count as different and are uploaded, while a NaN with the same bits counts as
    // unchanged, which a float comparison would never allow.
    EnsureGLSLCacheSize(cache, offset + count);
    if (std::memcmp(cache.data() + offset, values, count * sizeof(float)) == 0)
        return false;
    std::memcpy(cache.data() + offset, values, count * sizeof(float));
    return true;
}
} // namespace

std::string MakeGLSLStageText(const std::string& source, const char* stageDefine)
{
    // GLSL wants #version ahead of everything but comments and blank space, so the defines go
    // after its line. For "#version 120\n..." the newline is at 12 and the insertion point is 13;
    // without a directive it is 0.
    size_t insertAt = 0;
    const size_t version = source.find("#version ");
    if (version != std::string::npos)
    {
        const size_t newline = source.find('\n', version);
        insertAt = newline == std::string::npos ? source.size() : newline + 1;
    }
    std::string text = source;
    // The empty defines make the precision words of OpenGL ES sources vanish. The stage define
    // follows them, so it too precedes all code that tests it.
    text.insert(insertAt, std::string("#define highp\n#define mediump\n#define lowp\n") + stageDefine);
    return text;
}

void UploadGLSLVector(const GLLegacyCalls& calls, std::vector<float>* cache, bool alwaysUpload, int location,
                      int columns, bool integers, const float* values)
{
    // GL gives location -1 to a uniform that is not active, and such values are dropped. The
    // column limits also keep columns - 1 within the four-slot tables.
    if (location < 0 || columns < 1 || columns > 4)
        return;
    // Each location starts at four times its number: location 3 with two columns compares floats
    // 12 and 13. With alwaysUpload set, the cache is neither read nor updated; with a null cache
    // every call uploads.
    if (!alwaysUpload && cache != nullptr &&
        !UpdateGLSLCache(*cache, size_t(location) * 4, values, size_t(columns)))
        return;
    if (integers)
    {
        // Values arrive as floats even for integer and bool uniforms. The conversion drops the
        // fraction, so 2.9 becomes 2 and -2.9 becomes -2.
        GLint ints[4] = {};
        for (int i = 0; i < columns; ++i)
            ints[i] = GLint(values[i]);
        calls.UniformInts[columns - 1](location, 1, ints);
    }
    else
        calls.UniformFloats[columns - 1](location, 1, values);
}

void UploadGLSLMatrix(const GLLegacyCalls& calls, std::vector<float>* cache, bool alwaysUpload, int location,
                      const float* values)
{
    if (location < 0)
        return;
    // A matrix compares 16 floats from the same kind of offset: location 5 covers floats 20 to 35.
    // One changed element uploads the whole matrix.
    if (!alwaysUpload && cache != nullptr && !UpdateGLSLCache(*cache, size_t(location) * 4, values, 16))
        return;
    // GL_FALSE means no transposition, so the 16 values must already be in column order.
    calls.UniformMatrix4fv(location, 1, GL_FALSE, values);
}

GLSLProgramGL::GLSLProgramGL(const GLLegacyCalls& calls, const std::string& source,
                             GpuProgramParameters& params, ChannelAssigns& channels)
    : m_GL(calls)
{
    m_Type = kGLSLProgramType;
    // An empty source creates no GL object; only the type is set.
    if (source.empty())
        return;
    if (glCreateShaderObjectARB == nullptr || glCreateProgramObjectARB == nullptr)
    {
        m_Failed = 1;
        return;
    }
    // Both stages come from the same text, and the VERTEX or FRAGMENT define selects the part that
    // each compiles.
    m_VertexShader = CompileGLSLStage(GL_VERTEX_SHADER_ARB, MakeGLSLStageText(source, "#define VERTEX\n"));
    m_FragmentShader =
        CompileGLSLStage(GL_FRAGMENT_SHADER_ARB, MakeGLSLStageText(source, "#define FRAGMENT\n"));
    m_Program = glCreateProgramObjectARB();
    glAttachObjectARB(m_Program, m_VertexShader);
    glAttachObjectARB(m_Program, m_FragmentShader);
    glLinkProgramARB(m_Program);
    // The shaders are checked before the program, so a compile error is reported rather than the
    // link error it causes. The first failure ends the chain, and objects not yet deleted are left
    // to the destructor.
    if (!CheckGLSLShader(m_VertexShader, 1) || !CheckGLSLShader(m_FragmentShader, 2) ||
        !CheckGLSLProgram(m_Program))
    {
        m_Failed = 1;
        return;
    }
    ReflectUniforms(params);
    ReflectAttributes(channels);
    // Each texture parameter takes a unit of its own, so more of them than the hardware has makes
    // the program fail even though it linked.
    if (int(params.GetTextureParams().size()) > GetGraphicsCaps().maxTexImageUnits)
        m_Failed = 1;
}

GLSLProgramGL::~GLSLProgramGL()
{
    if (glDeleteObjectARB == nullptr)
        return;
    // Handles that are 0 were never created or were already deleted by CheckGLSLShader.
    for (GLhandleARB object : {m_VertexShader, m_FragmentShader, m_Program})
        if (object != 0)
            glDeleteObjectARB(object);
}

void GLSLProgramGL::ReflectUniforms(GpuProgramParameters& params)
{
    // Setting a sampler's unit below acts on the program in use, so this one must be bound first.
    // It is still bound on return.
    m_GL.UseProgram(m_Program);
    GLint count = 0;
    glGetObjectParameterivARB(m_Program, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &count);
    int highestLocation = -1;
    int textureUnits = 0;
    for (GLint index = 0; index < count; ++index)
    {
        GLcharARB nameBuffer[kGLSLNameBufferSize] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniformARB(m_Program, GLuint(index), kGLSLNameBufferSize, &length, &size, &type,
                              nameBuffer);
        std::string name(nameBuffer, size_t(std::clamp(length, 0, kGLSLNameBufferSize - 1)));
        // Built-in state is supplied by GL itself and has no location to set.
        if (name.compare(0, 3, "gl_") == 0)
            continue;
        const GLint location = glGetUniformLocationARB(m_Program, name.c_str());
        bool endsWithIndexZero = false;
        const bool isArray = IsArrayUniformName(name.c_str(), int(name.size()), size, &endsWithIndexZero);
        // Drops the trailing "[0]" that drivers add to array names: "lights[0]" becomes "lights",
        // from which the element names are built.
        if (endsWithIndexZero)
            name.resize(name.size() - 3);
        if (size >= 100)
        {
            ErrorString("GLSL: array sizes larger than 99 not supported");
            size = kGLSLMaxArraySize;
        }
        // The elements: name, location (an array's elements under name + index).
        std::vector<std::pair<std::string, GLint>> elements;
        if (!isArray)
            elements.emplace_back(name, location);
        else if (size <= 1)
            elements.emplace_back(name + "0", location);
        else
            for (int element = 0; element < size; ++element)
            {
                // GL is asked for "lights[2]", but the parameter is registered as "lights2".
                // Elements the linker removed answer -1 and are skipped, so the registered indices
                // can have gaps.
                const GLint elementLocation =
                    glGetUniformLocationARB(m_Program, Format("%s[%d]", name.c_str(), element).c_str());
                if (elementLocation != -1)
                    elements.emplace_back(name + std::to_string(element), elementLocation);
            }

        // Zero columns means that the type is not a scalar or vector and falls through to the
        // matrix and sampler cases. The base type is 0 for float, 1 for int and 2 for bool;
        // ApplyGpuProgram takes the integer path for anything but 0.
        int columns = 0, baseType = 0;
        switch (type)
        {
        case GL_FLOAT:
            columns = 1;
            break;
        case GL_FLOAT_VEC2_ARB:
            columns = 2;
            break;
        case GL_FLOAT_VEC3_ARB:
            columns = 3;
            break;
        case GL_FLOAT_VEC4_ARB:
            columns = 4;
            break;
        case GL_INT:
            columns = 1, baseType = 1;
            break;
        case GL_INT_VEC2_ARB:
            columns = 2, baseType = 1;
            break;
        case GL_INT_VEC3_ARB:
            columns = 3, baseType = 1;
            break;
        case GL_INT_VEC4_ARB:
            columns = 4, baseType = 1;
            break;
        case GL_BOOL_ARB:
            columns = 1, baseType = 2;
            break;
        case GL_BOOL_VEC2_ARB:
            columns = 2, baseType = 2;
            break;
        case GL_BOOL_VEC3_ARB:
            columns = 3, baseType = 2;
            break;
        case GL_BOOL_VEC4_ARB:
            columns = 4, baseType = 2;
            break;
        default:
            break;
        }
        if (columns > 0)
        {
            for (const auto& element : elements)
            {
                params.AddValueParam(element.second, baseType, columns,
                                     PropertyNameToID(element.first.c_str()));
                highestLocation = std::max(highestLocation, int(element.second));
            }
            continue;
        }
        if (type == GL_FLOAT_MAT4_ARB)
        {
            for (const auto& element : elements)
            {
                params.AddMatrixParam(element.second, 0, PropertyNameToID(element.first.c_str()), 4, 4, -1,
                                      nullptr, element.first.c_str());
                highestLocation = std::max(highestLocation, int(element.second));
            }
            continue;
        }
        TextureDimension dimension = kTexDimNone;
        if (type == GL_SAMPLER_2D_ARB || type == GL_SAMPLER_2D_SHADOW_ARB || type == GL_SAMPLER_2D_RECT_ARB)
            dimension = kTexDim2D;
        else if (type == GL_SAMPLER_3D_ARB)
            dimension = kTexDim3D;
        else if (type == GL_SAMPLER_CUBE_ARB)
            dimension = kTexDimCube;
        if (dimension == kTexDimNone)
            continue; // a type this device does not bind
        // A sampler array is one parameter on one unit: its first element.
        const std::string textureName = isArray ? name + "0" : name;
        // Units are handed out in the order in which supported samplers are met: the first gets 0,
        // the next 1. A skipped type uses up none. The unit is stored in the program here, so
        // ApplyGpuProgram has no sampler uniform to upload.
        const int unit = textureUnits++;
        glUniform1iARB(location, unit);
        params.AddTextureParam(unit, -1, PropertyNameToID(textureName.c_str()), dimension);
    }
    // Room for a matrix at the highest location.
    EnsureGLSLCacheSize(m_ValueCache, size_t(4 * std::max(highestLocation, 0) + 16));
}

void GLSLProgramGL::ReflectAttributes(ChannelAssigns& channels)
{
    GLint count = 0;
    glGetObjectParameterivARB(m_Program, GL_OBJECT_ACTIVE_ATTRIBUTES_ARB, &count);
    for (GLint index = 0; index < count; ++index)
    {
        GLcharARB nameBuffer[kGLSLNameBufferSize] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttribARB(m_Program, GLuint(index), kGLSLNameBufferSize, &length, &size, &type,
                             nameBuffer);
        const std::string name(nameBuffer, size_t(std::clamp(length, 0, kGLSLNameBufferSize - 1)));
        int target = -1;
        std::string channelName;
        if (name.compare(0, 3, "gl_") == 0)
        {
            // The whole table name must match the start of the attribute's name, and the first hit
            // wins: "gl_MultiTexCoord1" yields target 5 and channel "TexCoord1".
            for (const GLSLBuiltinAttribute& builtin : kGLSLBuiltinAttributes)
                if (name.compare(0, std::strlen(builtin.prefix), builtin.prefix) == 0)
                {
                    target = builtin.target;
                    channelName = builtin.channel;
                    break;
                }
            if (target == -1)
            {
                ErrorString(("Unrecognized vertex attribute: " + name).c_str());
                continue;
            }
        }
        else
        {
            const GLint location = glGetAttribLocationARB(m_Program, name.c_str());
            if (location < 0)
                continue;
            // Generic attributes follow the twelve built-in targets, so location 2 becomes target
            // 14.
            target = 12 + location;
            channelName = name;
        }
        const int channel = GetShaderChannelFromName(channelName);
        // A name that matches no channel gets no binding, and the program still loads.
        if (channel != -1)
            channels.Bind(channel, target);
    }
}

// The buffer must have been packed from the same parameter list, since nothing in it names a
// parameter. This program must already be in use: the uniform calls go to the current one, and
// nothing here binds it.
const uint8_t* GLSLProgramGL::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values)
{
    const bool alwaysUpload = GetGraphicsCapsGL().uniformsAlwaysUploaded;
    for (const GpuProgramParameters::ValueParameter& parameter : params.GetValueParams())
    {
        if (parameter.rows > 1 || parameter.isMatrix)
        {
            // A matrix is stored as a 32-bit count followed by that many floats, 68 bytes for a
            // full 4 x 4. At most 16 floats are copied, a shorter one is padded with zeros, and
            // the pointer still moves past the full count.
            uint32_t count = 0;
            std::memcpy(&count, values, sizeof(count));
            float matrix[16] = {};
            std::memcpy(matrix, values + 4, sizeof(float) * std::min<uint32_t>(count, 16));
            UploadGLSLMatrix(m_GL, &m_ValueCache, alwaysUpload, parameter.index, matrix);
            values += 4 + sizeof(float) * count;
        }
        else
        {
            // A vector always occupies four floats, 16 bytes, even when the uniform has fewer
            // columns.
            float vector[4];
            std::memcpy(vector, values, sizeof(vector));
            UploadGLSLVector(m_GL, &m_ValueCache, alwaysUpload, parameter.index, parameter.columns,
                             parameter.type != 0, vector);
            values += sizeof(vector);
        }
    }
    // What remains of the buffer is the texture data, so the loop above must have consumed exactly
    // the value part.
    return ApplyGpuProgramTextures(values, GetGfxDevice(), kShaderFragment, params);
}
