/*
 * Reads the compile or link status of a GL object and, on failure, logs the driver's message
 * before deleting the object. GL entry points are fetched at each use and tested for null, with
 * zeroed results standing in for a missing one.
 */
#include "Runtime/GfxDevice/GLES/GLESShaderCheck.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"

#include <string>
#include <vector>

// Expands to code that uses a variable named `api`, so it works only where one is in scope.
#define GLES_FN(name, type) api.Entries().As<type>(kGLEntry_##name)

namespace
{
GLint GetCheckedShaderInteger(GLESApi& api, GLuint shader, GLenum parameter)
{
    // Stays 0 if the entry is missing, which the callers read as a failed status or an empty log.
    GLint value = 0;
    if (auto get = GLES_FN(glGetShaderiv, PFNGLGETSHADERIVPROC))
        get(shader, parameter, &value);
    return value;
}

void WriteShaderCompileReport(GLESApi& api, GLuint shader)
{
    const GLint logLength = GetCheckedShaderInteger(api, shader, GL_INFO_LOG_LENGTH);
    if (logLength <= 0)
    {
        ZELVA_LOG_AT("GLSL compilation failed, no infolog provided", kLogModeError, 0);
        return;
    }
    // The extra zeroed byte keeps the text terminated, and the buffer is a valid empty string if
    // the entry is missing.
    std::vector<char> log(size_t(logLength) + 1, '\0');
    if (auto get = GLES_FN(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC))
        get(shader, logLength, nullptr, log.data());

    const GLint sourceLength = GetCheckedShaderInteger(api, shader, GL_SHADER_SOURCE_LENGTH);
    if (sourceLength > 0)
    {
        std::vector<char> source(size_t(sourceLength) + 1, '\0');
        if (auto get = GLES_FN(glGetShaderSource, PFNGLGETSHADERSOURCEPROC))
            get(shader, sourceLength, nullptr, source.data());
        const uint32_t stage =
            ShaderStageFromGLType(uint32_t(GetCheckedShaderInteger(api, shader, GL_SHADER_TYPE)));
        printf_console("-------- Shader compilation failed\n");
        PrintConsoleLines(source.data(), 1023);
        printf_console("-------- failed compiling:\n");
        printf_console("%s\n", stage == kGLInvalidValue ? "unknown shader" : GetShaderStageName(int(stage)));
    }
    printf_console("-------- GLSL error:\n\n");
    PrintConsoleLines(log.data());
}
} // namespace

int GetGLESProgramInteger(GLESApi& api, uint32_t program, uint32_t parameter)
{
    GLint value = 0;
    if (auto get = GLES_FN(glGetProgramiv, PFNGLGETPROGRAMIVPROC))
        get(program, parameter, &value);
    return value;
}

// An id of zero or less fails without a report, so a shader already reset to -1 can be checked
// again harmlessly.
bool CheckShaderCompiled(GLESApi& api, int& shader)
{
    if (shader <= 0)
        return false;
    if (GetCheckedShaderInteger(api, GLuint(shader), GL_COMPILE_STATUS) == 1)
        return true;
    // The report queries the shader object for its log, source and type, so it must come before
    // the deletion.
    WriteShaderCompileReport(api, GLuint(shader));
    api.DeleteShader(shader);
    return false;
}

bool CheckProgramLinked(GLESApi& api, int& program)
{
    if (program <= 0)
        return false;
    if (GetGLESProgramInteger(api, GLuint(program), GL_LINK_STATUS) == 1)
        return true;
    // Read while the program still exists; the deletion comes last for that reason.
    const GLint logLength = GetGLESProgramInteger(api, GLuint(program), GL_INFO_LOG_LENGTH);
    if (logLength > 0)
    {
        std::vector<char> log(size_t(logLength) + 1, '\0');
        if (auto get = GLES_FN(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC))
            get(GLuint(program), logLength, nullptr, log.data());
        // The log is appended as a C string, so it ends at its first zero byte and the unused rest
        // of the buffer is left out.
        const std::string message = std::string("-------- GLSL link error: ") + log.data() + "\n\n";
        ZELVA_LOG_AT(message.c_str(), kLogModeError, 0);
    }
    else
        ZELVA_LOG_AT("-------- GLSL link failed, no info log provided.", kLogModeError, 0);
    api.DeleteProgram(program);
    return false;
}

#undef GLES_FN
