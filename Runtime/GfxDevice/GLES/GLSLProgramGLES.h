#pragma once
// The OpenGL core/ES GPU program: one linked GL program made from the GLSL text of a shader
// pass (all stages in one text, each stage inside "#ifdef VERTEX" ... "#endif" and the like,
// the rest common to all stages). Creation splits and patches the stage texts, binds vertex
// attribute locations and records which engine vertex inputs feed them, compiles and links
// (or loads a cached program binary), reflects the uniforms into the pass's parameters and
// decides whether the program is usable (IsSupported). Everything runs on the thread that
// owns the GL context.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GLES/GLESUniforms.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GLESApi;
class GfxDeviceGLES;

// The program type of combined GLSL programs.
enum
{
    kGLSLProgramType = 6
};

// Engine primitive topologies a geometry stage can take as input.
enum GLSLGeometryInput
{
    kGLSLGeometryTriangles = 0,
    kGLSLGeometryTriangleStrip = 1,
    kGLSLGeometryLines = 3,
    kGLSLGeometryLineStrip = 4,
    kGLSLGeometryPoints = 5,
};

// The five stage texts of a pass, trimmed of blanks, newlines and tabs at both ends.
struct GLSLStageTexts
{
    std::string vertex;
    std::string fragment;
    std::string geometry;
    std::string hull;
    std::string domain;
};

// Splits a pass text into its stages: vertex and fragment get the common text in front;
// geometry, hull and domain only when their block is longer than 2 characters.
GLSLStageTexts SplitGLSLStages(const std::string& source);

// What the source preparation reads from the device.
struct GLSLPrepareOptions
{
    // Texts without "#version" get "#version 100\n" in front: at ES levels, and for texts
    // written for that version on core contexts (the blit texts).
    bool prependVersion100 = false;
    bool isES20 = false;       // ES 2.0: the fragment precision line
    bool defaultHighp = false; // highp rather than mediump for that line
    bool vertexTextureFetch = true;
};
// The vertex text as it is compiled ("#version 100\n" in front at ES levels when it has none).
std::string PrepareGLSLVertexText(const std::string& text, const GLSLPrepareOptions& options);
// The fragment text as it is compiled: the "#version" rule, then at ES 2.0, when the text sets a
// float precision, the device's default precision line after its leading preprocessor lines.
std::string PrepareGLSLFragmentText(const std::string& text, const GLSLPrepareOptions& options);

// Binds the attribute locations of every engine vertex input the vertex text names into
// `program` and records the inputs' channels in `channels` (may be null). False (with the
// error "Shader uses too many vertex attributes for this platform") when a location is not
// below `maxVertexAttributes`.
bool BindGLSLAttributeLocations(GLESApi& api, const std::string& vertexText, ChannelAssigns* channels,
                                uint32_t program, int maxVertexAttributes);

// The GL objects of one linked program text, shared by every GlslGpuProgramGLES made from
// that text while any of them lives (a pass carries its combined text in both its vertex and
// fragment slots, and both stand for this one program): the stage shaders, the GL program,
// what the draws read of its stages, and the cache of the uniform values it holds. The last
// owner deletes the GL objects and takes it out of the device's table.
struct GlslLinkedProgramGLES : std::enable_shared_from_this<GlslLinkedProgramGLES>
{
    explicit GlslLinkedProgramGLES(GfxDeviceGLES& owner) : device(owner) {}
    ~GlslLinkedProgramGLES();
    GlslLinkedProgramGLES(const GlslLinkedProgramGLES&) = delete;
    GlslLinkedProgramGLES& operator=(const GlslLinkedProgramGLES&) = delete;

    // Enters the program in the device's table under the text it was linked from, for the
    // programs made from that text later (once, after a successful link).
    void Offer(const std::string& text);

    GfxDeviceGLES& device;
    // The text it was linked from, its key in the device's table (empty: not in it).
    std::string source;
    // The engine vertex inputs its attribute locations are bound to.
    ChannelAssigns channels;
    // GL shader names: slot 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain; 0 unused.
    int shaders[6] = {};
    uint8_t hasStage[5] = {};
    int program = 0;
    int geometryInput = kGLSLGeometryTriangles;
    int tessOutputVertices = 0;
    bool fromBinaryCache = false;
    GLESUniformCache uniforms;
    std::vector<GLESImageBinding> images;
};

class GlslGpuProgramGLES : public GpuProgram
{
public:
    // Builds the program from `source` for `device`; `shaderName` names it in the console
    // messages (null: "<unknown>"). An empty source makes no GL objects. The parameters and
    // channel assigns of `output` are created and filled.
    GlslGpuProgramGLES(GfxDeviceGLES& device, const std::string& source, CreateGpuProgramOutput& output,
                       const char* shaderName = nullptr);
    ~GlslGpuProgramGLES() override;

    // Makes the program current and uploads the packed values of `params` at `values`:
    // vectors through the value cache, matrices always, then textures and buffers. Returns
    // the position after the program's values.
    const uint8_t* ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values) override;

    // The GL program name; 0 when there is none (empty source or failed build). Programs made
    // from the same text share it.
    uint32_t GetGLProgram() const { return uint32_t(m_Linked->program > 0 ? m_Linked->program : 0); }
    bool HasStage(int stage) const { return stage >= 0 && stage < 5 && m_Linked->hasStage[stage] != 0; }
    bool HasTessellation() const { return m_Linked->hasStage[3] != 0 || m_Linked->hasStage[4] != 0; }
    // The geometry stage's input topology (GLSLGeometryInput); meaningful with a geometry stage.
    int GetGeometryInputTopology() const { return m_Linked->geometryInput; }
    int GetTessellationOutputVertices() const { return m_Linked->tessOutputVertices; }
    // The per-location value cache the per-draw setters of built-in values go through (one per
    // GL program, shared with the programs of the same text).
    GLESUniformCache& GetUniformCache() { return m_Linked->uniforms; }
    bool LoadedFromBinaryCache() const { return m_Linked->fromBinaryCache; }
    const std::vector<GLESImageBinding>& GetImages() const { return m_Linked->images; }

    // Stage slots of the linked program's hasStage.
    enum
    {
        kStageVertex = 0,
        kStageFragment = 1,
        kStageGeometry = 2,
        kStageHull = 3,
        kStageDomain = 4,
    };

private:
    bool Build(const GLSLStageTexts& texts, ChannelAssigns* channels);

    GfxDeviceGLES& m_Device;
    std::shared_ptr<GlslLinkedProgramGLES> m_Linked;
};
