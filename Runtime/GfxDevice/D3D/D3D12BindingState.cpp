/*
 * Turns the engine's individual state calls into a draw state and binding tables. Setters write
 * straight into m_Draw or m_Tables, and the texture, sampler and buffer setters also note the
 * engine ID beside the descriptor they store. UnbindTexture later searches those IDs to replace
 * the views of one texture with null descriptors. Stages are numbered from 1 in the ID arrays but
 * from 0 in the tables and the pipeline key, hence the recurring type - 1. Viewport and scissor
 * depend on the first colour target, so targets have to be set before them.
 */
#include "Runtime/GfxDevice/D3D/D3D12BindingState.h"

#include "Runtime/GfxDevice/D3D/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"

#include <algorithm>
#include <cstring>

using namespace d3d;

namespace
{
// Limits a count to 0..limit before narrowing it to a byte; with a limit of 32, a count of 40
// gives 32 and -1 gives 0.
std::uint8_t ClampCount(int count, int limit)
{
    return static_cast<std::uint8_t>(std::clamp(count, 0, limit));
}

// Stage 0 is rejected too, because type - 1 would then index the tables at -1.
bool ValidStage(int stage)
{
    return stage >= kShaderVertex && stage <= kShaderDomain;
}

bool ValidSlot(int slot)
{
    return slot >= 0 && slot < D3D12BindingState::kSlots;
}
} // namespace

// Reset clears stages 1 to 5 only, so the memsets are what gives row 0 of the ID arrays defined
// values.
D3D12BindingState::D3D12BindingState()
{
    std::memset(m_TextureIDs, 0, sizeof(m_TextureIDs));
    std::memset(m_SamplerTextureIDs, 0, sizeof(m_SamplerTextureIDs));
    std::memset(m_BufferIDs, 0, sizeof(m_BufferIDs));
    std::memset(m_RandomWriteTextureIDs, 0, sizeof(m_RandomWriteTextureIDs));
    std::memset(m_RandomWriteBufferIDs, 0, sizeof(m_RandomWriteBufferIDs));
    m_Draw.key = GraphicsPipelineKey();
    Reset(false);
}

void D3D12BindingState::SetFlag(std::uint32_t bit, bool on)
{
    if (on)
        m_Draw.key.flags |= bit;
    else
        m_Draw.key.flags &= ~bit;
}

// The reference lives beside the pipeline key, not in it, so draws that differ only in the
// reference share a key. The state pointer is stored, not the state, so it must stay valid while
// it is set.
void D3D12BindingState::SetStencilState(const DeviceStencilState* state, int reference)
{
    m_Draw.key.stencilState = state;
    m_Draw.stencilRef = static_cast<std::uint32_t>(reference);
}

// Unlike the stencil reference, both bias values belong to the key, so a new bias means a
// different pipeline state.
void D3D12BindingState::SetDepthBias(float bias, float slopeBias)
{
    m_Draw.key.depthBias = bias;
    m_Draw.key.slopeScaledDepthBias = slopeBias;
}

// Gives a stage null views and default samplers in all slots, so no descriptor of an earlier
// program is left behind. An ID of -1 marks an empty texture or sampler slot, while 0 marks an
// empty buffer slot.
void D3D12BindingState::ClearStage(int type)
{
    const D3D12NullDescriptors& nulls = GetD3D12NullDescriptors();
    D3D12StageBindings& stage = m_Tables.stages[type - 1];
    for (int slot = 0; slot < kSlots; ++slot)
    {
        m_TextureIDs[type][slot] = -1;
        m_SamplerTextureIDs[type][slot] = -1;
        m_BufferIDs[type][slot] = 0;
        stage.shaderResources[slot].handle = nulls.texture;
        stage.shaderResources[slot].resource = nullptr;
        stage.samplers[slot] = SamplerCache::GetDefaultDescriptor();
    }
}

// Stores the programs, then rebuilds the resource layout from what they declare. A null parameters
// array is allowed and means no parameters for any stage.
void D3D12BindingState::SetShaders(D3D12ShaderProgram* const programs[kShaderTypeCount],
                                   const GpuProgramParameters* const parameters[kShaderTypeCount],
                                   void* extra)
{
    for (int type = kShaderVertex; type <= kShaderDomain; ++type)
    {
        m_Programs[type] = programs[type];
        m_Parameters[type] = parameters != nullptr ? parameters[type] : nullptr;
    }
    ShaderResourceLayout& layout = m_Draw.layout;
    // The randomWrites byte holds both a flag and a count. The flag is saved before the layout is
    // wiped and merged back afterwards; otherwise each shader change would lose it.
    const std::uint8_t allStages = layout.randomWrites & kShaderResourceLayoutAllStages;
    layout = ShaderResourceLayout();
    layout.randomWrites = allStages;
    // Without both a vertex and a fragment program the layout keeps zero counts, and no program is
    // prepared.
    if (m_Programs[kShaderVertex] == nullptr || m_Programs[kShaderFragment] == nullptr)
        return;
    int randomWrites = 0;
    for (int type = kShaderVertex; type <= kShaderDomain; ++type)
    {
        const int stage = type - 1;
        D3D12ShaderProgram* program = m_Programs[type];
        if (program != nullptr)
        {
            program->PrepareForDraw(m_Parameters[type], extra);
            m_Draw.key.shaders[stage] = &program->bytecode;
            // Counts beyond the binding tables are clamped: nothing is ever copied past them.
            layout.shaderResources[stage] =
                ClampCount(program->shaderResourceCount, kD3D12MaxShaderResources);
            layout.constantBuffers[stage] =
                ClampCount(program->constantBufferCount, kD3D12MaxConstantBuffers);
            layout.samplers[stage] = ClampCount(program->samplerCount, kD3D12MaxSamplers);
            // Random writes share one table across the stages, so their counts are summed: one in
            // the vertex stage and two in the fragment stage give 3. The max keeps a negative
            // count from reducing the sum.
            randomWrites += std::max(program->randomWriteCount, 0);
        }
        else
        {
            m_Draw.key.shaders[stage] = nullptr;
            // An unused stage is emptied as well, so its old resources do not stay referenced in
            // the tables.
            ClearStage(type);
        }
    }
    layout.randomWrites =
        static_cast<std::uint8_t>(allStages | ClampCount(randomWrites, kD3D12MaxRandomWrites));
}

// Binds a texture view and, when samplerSlot is not negative, the texture's sampler in a slot that
// may have a different number. Invalid stages and slots are ignored.
void D3D12BindingState::SetTexture(ShaderType type, int textureSlot, int samplerSlot, TextureID texture)
{
    if (!ValidStage(type) || !ValidSlot(textureSlot) || samplerSlot >= kSlots)
        return;
    const D3D12NullDescriptors& nulls = GetD3D12NullDescriptors();
    D3D12StageBindings& stage = m_Tables.stages[type - 1];
    D3D12ShaderResourceSlot& slot = stage.shaderResources[textureSlot];
    const RenderSurfaceD3D12* firstTarget = m_Draw.targets.colorCount > 0 ? m_Draw.targets.color[0] : nullptr;
    // Without the zero test, binding texture 0 would match a target surface whose textureID is 0.
    if (firstTarget != nullptr && firstTarget->textureID == texture && texture != 0)
    {
        // A texture being rendered to is never read.
        slot.handle = nulls.texture;
        slot.resource = nullptr;
        m_TextureIDs[type][textureSlot] = -1;
    }
    else
    {
        D3D12_CPU_DESCRIPTOR_HANDLE view;
        ID3D12Resource* resource = nullptr;
        D3D12SamplerState* sampler = nullptr;
        const bool found =
            m_Resources != nullptr && m_Resources->FindTexture(texture, &view, &resource, &sampler);
        slot.handle = found ? view : nulls.texture;
        slot.resource = found ? resource : nullptr;
        // The ID is recorded even when the lookup failed and the null view was stored, so the
        // getters report what the engine asked for.
        m_TextureIDs[type][textureSlot] = texture;
        if (samplerSlot >= 0)
        {
            m_SamplerTextureIDs[type][samplerSlot] = texture;
            stage.samplers[samplerSlot] =
                found && sampler != nullptr ? sampler->GetDescriptor() : SamplerCache::GetDefaultDescriptor();
        }
    }
    // A shader resource slot holds either a texture or a buffer, so binding one erases the ID of
    // the other. SetComputeBufferResource does the reverse.
    m_BufferIDs[type][textureSlot] = 0;
}

void D3D12BindingState::SetComputeBufferResource(ShaderType type, int slotIndex, int buffer)
{
    if (!ValidStage(type) || !ValidSlot(slotIndex))
        return;
    D3D12ShaderResourceSlot& slot = m_Tables.stages[type - 1].shaderResources[slotIndex];
    D3D12_CPU_DESCRIPTOR_HANDLE view;
    ID3D12Resource* resource = nullptr;
    const bool found = m_Resources != nullptr && m_Resources->FindBuffer(buffer, &view, &resource);
    // The null texture view also stands in for a missing buffer, as both kinds share the shader
    // resource slots.
    slot.handle = found ? view : GetD3D12NullDescriptors().texture;
    slot.resource = found ? resource : nullptr;
    m_BufferIDs[type][slotIndex] = buffer;
    m_TextureIDs[type][slotIndex] = -1;
}

// Common end of the texture and buffer setters. The caller passes 0 for the kind it does not bind,
// so an index is never recorded as both.
void D3D12BindingState::SetRandomWriteSlot(int index, int texture, int buffer, bool found,
                                           D3D12_CPU_DESCRIPTOR_HANDLE view, ID3D12Resource* resource)
{
    m_RandomWriteTextureIDs[index] = texture;
    m_RandomWriteBufferIDs[index] = buffer;
    // Set even when the lookup failed; ClearRandomWriteTargets and Reset take it back,
    // UnbindTexture does not.
    m_HasRandomWrites = true;
    m_Tables.randomWrites[index].handle = found ? view : GetD3D12NullDescriptors().unorderedAccess;
    m_Tables.randomWrites[index].resource = found ? resource : nullptr;
}

void D3D12BindingState::SetRandomWriteTexture(int index, TextureID texture)
{
    if (index < 0 || index >= kRandomWriteTargets)
        return;
    D3D12_CPU_DESCRIPTOR_HANDLE view;
    ID3D12Resource* resource = nullptr;
    const bool found =
        m_Resources != nullptr && m_Resources->FindRandomWriteTexture(texture, &view, &resource);
    SetRandomWriteSlot(index, texture, 0, found, view, resource);
}

void D3D12BindingState::SetRandomWriteBuffer(int index, int buffer)
{
    if (index < 0 || index >= kRandomWriteTargets)
        return;
    D3D12_CPU_DESCRIPTOR_HANDLE view;
    ID3D12Resource* resource = nullptr;
    const bool found = m_Resources != nullptr && m_Resources->FindRandomWriteBuffer(buffer, &view, &resource);
    SetRandomWriteSlot(index, 0, buffer, found, view, resource);
}

// Covers 16 table entries although the setters fill only the first eight, so the upper ones hold
// null views as well.
void D3D12BindingState::ResetRandomWriteSlots()
{
    for (int i = 0; i < kResetRandomWriteSlots; ++i)
    {
        m_Tables.randomWrites[i].handle = GetD3D12NullDescriptors().unorderedAccess;
        m_Tables.randomWrites[i].resource = nullptr;
    }
}

void D3D12BindingState::ClearRandomWriteTargets()
{
    std::memset(m_RandomWriteTextureIDs, 0, sizeof(m_RandomWriteTextureIDs));
    std::memset(m_RandomWriteBufferIDs, 0, sizeof(m_RandomWriteBufferIDs));
    m_HasRandomWrites = false;
    ResetRandomWriteSlots();
}

// Flips a rectangle vertically when the first colour target is the back buffer. With a height of
// 720, y 100 and height 200 give y = 720 - 300 = 420. Other targets keep the rectangle unchanged.
D3D12Rect D3D12BindingState::ToTargetRect(const D3D12Rect& rect) const
{
    const RenderSurfaceD3D12* first = m_Draw.targets.colorCount > 0 ? m_Draw.targets.color[0] : nullptr;
    if (first == nullptr || !first->backBuffer)
        return rect;
    D3D12Rect flipped = rect;
    flipped.y = first->height - (rect.y + rect.height);
    return flipped;
}

void D3D12BindingState::SetViewport(const D3D12Rect& rect)
{
    // The unflipped rectangle is kept so that GetRequestedViewport returns the caller's own
    // values.
    m_RequestedViewport = rect;
    m_Draw.viewport = ToTargetRect(rect);
    // While no scissor is enabled the scissor follows the viewport. An enabled one is left alone.
    if ((m_Draw.flags & kD3D12DrawFlagScissor) == 0)
        m_Draw.scissor = m_Draw.viewport;
}

void D3D12BindingState::SetScissorRect(const D3D12Rect& rect)
{
    m_RequestedScissor = rect;
    m_Draw.flags |= kD3D12DrawFlagScissor;
    m_Draw.scissor = ToTargetRect(rect);
}

void D3D12BindingState::DisableScissor()
{
    m_Draw.flags &= ~kD3D12DrawFlagScissor;
    m_Draw.scissor = m_Draw.viewport;
}

void D3D12BindingState::SetSRGBWrite(bool on)
{
    if (on)
        m_Draw.flags |= kD3D12DrawFlagSRGBWrite;
    else
        m_Draw.flags &= ~kD3D12DrawFlagSRGBWrite;
}

// Stores the targets, then takes their textures out of all slots, because a resource cannot be
// read by a shader while it is written as a target. A textureID of 0 is skipped as having no
// engine texture.
void D3D12BindingState::SetRenderTargets(const D3D12RenderTargetSet& targets)
{
    m_Draw.targets = targets;
    const int count = std::clamp(targets.colorCount, 0, 8);
    for (int i = 0; i < count; ++i)
        if (targets.color[i] != nullptr && targets.color[i]->textureID != 0)
            UnbindTexture(targets.color[i]->textureID);
    if (targets.depth != nullptr && targets.depth->textureID != 0)
        UnbindTexture(targets.depth->textureID);
}

// Replaces every view of the texture in the tables with a null one. Texture and sampler slots are
// tested separately, because SetTexture may have put them under different numbers.
void D3D12BindingState::UnbindTexture(TextureID texture)
{
    const D3D12NullDescriptors& nulls = GetD3D12NullDescriptors();
    for (int type = kShaderVertex; type <= kShaderDomain; ++type)
    {
        D3D12StageBindings& stage = m_Tables.stages[type - 1];
        for (int slot = 0; slot < kSlots; ++slot)
        {
            if (m_TextureIDs[type][slot] == texture)
            {
                stage.shaderResources[slot].handle = nulls.texture;
                stage.shaderResources[slot].resource = nullptr;
                m_TextureIDs[type][slot] = -1;
            }
            if (m_SamplerTextureIDs[type][slot] == texture)
            {
                stage.samplers[slot] = SamplerCache::GetDefaultDescriptor();
                m_SamplerTextureIDs[type][slot] = -1;
            }
        }
    }
    for (int i = 0; i < kRandomWriteTargets; ++i)
        if (texture != 0 && m_RandomWriteTextureIDs[i] == texture)
        {
            m_RandomWriteTextureIDs[i] = 0;
            m_Tables.randomWrites[i].handle = nulls.unorderedAccess;
            m_Tables.randomWrites[i].resource = nullptr;
        }
}

bool D3D12BindingState::CheckRenderTargetHazard(const RenderSurfaceD3D12* surface, bool quiet) const
{
    // Unused target entries may be null, and a null surface would compare equal to them.
    if (surface == nullptr)
        return false;
    bool bound = m_Draw.targets.depth == surface;
    for (int i = 0; i < 8; ++i)
        bound = bound || m_Draw.targets.color[i] == surface;
    // Without a debugger attached nothing else happens; this platform does not stop one.
    return bound && !quiet;
}

// Returns to the unbound state. Programs are dropped for all types including 0, while the slot
// tables start at the vertex stage. The draw state is reset last, with the targets kept if the
// caller asks for it.
void D3D12BindingState::Reset(bool keepRenderTargets)
{
    for (int type = 0; type < kShaderTypeCount; ++type)
    {
        m_Programs[type] = nullptr;
        m_Parameters[type] = nullptr;
    }
    for (int type = kShaderVertex; type <= kShaderDomain; ++type)
        ClearStage(type);
    m_RequestedViewport = D3D12Rect();
    m_RequestedScissor = D3D12Rect();
    std::memset(m_RandomWriteTextureIDs, 0, sizeof(m_RandomWriteTextureIDs));
    std::memset(m_RandomWriteBufferIDs, 0, sizeof(m_RandomWriteBufferIDs));
    m_HasRandomWrites = false;
    ResetRandomWriteSlots();
    ResetDrawState(m_Draw, keepRenderTargets);
}
