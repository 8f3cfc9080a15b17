// The internal blit of the Direct3D 11 device: a textured quad over the current viewport
// with its own two programs, for grabs between formats of different pixel sizes.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/VertexChannelsLayout.h"

#include <cstring>
#include <vector>

using namespace d3d;

namespace
{
// The vertex program passes POSITION and TEXCOORD on; the pixel program samples texture 0 at
// TEXCOORD (shader model 4.0 with the level-9 form; nothing runs them here).
dynamic_array<std::uint8_t> BlitProgram(bool vertex)
{
    // Signatures come first because the device matches shaders and input layouts by these names.
    // The vertex inputs must agree with the two channels that InternalBlit binds, position and
    // first texture coordinate.
    const std::vector<std::uint8_t> input =
        vertex ? BuildDXBCSignatureChunk("ISGN", {"POSITION", "TEXCOORD"})
               : BuildDXBCSignatureChunk("ISGN", {"TEXCOORD", "SV_POSITION"});
    // The vertex outputs repeat the pixel inputs in the same order, TEXCOORD then SV_POSITION.
    // Direct3D links the two stages through matching signatures, so a change to one list needs the
    // same change in the other.
    const std::vector<std::uint8_t> output =
        vertex ? BuildDXBCSignatureChunk("OSGN", {"TEXCOORD", "SV_POSITION"})
               : BuildDXBCSignatureChunk("OSGN", {"SV_Target"});
    const std::uint8_t code[] = {
        'S', 'H', 'D', 'R', 4, 0, 0, 0, 0x40, 0, static_cast<std::uint8_t>(vertex ? 1 : 0), 0};
    // The chunk pointers refer to the local vectors and array above, so the container has to be
    // built before this function returns.
    const std::uint8_t* chunks[] = {input.data(), output.data(), code};
    dynamic_array<std::uint8_t> container;
    BuildDXBCContainer(chunks, 3, container);
    return container;
}
} // namespace

// Draws through native context calls and the immediate-mode path together, then leaves the
// device's records in a state that makes later draws bind their own programs and textures again.
// (ua, va) belongs to the lower-left corner and (ub, vb) to the upper-right. The caller sets the
// target and viewport beforehand and keeps its reference to `view`.
void GfxDeviceD3D11::InternalBlit(float ua, float va, float ub, float vb, ID3D11ShaderResourceView* view)
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (device == nullptr || context == nullptr)
        return;
    GfxBlendState blend; // all channels, one and zero, add
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 8;
    GfxRasterState raster;
    raster.cullMode = 0;
    SetBlendState(CreateBlendState(blend));
    SetDepthState(CreateDepthState(depth));
    SetRasterState(CreateRasterState(raster));
    // Both shaders are made on first use and kept in members. A failure resets the pointer to
    // null, so the next blit tries again and logs again.
    if (m_BlitVertexShader == nullptr)
    {
        const dynamic_array<std::uint8_t> code = BlitProgram(true);
        // The signature is kept with the shader because the input layout further down is made
        // against it.
        m_BlitSignature = GetInputSignature(code.data(), code.size());
        const HRESULT result =
            device->CreateVertexShader(code.data(), code.size(), nullptr, &m_BlitVertexShader);
        if (FAILED(result))
        {
            m_BlitVertexShader = nullptr;
            ErrorString(Format("d3d11: failed to create internal blit vertex shader, HR=%x",
                               static_cast<unsigned>(result))
                            .c_str());
            return;
        }
    }
    if (m_BlitPixelShader == nullptr)
    {
        const dynamic_array<std::uint8_t> code = BlitProgram(false);
        const HRESULT result =
            device->CreatePixelShader(code.data(), code.size(), nullptr, &m_BlitPixelShader);
        if (FAILED(result))
        {
            m_BlitPixelShader = nullptr;
            ErrorString(Format("d3d11: failed to create internal blit pixel shader, HR=%x",
                               static_cast<unsigned>(result))
                            .c_str());
            return;
        }
    }
    // The blit sets native shaders directly, past the program records. Clearing the records for
    // all stages stops a later draw from taking the earlier programs for still current; the two
    // applied slots are then filled with the blit's shaders.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        m_Programs[stage] = nullptr;
        m_ProgramParams[stage] = nullptr;
        m_AppliedShaders[stage] = nullptr;
    }
    context->VSSetShader(m_BlitVertexShader, nullptr, 0);
    context->PSSetShader(m_BlitPixelShader, nullptr, 0);
    m_AppliedShaders[kShaderVertex] = m_BlitVertexShader;
    m_AppliedShaders[kShaderFragment] = m_BlitPixelShader;
    // Stays set across the whole immediate-mode sequence and is cleared after ImmediateEnd. A new
    // return between the two would leave the flag on.
    m_InBlit = true;
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, -1);
    channels.Bind(kShaderChannelTexCoord0, -1);
    ImmediateBegin(kPrimitiveQuads, &channels);
    // Each row is u, v, x, y in clip space, where y = -1 is the bottom edge. With va = 1 and vb =
    // 0 the texture's first row lands at the top of the viewport; with va = 0 and vb = 1 the
    // picture is flipped vertically.
    const float corners[4][4] = {{ua, va, -1, -1}, {ua, vb, -1, 1}, {ub, vb, 1, 1}, {ub, va, 1, -1}};
    for (const auto& corner : corners)
    {
        // The texture coordinate is set before the position because in immediate mode the position
        // call completes a vertex with the current attributes.
        ImmediateTexCoord(0, corner[0], corner[1], 0.0f);
        ImmediateVertex(corner[2], corner[3], 0.1f);
    }
    // The immediate-mode vertex: position at 0, the first texture coordinate (3 floats) at 40.
    ChannelInfo layout[kShaderChannelCount];
    layout[kShaderChannelVertex].dimension = 3;
    layout[kShaderChannelTexCoord0].offset = 40;
    layout[kShaderChannelTexCoord0].dimension = 3;
    // The channel array is read as a VertexChannelsLayout, so the two types must keep the same
    // memory layout.
    auto* declaration = static_cast<VertexDeclarationD3D11*>(
        m_VertexDeclarations.GetVertexDecl(*reinterpret_cast<const VertexChannelsLayout*>(layout)));
    SetInputLayout(declaration->GetInputLayout(m_BlitSignature, false, 0));
    ID3D11SamplerState* sampler = m_Textures.GetBlitSampler(0);
    context->PSSetShaderResources(0, 1, &view);
    context->PSSetSamplers(0, 1, &sampler);
    // The view and sampler were set behind the texture manager's back, so the records for slot 0
    // are reset to -1 and its state is invalidated. Otherwise a later draw could skip a bind it
    // needs.
    m_BoundTextures[kShaderFragment][0] = -1;
    m_BoundSamplerTextures[kShaderFragment][0] = -1;
    m_Textures.InvalidateState();
    ImmediateEnd();
    m_InBlit = false;
    // Slot 0 is emptied after the draw because Direct3D 11 does not allow a resource to be read by
    // a shader and written as a render target at the same time.
    ID3D11ShaderResourceView* none = nullptr;
    context->PSSetShaderResources(0, 1, &none);
}
