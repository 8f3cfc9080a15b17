#pragma once
// The legacy OpenGL device's GLSL programs: one "!!GLSL" text holds both stages in VERTEX and
// FRAGMENT preprocessor blocks. Creation compiles and links it through the shader-object
// entry points, reflects its uniforms into GpuProgramParameters and its vertex attributes
// into ChannelAssigns; applying uploads the parameter values (through a per-program cache of
// the last values on ATI, where the driver is slow to take repeats) and binds its textures.

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/GLLegacyCalls.h"

#include <string>
#include <vector>

class ChannelAssigns;

// The program type of every GLSLProgramGL (both stages in one program).
constexpr int kGLSLProgramType = 6;

// The stage text: "#define highp\n#define mediump\n#define lowp\n" and the stage define go
// just after the line of "#version " when there is one, else at the start.
std::string MakeGLSLStageText(const std::string& source, const char* stageDefine);

// Uniform value uploads with the program's cache of last values (`cache` null or
// `alwaysUpload`: every value is uploaded). Integer and boolean parameters truncate the floats.
void UploadGLSLVector(const GLLegacyCalls& calls, std::vector<float>* cache, bool alwaysUpload, int location,
                      int columns, bool integers, const float* values);
void UploadGLSLMatrix(const GLLegacyCalls& calls, std::vector<float>* cache, bool alwaysUpload, int location,
                      const float* values);

class GLSLProgramGL : public GpuProgram
{
public:
    // Compiles and links `source` (the text after "!!GLSL"); a failure leaves the program
    // unsupported with the driver's log printed. `params` and `channels` receive the reflection.
    GLSLProgramGL(const GLLegacyCalls& calls, const std::string& source, GpuProgramParameters& params,
                  ChannelAssigns& channels);
    ~GLSLProgramGL() override;
    const uint8_t* ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values) override;

    GLhandleARB GetGLProgram() const { return m_Program; }
    std::vector<float>& GetValueCache() { return m_ValueCache; }

private:
    void ReflectUniforms(GpuProgramParameters& params);
    void ReflectAttributes(ChannelAssigns& channels);

    const GLLegacyCalls& m_GL;
    GLhandleARB m_VertexShader = 0;
    GLhandleARB m_FragmentShader = 0;
    GLhandleARB m_Program = 0;
    std::vector<float> m_ValueCache;
};
