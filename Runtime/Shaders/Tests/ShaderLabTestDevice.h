/*
 * Stands in for the graphics device while it lives: the constructor makes it the current one and
 * the destructor puts the earlier one back, so nested devices must end in reverse order. Requests
 * are appended to public lists that the tests read afterwards. Programs carry their source text,
 * which is how the lists of made, bound and destroyed programs can be compared as strings. Texts
 * that are to fail must be in failingTexts before the program is made. The device owns the state
 * objects it hands out, so recorded state pointers are valid only until it is destroyed.
 */
#pragma once
// A device that records what the shader runtime asks of it: programs it makes (each can
// be told to fail), programs it releases, state objects it creates and state it sets.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <set>
#include <string>
#include <vector>

namespace shaderlabtest
{
// A failure is a flag on an existing program, not a null pointer, so code under test has to look
// at the flag.
class RecordedGpuProgram : public GpuProgram
{
public:
    RecordedGpuProgram(const std::string& text, bool failed) : text(text) { m_Failed = failed ? 1 : 0; }
    // No values are consumed, so the position in the value buffer comes back unchanged.
    const uint8_t* ApplyGpuProgram(const GpuProgramParameters&, const uint8_t* values) override
    {
        return values;
    }
    std::string text;
};

class ShaderLabRecordingDevice : public GfxDevice
{
public:
    explicit ShaderLabRecordingDevice(GfxDeviceRenderer renderer = kGfxRendererD3D11)
    {
        m_Renderer = renderer;
        // SetGfxDevice returns the device it replaces, which is kept for the destructor.
        m_Previous = SetGfxDevice(this);
    }
    ~ShaderLabRecordingDevice() override
    {
        for (DeviceBlendState* state : m_Blend)
            delete state;
        for (DeviceDepthState* state : m_Depth)
            delete state;
        for (DeviceRasterState* state : m_Raster)
            delete state;
        for (DeviceStencilState* state : m_Stencil)
            delete state;
        SetGfxDevice(m_Previous);
    }

    GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output) override
    {
        // Recorded before the checks below, so the list counts attempts, including empty and
        // failing texts.
        createdTexts.push_back(source);
        // An empty text gives no program at all, unlike a failing text, which gives a program
        // marked as failed.
        if (source.empty())
            return nullptr;
        const bool failed = failingTexts.count(source) != 0;
        return new RecordedGpuProgram(source, failed);
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        // The text has to be copied before the delete. The cast holds because the programs given
        // to this device are all RecordedGpuProgram objects.
        if (program)
            destroyedTexts.push_back(static_cast<RecordedGpuProgram*>(program)->text);
        delete program;
    }
    // This only counts. The program object itself is deleted by DestroyGpuProgram.
    void DestroySubProgram(GpuProgram*) override { ++destroyedSubPrograms; }
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        // Every call makes a new object, even for equal state, so tests can tell states apart by
        // pointer.
        m_Blend.push_back(new DeviceBlendState{state});
        return m_Blend.back();
    }
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
    {
        m_Depth.push_back(new DeviceDepthState{state});
        return m_Depth.back();
    }
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        m_Raster.push_back(new DeviceRasterState{state});
        return m_Raster.back();
    }
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        m_Stencil.push_back(new DeviceStencilState{state});
        return m_Stencil.back();
    }
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              const ShaderLab::PropertySheet*) override
    {
        std::vector<std::string> texts;
        // An unbound stage adds an empty string, which keeps the position in the list equal to the
        // stage number.
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            texts.push_back(programs[stage] ? static_cast<RecordedGpuProgram*>(programs[stage])->text : "");
        boundPrograms.push_back(texts);
    }
    void SetBlendState(const DeviceBlendState* state) override { blendStatesSet.push_back(state); }
    // Kept apart from stencilRefs, so a test can tell a change of the reference value alone from a
    // full stencil state change.
    void SetStencilRefOnly(int stencilRef) override { stencilRefsOnly.push_back(stencilRef); }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        // Both lists grow together: entry i of each comes from the same call.
        stencilStatesSet.push_back(state);
        stencilRefs.push_back(stencilRef);
    }

    std::set<std::string> failingTexts;
    std::vector<std::string> createdTexts;
    std::vector<std::string> destroyedTexts;
    int destroyedSubPrograms = 0;
    std::vector<const DeviceStencilState*> stencilStatesSet;
    std::vector<int> stencilRefs;
    std::vector<int> stencilRefsOnly;
    std::vector<const DeviceBlendState*> blendStatesSet;
    std::vector<std::vector<std::string>> boundPrograms; // per bind, the six stages' texts
    const std::vector<DeviceBlendState*>& BlendStates() const { return m_Blend; }
    const std::vector<DeviceStencilState*>& StencilStates() const { return m_Stencil; }
    const std::vector<DeviceRasterState*>& RasterStates() const { return m_Raster; }

private:
    GfxDevice* m_Previous = nullptr;
    std::vector<DeviceBlendState*> m_Blend;
    std::vector<DeviceDepthState*> m_Depth;
    std::vector<DeviceRasterState*> m_Raster;
    std::vector<DeviceStencilState*> m_Stencil;
};
} // namespace shaderlabtest
