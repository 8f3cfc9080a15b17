// The legacy OpenGL device's render states: the state objects, culling and winding,
// wireframe, sRGB writes and the fixed-function matrices, each issuing GL only when the
// device's cache holds another value.

#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"

namespace
{
// Turns blend, depth, stencil and raster descriptions into state objects and applies them, along
// with the matrices, to the GL context. Creation looks a state up by its description, so equal
// descriptions share one object and the blend, depth and stencil setters can return early on a
// matching pointer. The device fields holding the last values sent must agree with GL, or a needed
// call is skipped. Culling also depends on a forced mode, whose change reapplies the current
// raster state. The view matrix is stored with the shader parameters and reused for each world
// matrix.
const GLenum kGLLegacyBlendFactors[] = {
    GL_ZERO,
    GL_ONE,
    GL_DST_COLOR,
    GL_SRC_COLOR,
    GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_COLOR,
    GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
    GL_SRC_ALPHA_SATURATE,
    GL_ONE_MINUS_SRC_ALPHA,
};
const GLenum kGLLegacyBlendOperations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                           GL_MAX};
// Entries 0 and 1 both give GL_NEVER, but SetDepthState takes 0 as no depth test and does not pass
// it to GL.
const GLenum kGLLegacyCompareFunctions[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                            GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kGLLegacyStencilOperations[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                             GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

// The map owns the object through a unique_ptr, so its address holds while the map grows and the
// device can keep a bare pointer to it as the current state. The raw pointer must be taken before
// the move, which leaves the local empty.
template <typename Object, typename Description, typename Map>
Object* FindOrAddStateObject(Map& map, const Description& description)
{
    auto found = map.find(description);
    if (found != map.end())
        return found->second.get();
    auto object = std::make_unique<Object>();
    object->sourceState = description;
    Object* result = object.get();
    map.emplace(description, std::move(object));
    return result;
}

// The process-wide model-view read-back of GetWorldViewMatrix.
Matrix4x4f gGLLegacyWorldViewMatrix;
} // namespace

// Values outside the tables translate to the first entry's neighbour the engine means:
// factors to GL_ZERO, operations to GL_FUNC_ADD (5 to 35 are logic operations, which the
// fixed-function blender does not have), functions to GL_NEVER, stencil operations to GL_KEEP.
GLenum TranslateGLBlendFactor(int factor)
{
    return factor >= 0 && factor < int(std::size(kGLLegacyBlendFactors)) ? kGLLegacyBlendFactors[factor]
                                                                         : GL_ZERO;
}
GLenum TranslateGLBlendOperation(int operation)
{
    return operation >= 0 && operation < int(std::size(kGLLegacyBlendOperations))
               ? kGLLegacyBlendOperations[operation]
               : GL_FUNC_ADD;
}
GLenum TranslateGLCompareFunction(int function)
{
    return function >= 0 && function < int(std::size(kGLLegacyCompareFunctions))
               ? kGLLegacyCompareFunctions[function]
               : GL_NEVER;
}
GLenum TranslateGLStencilOperation(int operation)
{
    return operation >= 0 && operation < int(std::size(kGLLegacyStencilOperations))
               ? kGLLegacyStencilOperations[operation]
               : GL_KEEP;
}

DeviceBlendState* GfxDeviceGL::CreateBlendState(const GfxBlendState& state)
{
    return FindOrAddStateObject<DeviceBlendState>(m_BlendStates, state);
}

DeviceDepthState* GfxDeviceGL::CreateDepthState(const GfxDepthState& state)
{
    GLDeviceDepthState* object = FindOrAddStateObject<GLDeviceDepthState>(m_DepthStates, state);
    object->function = TranslateGLCompareFunction(state.depthFunc);
    return object;
}

DeviceStencilState* GfxDeviceGL::CreateStencilState(const GfxStencilState& state)
{
    GLDeviceStencilState* object = FindOrAddStateObject<GLDeviceStencilState>(m_StencilStates, state);
    // Index 0 holds the comparison and 1 to 3 the operations for stencil fail, depth fail and
    // pass, the order in which SetStencilState hands them to GL.
    object->front[0] = TranslateGLCompareFunction(state.stencilFuncFront);
    object->front[1] = TranslateGLStencilOperation(state.stencilFailOpFront);
    object->front[2] = TranslateGLStencilOperation(state.stencilZFailOpFront);
    object->front[3] = TranslateGLStencilOperation(state.stencilPassOpFront);
    object->back[0] = TranslateGLCompareFunction(state.stencilFuncBack);
    object->back[1] = TranslateGLStencilOperation(state.stencilFailOpBack);
    object->back[2] = TranslateGLStencilOperation(state.stencilZFailOpBack);
    object->back[3] = TranslateGLStencilOperation(state.stencilPassOpBack);
    return object;
}

DeviceRasterState* GfxDeviceGL::CreateRasterState(const GfxRasterState& state)
{
    return FindOrAddStateObject<DeviceRasterState>(m_RasterStates, state);
}

void GfxDeviceGL::SetBlendState(const DeviceBlendState* state)
{
    if (state == m_CurrentBlend)
        return;
    m_CurrentBlend = state;
    // Null sends nothing to GL but clears the current pointer, so the next real state is compared
    // in full again.
    if (state == nullptr)
        return;
    const GfxBlendState& blend = state->sourceState;
    const int mask = ColorWritesSuppressed() ? 0 : int(blend.renderTargetWriteMask & 15);
    if (mask != m_ColorMask)
    {
        // The bits run from red at 8 down to alpha at 1: a mask of 14 writes colour but not alpha.
        m_GL.ColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
        m_ColorMask = mask;
    }
    const int factors[4] = {
        int(TranslateGLBlendFactor(blend.srcBlend)), int(TranslateGLBlendFactor(blend.dstBlend)),
        int(TranslateGLBlendFactor(blend.srcBlendAlpha)), int(TranslateGLBlendFactor(blend.dstBlendAlpha))};
    const int equations[2] = {int(TranslateGLBlendOperation(blend.blendOp)),
                              int(TranslateGLBlendOperation(blend.blendOpAlpha))};
    // Source times one plus destination times zero is the source itself, so blending is switched
    // off. The cached factors and equations stay, because GL still holds them.
    if (factors[0] == GL_ONE && factors[1] == GL_ZERO && factors[2] == GL_ONE && factors[3] == GL_ZERO)
    {
        if (m_BlendingEnabled != 0)
        {
            m_GL.Disable(GL_BLEND);
            m_BlendingEnabled = 0;
        }
        return;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!std::equal(std::begin(factors), std::end(factors), std::begin(m_BlendFactors)))
    {
        if (caps.hasSeparateAlphaBlend)
            m_GL.BlendFuncSeparate(factors[0], factors[1], factors[2], factors[3]);
        else
            m_GL.BlendFunc(factors[0], factors[1]);
        std::copy(std::begin(factors), std::end(factors), std::begin(m_BlendFactors));
    }
    if (equations[0] != m_BlendEquations[0] || equations[1] != m_BlendEquations[1])
    {
        // If the driver lacks either equation, neither is sent and the cache keeps its old values,
        // which still match GL.
        bool usable = true;
        for (int equation : equations)
        {
            if ((equation == GL_FUNC_SUBTRACT || equation == GL_FUNC_REVERSE_SUBTRACT) &&
                !caps.hasBlendSubtract)
                usable = false;
            if ((equation == GL_MIN || equation == GL_MAX) && !caps.hasBlendMinMax)
                usable = false;
        }
        if (usable)
        {
            if (caps.hasSeparateAlphaBlend)
                m_GL.BlendEquationSeparate(equations[0], equations[1]);
            else
                m_GL.BlendEquation(equations[0]);
            m_BlendEquations[0] = equations[0];
            m_BlendEquations[1] = equations[1];
        }
    }
    if (m_BlendingEnabled != 1)
    {
        m_GL.Enable(GL_BLEND);
        m_BlendingEnabled = 1;
    }
}

void GfxDeviceGL::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_CurrentDepth)
        return;
    m_CurrentDepth = state;
    if (state == nullptr)
        return;
    const GLDeviceDepthState& depth = static_cast<const GLDeviceDepthState&>(*state);
    // The cache holds the engine's number rather than the GL one because 0 has its own meaning
    // here: it turns the test off. GL writes no depth while the test is off, whatever DepthMask
    // says.
    const int function = depth.sourceState.depthFunc;
    if (function != m_DepthFunction)
    {
        if (function != 0)
        {
            m_GL.DepthFunc(depth.function);
            m_GL.Enable(GL_DEPTH_TEST);
        }
        else
            m_GL.Disable(GL_DEPTH_TEST);
        m_DepthFunction = function;
    }
    const int write = depth.sourceState.depthWrite != 0 ? 1 : 0;
    if (write != m_DepthWrite)
    {
        m_GL.DepthMask(write != 0 ? GL_TRUE : GL_FALSE);
        m_DepthWrite = write;
    }
}

void GfxDeviceGL::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // One state object can be used with different reference values, so both must match before the
    // calls are skipped.
    if (state == m_CurrentStencil && stencilRef == m_StencilRef)
        return;
    m_CurrentStencil = state;
    if (state == nullptr)
        return;
    m_StencilRef = stencilRef;
    const GLDeviceStencilState& stencil = static_cast<const GLDeviceStencilState&>(*state);
    const GfxStencilState& source = stencil.sourceState;
    if (source.stencilEnable != 0)
        m_GL.Enable(GL_STENCIL_TEST);
    else
        m_GL.Disable(GL_STENCIL_TEST);
    // The faces have their own functions and operations but share the reference and read mask.
    // StencilMask sets the write mask for both at once.
    m_GL.StencilFuncSeparate(GL_FRONT, stencil.front[0], stencilRef, source.readMask);
    m_GL.StencilOpSeparate(GL_FRONT, stencil.front[1], stencil.front[2], stencil.front[3]);
    m_GL.StencilFuncSeparate(GL_BACK, stencil.back[0], stencilRef, source.readMask);
    m_GL.StencilOpSeparate(GL_BACK, stencil.back[1], stencil.back[2], stencil.back[3]);
    m_GL.StencilMask(source.writeMask);
}

void GfxDeviceGL::SetRasterState(const DeviceRasterState* state)
{
    // The same pointer is not a reason to return early, because the result also depends on the
    // forced cull mode and the global biases. SetForceCullMode relies on this when it passes the
    // current state in again.
    m_CurrentRaster = state;
    if (state == nullptr)
        return;
    const GfxRasterState& raster = state->sourceState;
    // -1 means no override. With a forced mode of 0, a state that asks for 2 is drawn without
    // culling.
    const int cull = m_ForcedCullMode != -1 ? m_ForcedCullMode : raster.cullMode;
    if (cull != m_CullMode)
    {
        if (cull == 0)
            m_GL.Disable(GL_CULL_FACE);
        else
        {
            m_GL.CullFace(cull == 1 ? GL_FRONT : GL_BACK);
            m_GL.Enable(GL_CULL_FACE);
        }
        m_CullMode = cull;
    }
    // Global and per-state biases add up: a global slope bias of 1 and a state's 0.5 give a factor
    // of 1.5.
    const float factor = m_GlobalSlopeDepthBias + raster.slopeScaledDepthBias;
    const float units = float(raster.depthBias) + m_GlobalDepthBias;
    if (factor != m_PolygonOffset[0] || units != m_PolygonOffset[1])
    {
        m_GL.PolygonOffset(factor, units);
        if (factor != 0.0f || units != 0.0f)
            m_GL.Enable(GL_POLYGON_OFFSET_FILL);
        else
            m_GL.Disable(GL_POLYGON_OFFSET_FILL);
        m_PolygonOffset[0] = factor;
        m_PolygonOffset[1] = units;
    }
}

void GfxDeviceGL::SetForceCullMode(int cullMode)
{
    if (cullMode == m_ForcedCullMode)
        return;
    m_ForcedCullMode = cullMode;
    SetRasterState(m_CurrentRaster);
}

void GfxDeviceGL::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = enable;
    ApplyFrontFace();
    if ((m_CullMode == 1 || m_CullMode == 2) && m_CurrentRaster != nullptr)
    {
        // The local is needed because the null call clears m_CurrentRaster. That call sends
        // nothing to GL; the second one compares cull mode and offsets with the cache.
        const DeviceRasterState* raster = m_CurrentRaster;
        SetRasterState(nullptr);
        SetRasterState(raster);
    }
}

void GfxDeviceGL::SetOddNegativeScale(bool negative)
{
    if (negative == m_OddNegativeScale)
        return;
    m_OddNegativeScale = negative;
    ApplyFrontFace();
    if ((m_CullMode == 1 || m_CullMode == 2) && m_CurrentRaster != nullptr)
    {
        const DeviceRasterState* raster = m_CurrentRaster;
        SetRasterState(nullptr);
        SetRasterState(raster);
    }
}

void GfxDeviceGL::SetSRGBWrite(bool enable)
{
    // The request is stored even without the capability, while GetSRGBWrite reports it only when
    // the capability exists.
    m_SRGBWrite = enable;
    if (!GetGraphicsCapsGL().hasSRGBReadWrite)
        return;
    // No capability limits sRGB writes to sRGB colour surfaces on this device, so the
    // request is applied as it is.
    const int effective = enable ? 1 : 0;
    if (effective != m_SRGBWriteCached)
    {
        if (effective != 0)
            m_GL.Enable(GL_FRAMEBUFFER_SRGB_EXT);
        else
            m_GL.Disable(GL_FRAMEBUFFER_SRGB_EXT);
        m_SRGBWriteCached = effective;
    }
}

bool GfxDeviceGL::GetSRGBWrite()
{
    return GetGraphicsCapsGL().hasSRGBReadWrite && m_SRGBWrite;
}

void GfxDeviceGL::SetWireframe(bool wire)
{
    if (wire)
    {
        // Fill and line offsets have separate switches but share one factor and units, so the bias
        // set by SetRasterState now applies to wireframe lines too.
        m_GL.Enable(GL_POLYGON_OFFSET_LINE);
        m_GL.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
    else
    {
        m_GL.Disable(GL_POLYGON_OFFSET_LINE);
        m_GL.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    m_Wireframe = wire;
}

void GfxDeviceGL::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    // Loading the view and then multiplying gives view times world, so a point passes through the
    // world matrix first. The matrix mode must be GL_MODELVIEW, which SetViewMatrix and
    // SetProjectionMatrix both leave selected.
    m_GL.LoadMatrixf(m_BuiltinParamValues.GetMatrixParam(kShaderMatView).GetPtr());
    m_GL.MultMatrixf(matrix.GetPtr());
}

void GfxDeviceGL::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_GL.MatrixMode(GL_MODELVIEW);
    m_GL.LoadMatrixf(matrix.GetPtr());
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    // The product uses the projection stored at this moment. SetProjectionMatrix does not refresh
    // it, so a new projection enters the combined matrix with the next view matrix.
    MultiplyMatrices4x4(&m_BuiltinParamValues.GetMatrixParam(kShaderMatProj), &matrix,
                        &m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj));
    m_WorldMatrix.SetIdentity();
}

void GfxDeviceGL::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, matrix);
    m_GL.MatrixMode(GL_PROJECTION);
    m_GL.LoadMatrixf(matrix.GetPtr());
    m_GL.MatrixMode(GL_MODELVIEW);
}

const Matrix4x4f& GfxDeviceGL::GetWorldViewMatrix() const
{
    // The matrix is read from GL, not multiplied from the stored ones. The next call overwrites
    // the shared result, so a caller that needs the value longer must copy it.
    m_GL.GetFloatv(GL_MODELVIEW_MATRIX, gGLLegacyWorldViewMatrix.GetPtr());
    return gGLLegacyWorldViewMatrix;
}

const Matrix4x4f& GfxDeviceGL::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDeviceGL::GetProjectionMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}
