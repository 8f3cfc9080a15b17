/*
 * Builds, draws and frees a small GL program that copies a texture rectangle into the current
 * framebuffer. CreateGLESBlitProgram has to succeed on an entry before DrawGLESBlit or
 * BlitGLESTexture uses it, since neither of them builds anything. BlitGLESTexture turns texels
 * into a coordinate offset and scale, points the viewport at the destination and hands over to
 * DrawGLESBlit. The entry's `program` field doubles as the "built" flag: creation skips an entry
 * where it is nonzero, and release sets it back to 0.
 */
#include "Runtime/GfxDevice/GLES/GLESBlitProgram.h"

#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESShaderCheck.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <cstdio>
#include <string>

namespace
{
// Position and texture coordinate share one vec4 attribute. The triangle reaches past the
// viewport: x runs from -1 to 3 while u runs from 0 to 2, so at the visible right edge, x = 1, u
// is exactly 1. The visible part therefore covers 0 to 1 on both axes before the scale and offset
// are applied.
const char kVertexText[] = "precision mediump float;attribute vec4 vertex;\n"
                           "uniform vec4 uvOffsetAndScale;\n"
                           "varying vec2 texCoord;\n"
                           "void main()\n"
                           "{\n"
                           "    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                           "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n"
                           "}\n";
// This is a printf format: `%s` receives the output expression, so any literal percent sign added
// here must be doubled.
const char kFragmentTemplate[] = "precision mediump float;varying vec2 texCoord;\n"
                                 "uniform sampler2D tex;\n"
                                 "void main()\n"
                                 "{\n"
                                 "    vec4 c = texture2D(tex, texCoord);\n"
                                 "    gl_FragColor = %s;\n"
                                 "}\n";
const char kVersionLine[] = "#version 100\n";
// Stage numbers of GLESApi::CreateShader.
const int kVertexStage = 0;
const int kFragmentStage = 4;

// One triangle over the whole viewport: x, y, u, v per vertex.
const float kTriangle[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
const uint16_t kIndices[3] = {0, 1, 2};
} // namespace

const char* GetGLESBlitVertexText()
{
    return kVertexText;
}

const char* GetGLESBlitFragmentTemplate()
{
    return kFragmentTemplate;
}

void GetGLESBlitTexts(int variant, int apiLevel, char* vertex, size_t vertexSize, char* fragment,
                      size_t fragmentSize)
{
    const char* version = apiLevel >= kGLApiLevelCore32 ? kVersionLine : "";
    std::snprintf(vertex, vertexSize, "%s%s", version, kVertexText);
    const std::string body = std::string(version) + kFragmentTemplate;
    std::snprintf(fragment, fragmentSize, body.c_str(),
                  variant == kGLESBlitOpaque ? "vec4(c.rgb, 1.0)" : "c");
}

bool CreateGLESBlitProgram(GLESBlitProgram& entry, int variant, GfxDeviceGLES& device)
{
    if (entry.program != 0)
        return true;
    GLESApi& api = device.GetApi();
    char vertex[sizeof(kVertexText) + sizeof(kVersionLine)];
    // The 32 spare bytes hold the expression put in place of `%s`, the longest being the 16
    // characters of "vec4(c.rgb, 1.0)". A longer one needs more room, or snprintf cuts the shader
    // text short.
    char fragment[sizeof(kFragmentTemplate) + sizeof(kVersionLine) + 32];
    GetGLESBlitTexts(variant, api.ApiLevel(), vertex, sizeof(vertex), fragment, sizeof(fragment));

    int vertexShader = int(api.CreateShader(kVertexStage, vertex));
    int fragmentShader = int(api.CreateShader(kFragmentStage, fragment));
    // The non-short-circuit `&` makes both checks run, so the fragment shader is still checked
    // when the vertex shader has failed.
    const bool compiled = CheckShaderCompiled(api, vertexShader) & CheckShaderCompiled(api, fragmentShader);
    int program = 0;
    if (compiled)
    {
        program = int(api.CreateProgram(uint32_t(vertexShader), 0, 0, 0, uint32_t(fragmentShader)));
        if (program != 0)
        {
            // An attribute location takes effect only at the next link, so this has to precede
            // LinkProgram. DrawGLESBlit feeds its vertices to location 0.
            if (auto bind = api.Entries().As<PFNGLBINDATTRIBLOCATIONPROC>(kGLEntry_glBindAttribLocation))
                bind(GLuint(program), 0, "vertex");
            api.LinkProgram(uint32_t(program));
            if (!CheckProgramLinked(api, program))
                program = 0;
        }
    }
    // Reached on success and failure alike; a linked program keeps its executable without the
    // shader objects.
    api.DeleteShader(vertexShader);
    api.DeleteShader(fragmentShader);
    if (program <= 0)
        return false;

    // The entry is first written here, so a failed attempt leaves it untouched and a later call
    // tries again.
    entry.program = uint32_t(program);
    if (auto location = api.Entries().As<PFNGLGETUNIFORMLOCATIONPROC>(kGLEntry_glGetUniformLocation))
    {
        entry.textureLocation = location(GLuint(program), "tex");
        entry.uvOffsetAndScaleLocation = location(GLuint(program), "uvOffsetAndScale");
    }
    entry.vertexBuffer = api.CreateBuffer(kGLESBufferArray, sizeof(kTriangle), kTriangle, GL_STATIC_DRAW);
    entry.indexBuffer = api.CreateBuffer(kGLESBufferElementArray, sizeof(kIndices), kIndices, GL_STATIC_DRAW);

    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 0;
    GfxStencilState stencil; // disabled, masks 255, always / keep on both faces
    GfxBlendState blend;     // write mask 15, one / zero, add, blending off
    GfxRasterState raster;
    raster.cullMode = 0;
    entry.depth = device.CreateDepthState(depth);
    entry.stencil = device.CreateStencilState(stencil);
    entry.blend = device.CreateBlendState(blend);
    entry.raster = device.CreateRasterState(raster);
    return true;
}

void DrawGLESBlit(GLESBlitProgram& entry, GfxDeviceGLES& device, TextureID texture,
                  const float uvOffsetAndScale[4])
{
    GLESApi& api = device.GetApi();
    // The program must be current before the uniforms below are set, because glUniform calls write
    // to the current program.
    device.UseProgramForDraw(entry.program, false, 0);
    api.SetVertexAttrib(0, entry.vertexBuffer, 0, 4, 0, 4 * sizeof(float), 0);
    api.BindElementArrayBuffer(entry.indexBuffer);

    TextureIdMap* map = TextureIdMap::Get();
    auto* record = map != nullptr
                       ? reinterpret_cast<const GLESTextureRecord*>(map->QueryNativeTexture(texture))
                       : nullptr;
    // A missing map or record binds texture 0, and the draw still goes ahead.
    device.SetTextureUnit(0, record != nullptr ? record->texture : 0, kTexDim2D, kGLESSamplerNone);
    if (auto set = api.Entries().As<PFNGLUNIFORM1IPROC>(kGLEntry_glUniform1i))
        set(entry.textureLocation, 0);
    if (auto set = api.Entries().As<PFNGLUNIFORM4FVPROC>(kGLEntry_glUniform4fv))
        set(entry.uvOffsetAndScaleLocation, 1, uvOffsetAndScale);

    device.SetBlendState(entry.blend);
    device.SetDepthState(entry.depth);
    device.SetStencilState(entry.stencil, 0);
    device.SetRasterState(entry.raster);
    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    // Leaves no index buffer bound. The program, texture unit 0 and the four fixed states stay as
    // this draw set them.
    api.BindElementArrayBuffer(0);
}

void GetGLESBlitUVOffsetAndScale(int textureWidth, int textureHeight, int x, int y, int width, int height,
                                 float out[4])
{
    const float w = textureWidth > 0 ? float(textureWidth) : 1.0f;
    const float h = textureHeight > 0 ? float(textureHeight) : 1.0f;
    // For a 256x128 texture and the rectangle 64, 32, 128x64 the result is 0.25, 0.25, 0.5, 0.5.
    // The shader then samples u from 0.25 to 0.25 + 0.5 = 0.75, which is texels 64 to 192. A size
    // of zero or less divides by 1 instead.
    out[0] = float(x) / w;
    out[1] = float(y) / h;
    out[2] = float(width) / w;
    out[3] = float(height) / h;
}

void BlitGLESTexture(GLESBlitProgram& entry, GfxDeviceGLES& device, int textureWidth, int textureHeight,
                     TextureID texture, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                     int destX, int destY, int destWidth, int destHeight)
{
    float uv[4];
    GetGLESBlitUVOffsetAndScale(textureWidth, textureHeight, sourceX, sourceY, sourceWidth, sourceHeight, uv);
    // Read before the calls below overwrite them. The viewport alone places the triangle in the
    // destination, and a scissor left on could clip it.
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    const RectInt viewport = device.GetViewport();
    device.SetViewport(RectInt(destX, destY, destWidth, destHeight));
    device.DisableScissor();
    DrawGLESBlit(entry, device, texture, uv);
    device.SetViewport(viewport);
    // When the scissor was off it simply stays off, and its rectangle is not set again.
    if (scissor)
        device.SetScissorRect(scissorRect);
}

void ReleaseGLESBlitProgram(GLESBlitProgram& entry, GLESApi& api)
{
    if (entry.program != 0)
    {
        // The delete calls take a signed int by reference, hence the local copies; the entry's own
        // fields are cleared at the end.
        int program = int(entry.program);
        api.DeleteProgram(program);
    }
    if (entry.vertexBuffer != 0)
    {
        int buffer = int(entry.vertexBuffer);
        api.DeleteBuffer(buffer);
    }
    if (entry.indexBuffer != 0)
    {
        int buffer = int(entry.indexBuffer);
        api.DeleteBuffer(buffer);
    }
    // Also drops the state pointers and uniform locations, so a second release does nothing and
    // the entry can be built anew.
    entry = GLESBlitProgram();
}
