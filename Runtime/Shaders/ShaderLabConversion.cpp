// Conversion of a ShaderLab parse tree into the runtime shader for the running device:
// which passes and program variants exist here, "USEPASS" references resolved to passes of
// other shaders, the default property sheet, and rejection of shaders left without a
// usable sub-shader.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderLabConversion.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabParser.h"

#include <algorithm>

namespace ShaderLab
{
namespace
{
// A property id of -1 marks a literal from the source. With another id the literal is ignored and
// the state is tied to that material property instead.
StateValuePair ConvertStateValue(const ParserValue& value)
{
    return value.propertyId == -1 ? StateValuePair::Constant(value.value)
                                  : StateValuePair::Property(value.propertyId);
}

StencilFaceState ConvertStencilFace(const ParserStencilFace& face)
{
    StencilFaceState out;
    out.comparison = ConvertStateValue(face.comparison);
    out.passOp = ConvertStateValue(face.passOp);
    out.failOp = ConvertStateValue(face.failOp);
    out.depthFailOp = ConvertStateValue(face.depthFailOp);
    return out;
}

// A missing tag counts as no match. The stored value is an id, so it is turned back into text and
// compared without regard to case.
bool TagMapHolds(const std::map<int, int>& tags, int name, const char* value)
{
    auto found = tags.find(name);
    return found != tags.end() && StrICmpTagValue(found->second, value);
}

// Used for loose parameters and for those inside a constant buffer alike. constantBuffer is -1 for
// the loose ones, otherwise the position of the buffer in the sub-program's list. The property ids
// go along with the usage list so that the pass can tell which properties its programs read.
void AddValueParams(GpuProgramParameters& params, const std::vector<ParserValueParam>& values,
                    const std::vector<ParserValueParam>& matrices, int constantBuffer, SortedIntVector* usage)
{
    for (const ParserValueParam& value : values)
        params.AddValueParam(value.index, value.type, value.count, PropertyNameToID(value.name.c_str()),
                             constantBuffer, usage);
    for (const ParserValueParam& matrix : matrices)
        params.AddMatrixParam(matrix.index, matrix.type, PropertyNameToID(matrix.name.c_str()), matrix.count,
                              4, constantBuffer, usage, matrix.name.c_str());
}
} // namespace

bool StrICmpTagValue(int valueId, const char* text)
{
    return ToUpper(GetShaderTagName(valueId)) == ToUpper(text);
}

// Builds one variant from its parsed form. Parameter names become property ids here, and the
// pass's usage list is handed to the constructor and to the calls that add values, matrices,
// textures and buffers.
SubProgram* ConvertSubProgram(const ParserSubProgram& source, SortedIntVector& propertyUsage)
{
    SubProgram* subProgram = new SubProgram(source.text, &propertyUsage);
    subProgram->SetKeywords(source.keywords);
    // For this renderer the variant carries only its text and keywords; the parsed channels and
    // parameters are not applied.
    if (GetGfxDevice().GetRenderer() == kGfxRendererPSM)
        return subProgram;
    // The parsed channels are only a fill-in: channels the new sub-program already has take
    // precedence.
    if (subProgram->GetChannels().IsEmpty() && !source.channels.IsEmpty())
        subProgram->GetChannels() = source.channels;
    GpuProgramParameters& params = subProgram->GetParams();
    AddValueParams(params, source.values, source.matrices, -1, &propertyUsage);
    for (size_t i = 0; i < source.constantBuffers.size(); ++i)
    {
        const ParserConstantBuffer& buffer = source.constantBuffers[i];
        const int nameId = PropertyNameToID(buffer.name.c_str());
        // Rounds the size up to a multiple of 16: 20 becomes 32, while 16 stays 16. The parameters
        // and the device are given the same rounded size.
        const int size = (buffer.size + 15) & ~15;
        // Stays -1 when no binding names this buffer. With several bindings of one name the first
        // one counts.
        int slot = -1;
        for (const auto& binding : source.constantBufferBindings)
            if (binding.first == buffer.name)
            {
                slot = binding.second;
                break;
            }
        params.AddConstantBuffer(nameId, size, slot);
        GetGfxDevice().RegisterConstantBuffer(nameId, size);
        // Passes i as the buffer's position, which relies on the loop adding a buffer on every
        // turn; skipping one would make the later positions disagree.
        AddValueParams(params, buffer.values, buffer.matrices, int(i), &propertyUsage);
    }
    params.MakeReady();
    for (const ParserTextureParam& texture : source.textures)
        params.AddTextureParam(texture.index, texture.samplerIndex, PropertyNameToID(texture.name.c_str()),
                               TextureDimension(texture.dimension), &propertyUsage);
    for (const auto& buffer : source.buffers)
        params.AddBufferParam(buffer.second, PropertyNameToID(buffer.first.c_str()), &propertyUsage);
    return subProgram;
}

// Converts the variants that can exist on this device. Left-out variants make the program shorter
// than the source list, so a position in the program need not equal the position in
// source.subPrograms.
Program* ConvertProgram(const ParserProgram& source, int slot, int gpuProgramID,
                        SortedIntVector& propertyUsage)
{
    Program* program = new Program(int(source.subPrograms.size()), slot);
    program->SetGpuProgramID(gpuProgramID);
    const bool nullDevice = GetGfxDevice().GetRenderer() == kGfxRendererNull;
    for (size_t i = 0; i < source.subPrograms.size(); ++i)
    {
        const ParserSubProgram& sub = *source.subPrograms[i];
        // Keyword 11 is kShaderKeywordShadowsNative. Such variants are dropped where the hardware
        // has no native shadow maps, but the null device keeps them whatever its caps say.
        if (sub.keywords.IsEnabled(11) && !nullDevice && !GetGraphicsCaps().supportsNativeShadowMap)
            continue;
        if (ShouldSkipGpuProgramSource(sub.text.c_str()))
            continue;
        SubProgram* subProgram = ConvertSubProgram(sub, propertyUsage);
        // Only the first source variant is created right away. The test is on the source position,
        // so if variant 0 was skipped above, this loop creates none early.
        if (i == 0)
        {
            subProgram->EnsureCreated();
            // The clamp to 0 matters because a negative limit cast to size_t would turn into a
            // huge number that no texture count exceeds. With a limit of 8, nine textures mark the
            // program and eight do not.
            if (GpuProgram* created = subProgram->GetGpuProgram();
                created && sub.textures.size() > size_t(std::max(0, GetGraphicsCaps().maxTexUnits)))
                created->SetOverTextureLimit();
        }
        program->AddSubProgram(subProgram);
    }
    return program;
}

// Copies the render state first, then the tags and name, then converts the programs slot by slot.
// The programs come last because their conversion adds to the property usage list that is reset at
// the start.
Pass* ConvertPass(const ParserPass& source)
{
    const ParserRenderState& state = source.state;
    const int deferredValue = GetShaderTagID("Deferred");
    // Decided before anything is allocated, so returning null leaves nothing to free.
    // ConvertSubShader hands that null straight to AddPass.
    if (!GetGraphicsCaps().hasDeferredRenderLoop)
    {
        auto lightMode = state.tags.find(kShaderTagLightMode);
        if (lightMode != state.tags.end() && lightMode->second == deferredValue)
            return nullptr;
    }
    Pass* pass = new Pass(Pass::kPassNormal);
    pass->GetPropertyUsage() = SortedIntVector();
    PassRenderState& out = pass->GetState().state;
    out.cull = ConvertStateValue(state.cull);
    out.offsetUnits = ConvertStateValue(state.offsetUnits);
    out.offsetFactor = ConvertStateValue(state.offsetFactor);
    out.srcBlend = ConvertStateValue(state.srcBlend);
    out.dstBlend = ConvertStateValue(state.dstBlend);
    out.srcBlendAlpha = ConvertStateValue(state.srcBlendAlpha);
    out.dstBlendAlpha = ConvertStateValue(state.dstBlendAlpha);
    out.blendOp = ConvertStateValue(state.blendOp);
    out.blendOpAlpha = ConvertStateValue(state.blendOpAlpha);
    out.colorMask = ConvertStateValue(state.colorMask);
    out.alphaToMask = ConvertStateValue(state.alphaToMask);
    out.depthTest = ConvertStateValue(state.depthTest);
    out.depthWrite = ConvertStateValue(state.depthWrite);
    out.stencilRef = ConvertStateValue(state.stencilRef);
    out.stencilReadMask = ConvertStateValue(state.stencilReadMask);
    out.stencilWriteMask = ConvertStateValue(state.stencilWriteMask);
    out.stencilBoth = ConvertStencilFace(state.stencilBoth);
    out.stencilFront = ConvertStencilFace(state.stencilFront);
    out.stencilBack = ConvertStencilFace(state.stencilBack);
    pass->SetGpuProgramID(state.gpuProgramID);
    // The stencil reference is the one state value recorded as used here, and only when it comes
    // from a property whose id has no category bits set. The cast lets the id be tested as a plain
    // bit pattern.
    if (state.stencilRef.propertyId != -1 &&
        (uint32_t(state.stencilRef.propertyId) & FastPropertyName::kCategoryMask) == 0)
        pass->GetPropertyUsage().Insert(state.stencilRef.propertyId);

    // A shadow caster's literal "Offset 1, 1" is dropped.
    if (out.offsetUnits.IsConstant() && out.offsetFactor.IsConstant() && out.offsetUnits.value == 1.0f &&
        out.offsetFactor.value == 1.0f && TagMapHolds(state.tags, kShaderTagLightMode, "SHADOWCASTER"))
    {
        // Here out refers to the pass's own state, so this has to run before the state entry is
        // created below. "Offset 1, 2" is kept, and so is an offset read from a property, even if
        // that property holds 1.
        out.offsetUnits.value = 0.0f;
        out.offsetFactor.value = 0.0f;
    }
    ShaderPassContext context;
    context.properties = GetGlobalPropertySheet();
    pass->GetState().CreateStateEntry(0, GetGlobalPropertySheet(), &context);

    pass->GetTags() = state.tags;
    // Needs the tags copied first: a light mode written in the source wins, and only a pass with
    // lighting on and no light mode becomes a vertex-lit one.
    if (state.lighting && pass->GetTags().find(kShaderTagLightMode) == pass->GetTags().end())
        pass->GetTags()[kShaderTagLightMode] = kShaderTagVertex;
    pass->SetName(state.name);
    for (int slot = 0; slot < kProgramSlotCount; ++slot)
    {
        if (!source.programs[slot])
            continue;
        Program* program =
            ConvertProgram(*source.programs[slot], slot, state.gpuProgramID, pass->GetPropertyUsage());
        pass->SetProgram(slot, program);
        // Gives up the reference held since the program was made. It must follow SetProgram,
        // because releasing first could free the program before the pass has it.
        program->Release();
    }
    // Runs after the slot loop so that the programs of all slots are in place when failed variants
    // are looked for.
    pass->RemoveFailedVariants();
    return pass;
}

Pass* ConvertGrabPass(const ParserPass& source)
{
    Pass* pass = new Pass(Pass::kPassGrab);
    pass->SetName(source.grabName);
    pass->GetTags() = source.grabTags;
    // Without a texture name the setter is not called and the pass keeps the id it was constructed
    // with.
    if (!source.grabTextureName.empty())
        pass->SetGrabTextureName(PropertyNameToID(source.grabTextureName.c_str()));
    return pass;
}

// Adds the very Pass objects of the other shader, not copies, so both sub-shaders refer to them.
// Only malformed text reports an error; an unknown shader, one without sub-shaders or an unmatched
// pass name just gives false.
bool ResolveUsePass(const std::string& text, SubShader& target, ShaderErrors& errors)
{
    // Splits at the last slash because shader names may contain slashes themselves:
    // "Legacy/Diffuse/FORWARD" is pass "FORWARD" of shader "Legacy/Diffuse". A slash at position 0
    // leaves no shader name and is refused.
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash == 0)
    {
        errors.AddError("UsePass: unable to separate shader/passname part in '" + text + "'", -1, false);
        return false;
    }
    bool found = false;
    ParsedShader* shader = FindShaderDependency(text.substr(0, slash), &found);
    if (!found || !shader || shader->GetSubShaderCount() == 0)
        return false;
    std::vector<Pass*> passes;
    shader->GetSubShader(0).CollectPassesNamed(text.substr(slash + 1), passes);
    for (Pass* pass : passes)
        target.AddPass(pass);
    return !passes.empty();
}

// The pass count given to the constructor is the number of source entries; the final number can
// differ, since one USEPASS may bring in several passes of the same name.
SubShader* ConvertSubShader(const ParserSubShader& source, ShaderErrors& errors)
{
    SubShader* subShader = new SubShader(int(source.passes.size()));
    for (const std::unique_ptr<ParserPass>& pass : source.passes)
    {
        if (pass->kind == ParserPass::kNormal)
            subShader->AddPass(ConvertPass(*pass));
        else if (pass->kind == ParserPass::kUsePass)
        {
            // One reference that cannot be resolved discards the whole sub-shader, including
            // passes converted before it, rather than leaving it with a pass missing.
            if (!ResolveUsePass(pass->usePass, *subShader, errors))
            {
                delete subShader;
                return nullptr;
            }
        }
        else
            subShader->AddPass(ConvertGrabPass(*pass));
    }
    subShader->GetTags() = source.tags;
    subShader->SetLOD(source.lod);
    return subShader;
}

void BuildDefaultProperties(const ParserShader& source, PropertySheet& sheet)
{
    for (const ParserProperty& property : source.properties)
    {
        const int nameId = PropertyNameToID(property.name.c_str());
        switch (property.type)
        {
        case ParserProperty::kFloat:
        case ParserProperty::kRange:
            sheet.SetFloat(nameId, property.defaultValue[0]);
            break;
        case ParserProperty::kTexture:
        {
            TexEnv prepared;
            prepared.SetExpectedDimension(TextureDimension(property.textureDimension));
            FastPropertyName defaultName;
            defaultName.Init(property.defaultTextureName.c_str());
            prepared.SetDefaultTextureName(defaultName);
            sheet.AddTexEnv(nameId, prepared);
            break;
        }
        // Colours and vectors share this branch, since both have four components.
        default:
            sheet.SetVector(nameId, Vector4f(property.defaultValue[0], property.defaultValue[1],
                                             property.defaultValue[2], property.defaultValue[3]));
            break;
        }
        // Comes after the switch because the flag is set by position in the sheet, and the
        // property has a position only once its value was added.
        if (property.type == ParserProperty::kColor || (property.flags & 32))
            sheet.SetPropertyFlag(sheet.GetPropertyIndex(nameId));
    }
}

// The caller owns the returned shader. Sub-shaders that cannot be converted are left out one by
// one; the shader fails only if none remains after the fallback has been resolved.
ParsedShader* BuildParsedShader(const ParserShader& source, ShaderErrors& errors, bool persistentShader)
{
    ParsedShader* shader = new ParsedShader();
    // Naming itself as fallback is a warning, not a failure: the fallback name is simply left
    // unset, so resolving it cannot lead back to this shader.
    if (!source.fallback.empty() && source.fallback == source.name)
        errors.AddError("can't fallback to the same shader name '" + source.name + "'", 0, true);
    else
        shader->SetFallbackName(source.fallback);
    shader->SetCustomEditorName(source.customEditor);
    shader->GetDependencies() = source.dependencies;
    BuildDefaultProperties(source, shader->GetDefaultProperties());
    for (const std::unique_ptr<ParserSubShader>& subShader : source.subShaders)
        if (SubShader* converted = ConvertSubShader(*subShader, errors))
            shader->AddSubShader(converted);
    // Must precede the count below, because a shader without a usable sub-shader of its own can
    // still be kept through its fallback.
    shader->ResolveFallback();
    shader->CheckDependencies();
    if (shader->GetSubShaderCount() > 0)
    {
        shader->ComputeActiveSubShader();
        return shader;
    }
    if (!source.fallbackOff)
        errors.AddError(persistentShader
                            ? "Shader is not supported on this GPU (none of subshaders/fallbacks are "
                              "suitable)"
                            : "Shader is not supported. Are you creating a fixed function shader using "
                              "Material(string) constructor?",
                        -1, true);
    delete shader;
    return nullptr;
}

// The parse tree goes to the caller through parseTree and stays there even when null is returned
// for reported errors or for lack of a usable sub-shader. Messages of an earlier run are cleared
// first.
ParsedShader* ParseShader(const char* text, size_t length, std::unique_ptr<ParserShader>& parseTree,
                          ShaderErrors& errors, int rendererType, bool persistentShader)
{
    errors.Clear();
    parseTree = ParseShaderText(text, length, rendererType, errors);
    // Warnings do not stop here; a tree that came with an error is not converted.
    if (!parseTree || errors.HasErrors())
        return nullptr;
    return BuildParsedShader(*parseTree, errors, persistentShader);
}
} // namespace ShaderLab
