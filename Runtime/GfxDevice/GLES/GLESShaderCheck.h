#pragma once
// The checks run right after a GLSL shader is compiled or a program is linked. A failure is
// reported with the shader source, its stage and the driver's log, and the failed GL object
// is deleted, so callers only have to test the result.

#include <cstdint>

class GLESApi;

// One glGetProgramiv into a zeroed integer (0 when the entry is missing).
int GetGLESProgramInteger(GLESApi& api, uint32_t program, uint32_t parameter);

// True when the shader compiled. Otherwise the compile report is written (console: the
// source, the stage name and the driver log; no log at all gives one error entry), the shader
// is deleted and `shader` becomes -1.
bool CheckShaderCompiled(GLESApi& api, int& shader);

// True when the program linked. Otherwise one error entry with the driver log is written, the
// program is deleted (unbound first when it is current) and `program` becomes -1.
bool CheckProgramLinked(GLESApi& api, int& program);
