/*
 * Builds a linked GL program from one GLSL text that holds all stages, and makes it current with
 * its values at draw time. The constructor first looks for a program already linked from the same
 * text; failing that, it splits the text and Build loads a stored binary or compiles and links.
 * Reflection then fills the parameters that ApplyGpuProgram later uploads by. The GL objects,
 * channel assigns and uniform cache live in a GlslLinkedProgramGLES shared by the programs of
 * equal text. The device's table finds it through a plain pointer, which its destructor takes out
 * again.
 */
#include "Runtime/GfxDevice/GLES/GLSLProgramGLES.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESProgramCache.h"
#include "Runtime/GfxDevice/GLES/GLESShaderCheck.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstring>

// Needs a local variable named `api` where it is used.
#define GLES_FN(name, type) api.Entries().As<type>(kGLEntry_##name)

namespace
{
// Shader kinds of GLESApi::CreateShader.
enum
{
    // These kinds are not the slot numbers of GlslLinkedProgramGLES::shaders: the fragment shader
    // is kind 4 but sits in slot 2.
    kGLSLKindVertex = 0,
    kGLSLKindTessControl = 1,
    kGLSLKindTessEval = 2,
    kGLSLKindGeometry = 3,
    kGLSLKindFragment = 4,
};

// One vertex input under the two names a shader text may use for it. `semantic` is looked up as
// the mesh channel that feeds the input.
struct GLSLVertexAttribute
{
    const char* glName;
    const char* crossCompiledName;
    // Has to equal what GetGLESAttributeLocation returns for the same target, because the vertex
    // setup points the attributes by that function: target 4 is location 3 in both.
    int location;
    const char* semantic;
};
// Entry i feeds engine vertex input target i.
const GLSLVertexAttribute kGLSLVertexAttributes[] = {
    {"_glesVertex", "in_POSITION0", 0, "Vertex"},
    {"_glesColor", "in_COLOR0", 1, "Color"},
    {"_glesNormal", "in_NORMAL0", 2, "Normal"},
    {"_gles_unused__", "_gles_unused__", -1, nullptr},
    {"_glesMultiTexCoord0", "in_TEXCOORD0", 3, "TexCoord"},
    {"_glesMultiTexCoord1", "in_TEXCOORD1", 4, "TexCoord1"},
    {"_glesMultiTexCoord2", "in_TEXCOORD2", 5, "TexCoord2"},
    {"_glesMultiTexCoord3", "in_TEXCOORD3", 6, "TexCoord3"},
    {"_glesMultiTexCoord4", "in_TEXCOORD4", 7, "TexCoord4"},
    {"_glesMultiTexCoord5", "in_TEXCOORD5", 8, "TexCoord5"},
    {"_glesMultiTexCoord6", "in_TEXCOORD6", 9, "TexCoord6"},
    {"_glesMultiTexCoord7", "in_TEXCOORD7", 10, "TexCoord7"},
};

bool GLSLTextContains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Counts matches that do not overlap, since the search resumes behind each one. `part` must not be
// empty, or the search would never advance.
int CountGLSLOccurrences(const std::string& text, const char* part)
{
    int count = 0;
    const size_t length = std::strlen(part);
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + length))
        ++count;
    return count;
}

// A text of blanks alone becomes empty, which Build reads as a stage that does not exist.
std::string TrimGLSLText(const std::string& text)
{
    const char* const blanks = " \n\t";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// An empty text stays empty, so that a stage without source does not turn into a shader holding
// just a version line.
std::string WithGLSLVersion100(const std::string& text, const GLSLPrepareOptions& options)
{
    if (options.prependVersion100 && !text.empty() && !GLSLTextContains(text, "#version"))
        return "#version 100\n" + text;
    return text;
}

// GL applies the binding at the next link; on a program already linked it changes nothing until
// then.
bool BindGLSLAttribute(GLESApi& api, uint32_t program, int location, const char* name)
{
    if (auto bind = GLES_FN(glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC))
        bind(program, GLuint(location), name);
    return true;
}

void ReportTooManyGLSLAttributes()
{
    ZELVA_LOG_AT("Shader uses too many vertex attributes for this platform", kLogModeError, 0);
}

} // namespace

// Each extraction works on what the previous one left over, with `rest` and `remaining` taking
// turns as input and output. What is left after the fifth is the text common to all stages.
GLSLStageTexts SplitGLSLStages(const std::string& source)
{
    std::string rest, remaining;
    GLSLStageTexts blocks;
    blocks.vertex = ExtractIfdefBlocks("VERTEX", source, &rest);
    blocks.fragment = ExtractIfdefBlocks("FRAGMENT", rest, &remaining);
    blocks.geometry = ExtractIfdefBlocks("GEOMETRY", remaining, &rest);
    blocks.domain = ExtractIfdefBlocks("DOMAIN", rest, &remaining);
    blocks.hull = ExtractIfdefBlocks("HULL", remaining, &rest);
    // The fifth call writes `rest`. One more stage would move the common text to `remaining`.
    const std::string& common = rest;

    GLSLStageTexts texts;
    texts.vertex = TrimGLSLText(common + blocks.vertex);
    texts.fragment = TrimGLSLText(common + blocks.fragment);
    // The common text is added only to a block longer than two characters. A missing geometry
    // stage whose block is just a line break therefore trims to empty, instead of becoming a
    // shader made of common text.
    for (auto [block, text] :
         {std::pair{&blocks.geometry, &texts.geometry}, std::pair{&blocks.hull, &texts.hull},
          std::pair{&blocks.domain, &texts.domain}})
        *text = TrimGLSLText(block->size() > 2 ? common + *block : *block);
    return texts;
}

std::string PrepareGLSLVertexText(const std::string& text, const GLSLPrepareOptions& options)
{
    return WithGLSLVersion100(text, options);
}

std::string PrepareGLSLFragmentText(const std::string& source, const GLSLPrepareOptions& options)
{
    // Runs first so that an added version line counts among the leading preprocessor lines skipped
    // below.
    std::string text = WithGLSLVersion100(source, options);
    if (!options.isES20 || !(GLSLTextContains(text, "precision highp float") ||
                             GLSLTextContains(text, "precision mediump float")))
        return text;
    // After the leading preprocessor lines ("#" after optional blanks).
    size_t insertAt = 0;
    // GLSL wants #version ahead of everything else, so the insertion point moves behind the
    // directives. For "#version 100" followed by a line "void main()", it ends at 13, the start of
    // the second line. An empty line also ends the search.
    while (insertAt < text.size())
    {
        const size_t first = text.find_first_not_of(" \t", insertAt);
        if (first == std::string::npos || text[first] != '#')
            break;
        const size_t end = text.find('\n', first);
        // The text ends in a directive without a line break; one is added so the precision
        // statement does not become part of that directive.
        if (end == std::string::npos)
        {
            text += '\n';
            insertAt = text.size();
            break;
        }
        insertAt = end + 1;
    }
    text.insert(insertAt, options.defaultHighp ? "precision highp float;\n" : "precision mediump float;\n");
    return text;
}

// Looks for the known input names in the vertex text, binds their locations and records in the
// assigns which mesh channel feeds which target. The program has to be linked afterwards for the
// locations to count. On false, bindings made up to that point remain in the assigns.
bool BindGLSLAttributeLocations(GLESApi& api, const std::string& vertexText, ChannelAssigns* channels,
                                uint32_t program, int maxVertexAttributes)
{
    ChannelAssigns scratch;
    // Without a caller's object a local one is filled, because the tangent search below asks it
    // which targets are taken.
    ChannelAssigns& assigns = channels != nullptr ? *channels : scratch;
    for (int target = 0; target < int(sizeof(kGLSLVertexAttributes) / sizeof(kGLSLVertexAttributes[0]));
         ++target)
    {
        const GLSLVertexAttribute& attribute = kGLSLVertexAttributes[target];
        if (attribute.location < 0)
            continue;
        for (const char* name : {attribute.glName, attribute.crossCompiledName})
        {
            if (!GLSLTextContains(vertexText, name))
                continue;
            // Checked only for names found in the text: with a limit of 8, a shader that reads
            // in_TEXCOORD7 (location 10) fails, while one that stops at in_TEXCOORD4 (location 7)
            // passes.
            if (attribute.location >= maxVertexAttributes)
            {
                ReportTooManyGLSLAttributes();
                return false;
            }
            BindGLSLAttribute(api, program, attribute.location, name);
            const int channel = GetShaderChannelFromName(attribute.semantic);
            if (channel >= 0)
                assigns.Bind(channel, target);
        }
    }
    // A single mention is not enough; a declaration and one use make two. This input takes over
    // target 0 and location 0, the place of the position.
    if (CountGLSLOccurrences(vertexText, "INTERNALTESSPOS") >= 2)
    {
        assigns.Bind(kShaderChannelVertex, 0);
        BindGLSLAttribute(api, program, 0,
                          GLSLTextContains(vertexText, "in_INTERNALTESSPOS0") ? "in_INTERNALTESSPOS0"
                                                                              : "_glesInternalTessPos");
    }
    // The tangent has no fixed target and takes the first free one from 6 up, so this must come
    // after the table loop has claimed its targets. With texture coordinates 0 to 2 in use, target
    // 6 is taken and the tangent gets target 7, location 6.
    if (CountGLSLOccurrences(vertexText, "TANGENT") >= 2)
    {
        for (int target = 6; target <= 26; ++target)
        {
            if (assigns.GetSourceForTarget(target) != -1)
                continue;
            // The tangent would land on a location the device does not have.
            if (target - 1 >= maxVertexAttributes)
            {
                ReportTooManyGLSLAttributes();
                return false;
            }
            assigns.Bind(kShaderChannelTangent, target);
            BindGLSLAttribute(api, program, target - 1,
                              GLSLTextContains(vertexText, "in_TANGENT0") ? "in_TANGENT0" : "_glesTANGENT");
            break;
        }
    }
    return true;
}

// ---- The program ----

namespace
{
// The linked program of that text the device holds, or null.
std::shared_ptr<GlslLinkedProgramGLES> FindLinkedProgram(GfxDeviceGLES& device, const std::string& source)
{
    // The table is keyed by hash alone, so texts that collide share a range and the full source
    // decides.
    auto range = device.GetLinkedPrograms().equal_range(std::hash<std::string>()(source));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->source == source)
            return it->second->shared_from_this();
    return nullptr;
}
} // namespace

// Enters this program in the device's table once; later calls and empty texts do nothing. The
// table's plain pointer does not keep the program alive.
void GlslLinkedProgramGLES::Offer(const std::string& text)
{
    if (text.empty() || !source.empty())
        return;
    // A non-empty `source` also tells the destructor that a table entry exists, and its hash finds
    // that entry, so it must not change from here on.
    source = text;
    device.GetLinkedPrograms().emplace(std::hash<std::string>()(source), this);
}

// Runs when the last program sharing this object lets go of it. The table entry goes first, so
// that no lookup can return an object being destroyed.
GlslLinkedProgramGLES::~GlslLinkedProgramGLES()
{
    if (!source.empty())
    {
        auto& table = device.GetLinkedPrograms();
        auto range = table.equal_range(std::hash<std::string>()(source));
        // Other programs can have the same hash, so the entry is recognised by its pointer.
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == this)
            {
                table.erase(it);
                break;
            }
    }
    GLESApi& api = device.GetApi();
    // Slots without a shader are skipped; a program loaded from a stored binary fills none of
    // them.
    for (int& shader : shaders)
        if (shader > 0)
            api.DeleteShader(shader);
    if (program > 0)
        api.DeleteProgram(program);
    uniforms.Free();
}

GlslGpuProgramGLES::GlslGpuProgramGLES(GfxDeviceGLES& device, const std::string& source,
                                       CreateGpuProgramOutput& output, const char* shaderName)
    : m_Device(device)
{
    m_Type = kGLSLProgramType;
    // An empty source still gets a linked-program object, so m_Linked can be used without a null
    // test; ApplyGpuProgram then returns at once because there is no GL program.
    if (source.empty())
    {
        m_Linked = std::make_shared<GlslLinkedProgramGLES>(device);
        return;
    }
    // Stays set until the last check passes, so an early return leaves the program marked as
    // failed.
    m_Failed = 1;
    const char* const name = shaderName != nullptr && shaderName[0] != '\0' ? shaderName : "<unknown>";
    ChannelAssigns& channels = output.CreateChannelAssigns();
    // A text linked before (the other slot of the same pass, most often) is not compiled and
    // linked again: its program is shared, and only the parameters are read from it.
    m_Linked = FindLinkedProgram(device, source);
    const bool shared = m_Linked != nullptr;
    // No attributes are bound for a shared program, so the assigns recorded by its first build are
    // copied.
    if (shared)
        channels = m_Linked->channels;
    else
    {
        m_Linked = std::make_shared<GlslLinkedProgramGLES>(device);
        if (!Build(SplitGLSLStages(source), &channels))
        {
            printf_console("Note: Creation of internal variant of shader '%s' failed.\n", name);
            return;
        }
        m_Linked->channels = channels;
    }

    // Reflection runs with the program current (sampler units are set on it).
    GLESApi& api = device.GetApi();
    device.UseProgramForDraw(GetGLProgram(), HasTessellation(), m_Linked->tessOutputVertices);
    GpuProgramParameters& params = output.CreateParams();
    GLESReflectFeatures features;
    features.uniformBuffers = GetGraphicsCaps().gles.uniformBuffers;
    features.compute = api.Features().compute;
    std::vector<GLESImageBinding> images = ReflectGLSLProgram(api, GetGLProgram(), params, features, false);
    for (const GpuProgramParameters::ConstantBuffer& cb : params.GetConstantBuffers())
        device.RegisterConstantBuffer(cb.nameId, cb.size);
    params.MakeReady();
    // The uniform cache mirrors values held by the GL program itself. Programs that share it keep
    // using the existing cache, since a fresh one would no longer know what GL already has.
    if (!shared)
    {
        m_Linked->images = std::move(images);
        m_Linked->uniforms.Allocate(GetUniformCacheSlotCount(params));
        m_Linked->uniforms.AllocateMatrices(GetUniformCacheMatrixCount(params));
        // Only a program that linked is offered to later programs of the same text.
        m_Linked->Offer(source);
    }

    // With 16 units, 16 textures pass and 17 leave the program failed, even though it linked and
    // was offered for sharing.
    if (int(params.GetTextureParams().size()) <= GetGraphicsCaps().maxTexUnits)
        m_Failed = 0;
    else
        printf_console(
            "Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
            name);
}

GlslGpuProgramGLES::~GlslGpuProgramGLES() = default;

// Fills m_Linked from a stored binary or by compiling, then reads stage details from the linked
// program. The failure paths after program creation reset `program` to 0, so neither drawing nor
// the destructor touches it; shaders already compiled stay in their slots for the destructor.
bool GlslGpuProgramGLES::Build(const GLSLStageTexts& texts, ChannelAssigns* channels)
{
    GLESApi& api = m_Device.GetApi();
    const GraphicsCapsGLES& caps = GetGraphicsCaps().gles;
    const int maxAttributes = caps.maxVertexAttributes;
    const bool binaries = caps.programBinary && !GetGLESProgramCacheFolder().empty();
    std::string cachePath;

    if (binaries)
    {
        cachePath =
            GetGLESProgramCachePath(texts.vertex, texts.fragment, texts.geometry, texts.hull, texts.domain);
        // Binding is passed in as a callback so that the channel assigns, which the engine needs
        // besides the GL program, are filled on this path too.
        const uint32_t loaded = LoadGLESProgramBinary(
            api, cachePath,
            [&](uint32_t program)
            { return BindGLSLAttributeLocations(api, texts.vertex, channels, program, maxAttributes); });
        m_Linked->program = int(loaded);
        m_Linked->fromBinaryCache = loaded != 0;
    }

    if (!m_Linked->fromBinaryCache)
    {
        const int level = m_Device.GetDeviceLevel();
        GLSLPrepareOptions options;
        options.prependVersion100 = level < kGLApiLevelCore32;
        options.isES20 = level == kGLApiLevelES20;
        options.defaultHighp = caps.defaultHighpFloat;
        options.vertexTextureFetch = caps.vertexTextureFetch;

        const std::string vertex = PrepareGLSLVertexText(texts.vertex, options);
        if (!vertex.empty())
        {
            if (!options.vertexTextureFetch &&
                (GLSLTextContains(vertex, "texture2D") || GLSLTextContains(vertex, "tex2D")))
                ZELVA_LOG_AT("GLES20: vprog textures are used, but not supported.\n", kLogModeError, 0);
            else
                m_Linked->shaders[1] = int(api.CreateShader(kGLSLKindVertex, vertex.c_str()));
        }
        const std::string fragment = PrepareGLSLFragmentText(texts.fragment, options);
        if (!fragment.empty())
            m_Linked->shaders[2] = int(api.CreateShader(kGLSLKindFragment, fragment.c_str()));
        if (caps.geometryShaders && !texts.geometry.empty())
            m_Linked->shaders[3] = int(api.CreateShader(kGLSLKindGeometry, texts.geometry.c_str()));
        if (caps.tessellationShaders)
        {
            if (!texts.hull.empty())
                m_Linked->shaders[4] = int(api.CreateShader(kGLSLKindTessControl, texts.hull.c_str()));
            if (!texts.domain.empty())
                m_Linked->shaders[5] = int(api.CreateShader(kGLSLKindTessEval, texts.domain.c_str()));
        }

        // Goes through all stages before giving up, so each shader that fails is checked, not just
        // the first.
        bool compiled = true;
        for (int slot = 1; slot < 6; ++slot)
            if (m_Linked->shaders[slot] > 0 && !CheckShaderCompiled(api, m_Linked->shaders[slot]))
                compiled = false;
        if (!compiled)
            return false;

        const auto shader = [&](int slot)
        { return uint32_t(m_Linked->shaders[slot] > 0 ? m_Linked->shaders[slot] : 0); };
        // The call takes vertex, tessellation control, tessellation evaluation, geometry and
        // fragment, hence the slot order 1, 4, 5, 3, 2. An empty slot is passed as 0.
        m_Linked->program = int(api.CreateProgram(shader(1), shader(4), shader(5), shader(3), shader(2)));
        if (m_Linked->program <= 0)
        {
            m_Linked->program = 0;
            return false;
        }
        // Has to sit between creating and linking, since GL fixes the attribute locations at link
        // time.
        if (!BindGLSLAttributeLocations(api, texts.vertex, channels, uint32_t(m_Linked->program),
                                        maxAttributes))
        {
            api.DeleteProgram(m_Linked->program);
            m_Linked->program = 0;
            return false;
        }
        api.LinkProgram(uint32_t(m_Linked->program));
        if (!CheckProgramLinked(api, m_Linked->program))
        {
            m_Linked->program = 0;
            return false;
        }
        // Stored only after the link check, so a program that failed to link is not written.
        if (binaries)
            StoreGLESProgramBinary(api, cachePath, uint32_t(m_Linked->program));
    }

    m_Linked->hasStage[kStageVertex] = 1;
    m_Linked->hasStage[kStageFragment] = 1;
    m_Linked->hasStage[kStageHull] = !texts.hull.empty();
    m_Linked->hasStage[kStageDomain] = !texts.domain.empty();
    m_Linked->hasStage[kStageGeometry] = !texts.geometry.empty();
    // Read from the linked program rather than the text, which works for a loaded binary as well.
    if (m_Linked->hasStage[kStageHull])
        m_Linked->tessOutputVertices =
            GetGLESProgramInteger(api, GLuint(m_Linked->program), GL_TESS_CONTROL_OUTPUT_VERTICES);
    if (m_Linked->hasStage[kStageGeometry])
    {
        // Input types with adjacency have no case here, so a geometry shader that uses them fails
        // the build.
        switch (GetGLESProgramInteger(api, GLuint(m_Linked->program), GL_GEOMETRY_INPUT_TYPE))
        {
        case GL_POINTS:
            m_Linked->geometryInput = kGLSLGeometryPoints;
            break;
        case GL_LINES:
            m_Linked->geometryInput = kGLSLGeometryLines;
            break;
        case GL_LINE_STRIP:
            m_Linked->geometryInput = kGLSLGeometryLineStrip;
            break;
        case GL_TRIANGLES:
            m_Linked->geometryInput = kGLSLGeometryTriangles;
            break;
        case GL_TRIANGLE_STRIP:
            m_Linked->geometryInput = kGLSLGeometryTriangleStrip;
            break;
        default:
            ZELVA_LOG_AT("GLSL shader program has a geometry shader with unsupported primitive input type",
                         kLogModeError, 0);
            api.DeleteProgram(m_Linked->program);
            m_Linked->program = 0;
            return false;
        }
    }
    return true;
}

// Returns the position after this program's values, or `values` unchanged when there is no GL
// program.
const uint8_t* GlslGpuProgramGLES::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values)
{
    if (m_Linked->program <= 0)
        return values;
    GLESApi& api = m_Device.GetApi();
    m_Device.UseProgramForDraw(GetGLProgram(), HasTessellation(), m_Linked->tessOutputVertices);
    // The draws that follow send this program's per-object matrices and check its geometry
    // input.
    GLESDrawProgramInfo info;
    info.matrices = params.GetInstanceMatrixBindings();
    // -1 tells the draws that there is no geometry stage whose input they would have to match.
    info.geometryInput = HasStage(kStageGeometry) ? m_Linked->geometryInput : -1;
    // The range test keeps the index inside randomWriteCounters; buffers without a name or slot
    // leave the entries as they were.
    for (const GpuProgramParameters::BufferParameter& buffer : params.GetBufferParams())
        if (buffer.nameId != -1 && buffer.bindIndex >= 0 &&
            buffer.bindIndex < GLESDrawProgramInfo::kRandomWriteSlots)
            info.randomWriteCounters[buffer.bindIndex] = {buffer.extra0, buffer.extra1};
    m_Device.SetDrawProgramInfo(info);
    // Comes after UseProgramForDraw because glUniform calls write to the current program, which
    // must be the one this uniform cache belongs to.
    return ApplyGLSLProgramValues(api, m_Device, m_Linked->uniforms, params, values);
}

#undef GLES_FN
