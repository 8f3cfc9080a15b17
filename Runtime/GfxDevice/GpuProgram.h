#pragma once
// Device programs and their parameter descriptions. GpuProgram is the base of every
// device's program class; GpuProgramParameters describes the values, textures and buffers
// a program reads and packs them into the value buffer that binding a program consumes.

#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class ChannelAssigns;
class GfxDevice;
class GpuProgramParameters;

// A sorted set of name ids that a shader collects over its programs, with the bytes their
// values take (16 per value, 68 per matrix, 12 per texture, 4 per buffer), counted once
// per name.
struct SortedIntVector
{
    std::vector<int32_t> ids;
    int32_t byteCount = 0;
    // True when the id was not in the set before.
    bool Insert(int32_t id);
};

// Where recorded display lists patch values at replay: five lists (float, vector, matrix,
// texture, buffer) of five-word entries. Value entries: source index (-1: found nowhere),
// name id, byte offset from the buffer start (a matrix: of its 64 data bytes), 0, 0.
// Texture entries: source index, name id (a built-in texture: slot | 0xC0000000), byte
// offset of the binding, bind index, sampler index.
struct GpuProgramParamPatches
{
    struct Entry
    {
        int32_t source;
        int32_t nameId;
        int32_t offset;
        int32_t extra0;
        int32_t extra1;
    };
    enum Kind
    {
        kFloat = 0,
        kVector,
        kMatrix,
        kTexture,
        kBuffer,
        kKindCount
    };
    // Empties the five lists; their storage stays.
    void Clear()
    {
        for (std::vector<Entry>& list : lists)
            list.clear();
    }
    std::vector<Entry> lists[kKindCount];
};

class GpuProgram
{
public:
    virtual ~GpuProgram() = default;
    // Binds the program with its packed values; returns the position after its values.
    virtual const uint8_t* ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values) = 0;
    bool IsSupported() const { return !m_Failed; }
    int GetType() const { return m_Type; }
    // Set when the program's parameters declare more textures than the device has units.
    bool IsOverTextureLimit() const { return m_OverTextureLimit != 0; }
    void SetOverTextureLimit() { m_OverTextureLimit = 1; }

protected:
    int32_t m_Type = -1;  // the device class sets it (ShaderType numbers, 6 combined GLSL)
    uint8_t m_Failed = 0; // set when the device failed to compile the text
    uint8_t m_Status = 0;
    uint8_t m_OverTextureLimit = 0;
    void* m_Reserved = nullptr;
};

class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        int32_t nameId = -1;
        int32_t index = 0;
        int32_t arraySize = 1;
        int32_t type = 0;
        uint8_t rows = 1;
        uint8_t columns = 1;
        uint8_t isMatrix = 0;
    };
    struct TextureParameter
    {
        int32_t nameId = -1;
        int32_t bindIndex = 0;
        int32_t samplerIndex = 0;
        TextureDimension dim = kTexDim2D;
    };
    struct BufferParameter
    {
        int32_t nameId = -1;
        int32_t bindIndex = 0;
        int32_t extra0 = -1;
        int32_t extra1 = -1;
    };
    struct ConstantBuffer
    {
        int32_t nameId = -1;
        std::vector<ValueParameter> valueParams;
        int32_t size = 0; // bytes, a multiple of 16
        int32_t bindIndex = -1;
    };
    // One entry of the name index: the list (-1 global, else the constant buffer) and the
    // position in it.
    struct NameIndexEntry
    {
        int32_t nameId;
        int16_t constantBufferIndex;
        uint16_t position;
    };
    enum Status
    {
        kStatusNew = 0,
        kStatusChanged = 1,
        kStatusReady = 2
    };

    // Each add grows the packed size: 16 per value, 68 per matrix, 12 per texture, 4 per
    // buffer parameter, and marks the set changed. A constant-buffer index of -1 adds to
    // the global list. With `usedNames`, a name that is not a built-in is recorded there.
    ValueParameter& AddValueParam(int index, int type, int columns, int nameId, int constantBufferIndex = -1,
                                  SortedIntVector* usedNames = nullptr);
    // `name` is the uniform's text: one of the six per-object matrices only fills the
    // instance-matrix bindings and adds nothing else (returns null then).
    ValueParameter* AddMatrixParam(int index, int type, int nameId, int rows, int columns,
                                   int constantBufferIndex = -1, SortedIntVector* usedNames = nullptr,
                                   const char* name = nullptr);
    void AddTextureParam(int index, int samplerIndex, int nameId, TextureDimension dimension,
                         SortedIntVector* usedNames = nullptr);
    // On the OpenGL core/ES renderers the buffer list is indexed by bind index (gaps hold
    // filler records -1, 0, -1, -1); elsewhere the record is appended.
    void AddBufferParam(int index, int nameId, SortedIntVector* usedNames = nullptr, int extra0 = -1,
                        int extra1 = -1);
    // Appended by the shader loader; the size is rounded up to a multiple of 16.
    void AddConstantBuffer(int nameId, int size, int bindIndex);
    // When changed: sorts the global list and each constant buffer's list by name id (the
    // packed order) and rebuilds the name index. Ready afterwards in every case.
    void MakeReady();
    GpuProgramParameters& EnsureReady()
    {
        if (m_Status == kStatusChanged)
            MakeReady();
        return *this;
    }
    bool IsReady() const { return m_Status == kStatusReady; }
    Status GetStatus() const { return m_Status; }
    int GetValuesSize() const { return m_ValuesSize; }
    const std::vector<ValueParameter>& GetValueParams() const { return m_ValueParams; }
    const std::vector<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const std::vector<BufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const std::vector<ConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const BuiltinInstanceMatrixBindings& GetInstanceMatrixBindings() const { return m_InstanceMatrices; }

    // The value parameter of the name (via the name index), with its list stored in
    // *constantBufferIndex when given (-1 global); null when absent or not ready.
    const ValueParameter* FindParam(int nameId, int* constantBufferIndex) const;
    const TextureParameter* FindTextureParam(int nameId, TextureDimension dimension) const;

    // Writes the packed values into `buffer` (GetValuesSize bytes) and returns the end of
    // the written data: each value (16 bytes; a matrix the word 16 and its 64 bytes), then
    // a 12-byte binding per texture, then a buffer id per buffer. Built-in vectors and
    // matrices come from the device's built-in values; other names have no source here
    // (the material property sheets are not built) and are written as zero.
    // Global values first, then each constant buffer's values. With `patches`, every value
    // read from the built-ins or found nowhere gets a patch entry whose offset is counted
    // from `bufferStart` (null: from `buffer`); `missing` is set when a texture was found
    // nowhere.
    uint8_t* PrepareValues(const BuiltinShaderParamValues& builtins, uint8_t* buffer,
                           const uint8_t* bufferStart = nullptr, GpuProgramParamPatches* patches = nullptr,
                           bool* missing = nullptr);

private:
    std::vector<ValueParameter> m_ValueParams;
    std::vector<NameIndexEntry> m_NameIndex;
    std::vector<TextureParameter> m_TextureParams;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    std::vector<BufferParameter> m_BufferParams;
    BuiltinInstanceMatrixBindings m_InstanceMatrices;
    int m_ValuesSize = 0;
    Status m_Status = kStatusNew;
};

// What program creation fills: the parameters and the channel bindings, made on request
// and deleted with the output.
struct CreateGpuProgramOutput
{
    CreateGpuProgramOutput() = default;
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;
    ~CreateGpuProgramOutput();
    GpuProgramParameters& CreateParams();
    ChannelAssigns& CreateChannelAssigns();
    GpuProgramParameters* params = nullptr;
    ChannelAssigns* channelAssigns = nullptr;
};

// Binds the program's textures from the packed values (12 bytes each) through the device's
// SetTextures; returns the position after them (unchanged without texture parameters).
const uint8_t* ApplyGpuProgramTextures(const uint8_t* values, GfxDevice& device, ShaderType stage,
                                       const GpuProgramParameters& params);

// Which device program class a text asks for, decided from its prefix.
enum GpuProgramSourceKind
{
    kGpuSourceNone = 0,   // not for this device: no program, nothing reported
    kGpuSourceLegacyGLSL, // legacy OpenGL, from the body
    kGpuSourceGLCore,     // OpenGL core/ES, from the body
    kGpuSourceD3D9,       // Direct3D 9, from the whole text
    kGpuSourceD3D11,      // Direct3D 11, from the whole text
    kGpuSourceD3D12,      // Direct3D 12, from the whole text
    kGpuSourceError,      // "!!error": reported on the console
    kGpuSourceEmpty,      // an empty text: reported as an error
    kGpuSourceUnknown     // an unknown prefix: reported as an error
};
struct GpuProgramSourceChoice
{
    GpuProgramSourceKind kind = kGpuSourceNone;
    int programType = -1;  // ShaderType stage number of the program to create
    size_t bodyOffset = 0; // where the text handed to the program starts
};
// The device state the decisions read: renderer, OpenGL level, Direct3D 11 feature level
// index and the three ES acceptance flags.
struct GpuProgramTarget
{
    int renderer = kGfxRendererNull;
    int glLevel = 0;
    int d3d11FeatureLevel = 0;
    bool acceptsES2 = false;
    bool acceptsES3 = false;
    bool acceptsES31 = false;
};
// The running device's (GetGfxDevice and the capability record).
GpuProgramTarget GetCurrentGpuProgramTarget();

// True when the text is not meant for the device; the shader loader drops such programs.
bool ShouldSkipGpuProgramSource(const char* source, const GpuProgramTarget& target);
bool ShouldSkipGpuProgramSource(const char* source);
GpuProgramSourceChoice ChooseGpuProgramSource(const std::string& source, const GpuProgramTarget& target);

// Makes a device program of the chosen kind from `text`; supplied by the device class.
using GpuProgramFactory = std::function<GpuProgram*(GpuProgramSourceKind kind, int programType,
                                                    const std::string& text, CreateGpuProgramOutput& output)>;
// The base body of CreateGpuProgram: dispatches on the prefix, hands the factory the text
// the program class takes, and reports "!!error", empty and unknown texts.
GpuProgram* CreateGpuProgramFromSource(const std::string& source, CreateGpuProgramOutput& output,
                                       const GpuProgramTarget& target, const GpuProgramFactory& factory);

// The texts of every "#ifdef <symbol>" block (up to its matching "#endif"), appended; with
// `rest`, everything outside the blocks. A block without "#endif" ends the scan and goes
// to `rest`.
std::string ExtractIfdefBlocks(const char* symbol, const std::string& source, std::string* rest);

// True when arraySize > 1 or the name (at least 4 characters) ends with "[0]"; the latter
// is stored in *endsWithIndexZero when given.
bool IsArrayUniformName(const char* name, int length, int arraySize, bool* endsWithIndexZero);

struct VertexChannelsLayout;

// The vertex declarations a back end made, by the 32 bytes of their channel layout (8
// channels x stream, offset, format, dimension), compared byte-wise. The back end supplies
// creation and destruction; it calls Clear from its destructor.
class VertexDeclarationCache
{
public:
    enum
    {
        kLayoutBytes = 32
    };
    virtual ~VertexDeclarationCache() = default;
    // The cached declaration of the layout, or a new one created, cached and returned.
    VertexDeclaration* GetVertexDecl(const VertexChannelsLayout& layout);
    // Destroys every declaration and empties the cache.
    void Clear();
    size_t GetCount() const { return m_Declarations.size(); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    std::map<std::array<uint8_t, kLayoutBytes>, VertexDeclaration*> m_Declarations;
};
