#pragma once
// The records procedural materials are generated from: inputs and their values, texture
// output descriptions, image-input records, the shared engine handle, the package's shared
// data and the generation record a material owns and its worker copies.

#include "Platform/SubstanceKit/SubstanceKit.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class Image;

// Material flag bits ("m_Flags").
enum ProceduralMaterialFlags : uint32_t
{
    kProceduralGenerateAtLoadOld = 0x1,
    kProceduralAnimated = 0x4,
    kProceduralSharesTextures = 0x8,
    kProceduralFixedOutputSize = 0x20,
    kProceduralGenerateRequested = 0x40,
    kProceduralKeepLinkedInPackage = 0x80,
    kProceduralBroken = 0x800,
    kProceduralReadable = 0x1000,
    kProceduralCountedInHandle = 0x8000,
    kProceduralOutputsCached = 0x10000,
    kProceduralInputsChanged = 0x20000
};

// Input flag bits ("flags").
enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNoHint = 0x1,
    kSubstanceInputChanged = 0x2,
    kSubstanceInputCached = 0x4,
    kSubstanceInputMustPush = 0x8,
    kSubstanceInputRanged = 0x10
};

enum LoadingBehavior : int
{
    kSubstanceDoNothing = 0,
    kSubstanceGenerate = 1,
    kSubstanceBakeAndKeep = 2,
    kSubstanceBakeAndDiscard = 3,
    kSubstanceCache = 4,
    kSubstanceDoNothingAndCache = 5
};

// Component count of an internal input type: 1-4 for floats (0-3) and integers (4, 8, 9,
// 10), -1 for images (5) and unsupported types.
int InputComponentCount(int internalType);
bool IsIntegerInputType(int internalType);

struct SubstanceEnumItem
{
    int value = 0;
    std::string text;
    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(text, "text");
    }
};

struct SubstanceValue
{
    float scalar[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    PPtr<Texture2D> texture;
    static const char* GetTypeString() { return "SubstanceValue"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar[0], "scalar[0]");
        transfer.Transfer(scalar[1], "scalar[1]");
        transfer.Transfer(scalar[2], "scalar[2]");
        transfer.Transfer(scalar[3], "scalar[3]");
        transfer.Transfer(texture, "texture");
    }
};

struct SubstanceInput
{
    std::string name;
    std::string label;
    std::string group;
    std::string visibleIf;
    int type = 1; // 7 enumeration, 8 texture, anything else numeric
    SubstanceValue value;
    int internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    uint32_t linkedIdentifier = 0; // set by the linker, not serialized
    std::vector<std::string> componentLabels;
    float minimum = -FLT_MAX;
    float maximum = FLT_MAX;
    float step = 0.0f;
    std::vector<SubstanceEnumItem> enumValues;
    uint32_t flags = kSubstanceInputMustPush;
    std::set<uint32_t> alteredTexturesUID;

    bool IsFixedSizeOrSeed() const { return name == "$outputsize" || name == "$randomseed"; }

    static const char* GetTypeString() { return "SubstanceInput"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// What a procedural texture knows of its output, and what the material keeps per output.
struct TextureOutputDescription
{
    enum : uint32_t
    {
        kUploaded = 0x1,
        kRelink = 0x2
    };
    enum : int
    {
        kStateNothing = 0,
        kStatePlaceholder = 1,
        kStateBaked = 3,
        kStateGenerated = 4
    };
    int32_t owner = 0; // texture instance ID
    int32_t type = 0;  // "Type"
    uint32_t flags = 0;
    int32_t alphaSource = 0; // "AlphaSource"
    int32_t spare = 0;       // the pre-shuffle UID while linking
    TextureFormat generationFormat = 0;
    int32_t format = 0; // "Format": 0 compressed+alpha, 1 RAW+alpha, 2 compressed, 3 RAW
    bool alphaSourceIsGrayscale = true;
    bool alphaSourceIsInverted = false;
    int32_t mipmaps = 0;
    uint64_t substanceTextureUID = 0;
    uint64_t alphaSourceUID = 0;
    int32_t contentState = kStateNothing;
    bool hasData = false;
    TextureUsageMode usageMode = 0;

    uint32_t PackageUID() const { return uint32_t(substanceTextureUID >> 32); }
    uint32_t CurrentUID() const { return uint32_t(substanceTextureUID); }
    void SetCurrentUID(uint32_t uid)
    {
        substanceTextureUID = (substanceTextureUID & 0xFFFFFFFF00000000ull) | uid;
    }
    uint32_t AlphaPackageUID() const { return uint32_t(alphaSourceUID >> 32); }
    uint32_t AlphaCurrentUID() const { return uint32_t(alphaSourceUID); }
    void SetAlphaCurrentUID(uint32_t uid) { alphaSourceUID = (alphaSourceUID & 0xFFFFFFFF00000000ull) | uid; }
};

// The engine's record of one computed output.
typedef SubstanceKitTextureResult SubstanceTextureResult;

// One image input of a generation record: the source texture and the pixels handed to the
// engine. Copies take the source and the request, never the images.
struct SubstanceTextureInput
{
    int32_t sourceTexture = 0;
    SubstanceKitEngineImage engineImage{};
    int32_t requestedWidth = 0;
    int32_t requestedHeight = 0;
    uint8_t requestedFormat = 0;
    uint8_t requestedChannelOrder = 0;
    uint8_t requestSpare[2] = {0, 0};
    Image* imageHolder = nullptr;
    uint8_t* ownedBuffer = nullptr;

    SubstanceTextureInput() = default;
    SubstanceTextureInput(const SubstanceTextureInput& other);
    SubstanceTextureInput& operator=(const SubstanceTextureInput& other);
    ~SubstanceTextureInput();
    void FreeImages();
};

// The engine handle shared by every material linked in one batch.
struct SubstanceHandle
{
    void* linkedData = nullptr;
    SubstanceKitEngineHandle* engineHandle = nullptr;
    std::atomic<int> references{0};
    std::atomic<int> materials{0};
    bool dataNotOwned = false;
    int workingLevel = 0;
    int cacheSize = 4;

    void Retain() { references.fetch_add(1); }
    void Release();
    void SetCacheSize(int cacheSize);
};

// Bytes of a memory budget level: 0 128 MiB, 1 256 MiB, 2 512 MiB, 3 no limit (0); any other 1.
uint32_t MemoryBudgetForLevel(int level);

// The package bytes shared by the archive and every generation record that uses it, with the
// linked binaries kept per prototype name and the state of one link run.
class SubstancePackageData
{
public:
    SubstancePackageData();
    virtual ~SubstancePackageData();
    void Retain() { m_References.fetch_add(1); }
    void Release();
    int GetReferenceCount() const { return m_References.load(); }

    bool HasLinkedData(const std::string& prototypeName) const;
    const uint8_t* GetLinkedData(const std::string& prototypeName) const;
    bool SaveLinkedData(const std::string& prototypeName, const void* data, size_t size);

    std::vector<uint8_t> m_PackageBytes;
    int32_t m_Owner = 0;
    bool m_Pushed = false;
    std::set<std::string> m_PushedNames;

private:
    std::atomic<int> m_References{1};
    std::map<std::string, uint8_t*> m_LinkedData;
};

// The generation record. Copies share the handle and the package data (counted).
struct ProceduralMaterialData
{
    int32_t material = 0;
    SubstanceHandle* handle = nullptr;
    SubstancePackageData* packageData = nullptr;
    std::string prototypeName;
    uint32_t flags = 0;
    std::vector<SubstanceInput> inputs;
    std::vector<SubstanceTextureInput> textureInputs;
    std::vector<TextureOutputDescription> outputs;
    Hash128 hash;
    int loadingBehavior = kSubstanceGenerate;

    ProceduralMaterialData() = default;
    ProceduralMaterialData(const ProceduralMaterialData& other);
    ProceduralMaterialData& operator=(const ProceduralMaterialData& other);
    ~ProceduralMaterialData();

    void SetHandle(SubstanceHandle* newHandle);
    void SetPackageData(SubstancePackageData* data);
    bool IsBroken() const { return (flags & kProceduralBroken) != 0; }

    // Worker: one generation (pushes inputs and outputs, starts the engine); true when
    // outputs were produced.
    bool Generate();
    void PushOutputs(bool& any, bool hint);
    void ApplyInputs(bool& any, bool hintPass);

    // Output cache files.
    std::string CacheFolder(bool create) const;
    bool LoadCachedOutput(std::string& path, std::map<int32_t, SubstanceTextureResult>& results,
                          const std::string& folder, const TextureOutputDescription& output,
                          bool checkOnly) const;
    bool SaveCachedOutput(std::string& path, const std::string& folder,
                          const TextureOutputDescription& output, const SubstanceTextureResult& result) const;
    bool IsCachedDataAvailable() const;
    bool LoadCachedOutputs(std::set<uint32_t>& loaded);
    void SaveCachedOutputs(const std::map<int32_t, SubstanceTextureResult>& results,
                           const std::set<uint32_t>& loaded);

    // The sets one generation works with.
    std::set<uint32_t> changedOutputs;
    std::set<uint32_t> cachedOutputs;
};

// The 16 hash bytes as concatenated "%d" numbers.
std::string ProceduralCacheFolderName(const Hash128& hash);

// The object of an instance ID, loaded from its file when it is not in memory (null: none).
Object* LoadProceduralObject(int32_t instanceID);

// Allocation under the procedural label (null on failure).
void* SubstanceAllocate(size_t size, size_t alignment);
void SubstanceFree(void* pointer);

// ---- Serialized form of an input ----
template <class TransferFunction> void SubstanceInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(label, "label");
    transfer.Transfer(group, "group");
    transfer.Transfer(visibleIf, "visibleIf");
    transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    transfer.Transfer(componentLabels, "componentLabels");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    std::vector<uint32_t> altered(alteredTexturesUID.begin(), alteredTexturesUID.end());
    transfer.TransferWithTypeString(altered, "alteredTexturesUID", "set");
    if (transfer.IsReading())
        alteredTexturesUID = std::set<uint32_t>(altered.begin(), altered.end());
    transfer.Transfer(enumValues, "enumValues");
}
