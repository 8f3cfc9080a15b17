/*
 * Turns the text of a built-in shader parameter into its slot number, and a slot number back into
 * text. The order of each name array defines the slots, and the alias arrays add further texts for
 * slots that already exist. InitializeBuiltinParamNames hashes both into one fixed table per
 * category, the Find functions probe those tables, and CleanupBuiltinParamNames switches them off
 * by zeroing their counts. Going from slot to text reads the name arrays directly, so it works
 * whether or not the tables are built.
 */
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace
{
struct NameSlot
{
    // Not a copy: it points at a string literal of the arrays below, which lives as long as the
    // program.
    const char* name;
    int slot;
};

// Names by slot, then the alias texts that name existing slots.
const char* const kVectorNames[] = {
    "zelva_LightColor0",
    "zelva_LightColor1",
    "zelva_LightColor2",
    "zelva_LightColor3",
    "zelva_LightColor4",
    "zelva_LightColor5",
    "zelva_LightColor6",
    "zelva_LightColor7",
    "zelva_LightPosition0",
    "zelva_LightPosition1",
    "zelva_LightPosition2",
    "zelva_LightPosition3",
    "zelva_LightPosition4",
    "zelva_LightPosition5",
    "zelva_LightPosition6",
    "zelva_LightPosition7",
    "zelva_SpotDirection0",
    "zelva_SpotDirection1",
    "zelva_SpotDirection2",
    "zelva_SpotDirection3",
    "zelva_SpotDirection4",
    "zelva_SpotDirection5",
    "zelva_SpotDirection6",
    "zelva_SpotDirection7",
    "zelva_LightAtten0",
    "zelva_LightAtten1",
    "zelva_LightAtten2",
    "zelva_LightAtten3",
    "zelva_LightAtten4",
    "zelva_LightAtten5",
    "zelva_LightAtten6",
    "zelva_LightAtten7",
    "zelva_VertexLightParams",
    "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0",
    "_LightColor0",
    "_WorldSpaceCameraPos",
    "zelva_WorldTransformParams",
    "_ProjectionParams",
    "_ScreenParams",
    "_ZBufferParams",
    "zelva_OrthoParams",
    "_LightPositionRange",
    "zelva_Ambient",
    "zelva_LightmapFade",
    "_ShadowOffsets0",
    "_ShadowOffsets1",
    "_ShadowOffsets2",
    "_ShadowOffsets3",
    "_LightShadowData",
    "zelva_LightShadowBias",
    "_LightSplitsNear",
    "_LightSplitsFar",
    "zelva_ShadowSplitSpheres0",
    "zelva_ShadowSplitSpheres1",
    "zelva_ShadowSplitSpheres2",
    "zelva_ShadowSplitSpheres3",
    "zelva_ShadowSplitSqRadii",
    "zelva_ShadowCascadeScales",
    "zelva_ShadowFadeCenterAndType",
    "zelva_LODFade",
    "zelva_LightmapST",
    "zelva_DynamicLightmapST",
    "zelva_SHAr",
    "zelva_SHAg",
    "zelva_SHAb",
    "zelva_SHBr",
    "zelva_SHBg",
    "zelva_SHBb",
    "zelva_SHC",
    "_Time",
    "_SinTime",
    "_CosTime",
    "_PiTime",
    "zelva_DeltaTime",
    "zelva_4LightPosX0",
    "zelva_4LightPosY0",
    "zelva_4LightPosZ0",
    "zelva_4LightAtten0",
    "zelva_FogStart",
    "zelva_FogEnd",
    "zelva_FogDensity",
    "zelva_FogColor",
    "zelva_FogParams",
    "zelva_ColorSpaceGrey",
    "zelva_ColorSpaceDouble",
    "zelva_ColorSpaceLuminance",
    "zelva_LightGammaCorrectionConsts",
    "zelva_NPOTScale",
    "zelva_CameraWorldClipPlanes0",
    "zelva_CameraWorldClipPlanes1",
    "zelva_CameraWorldClipPlanes2",
    "zelva_CameraWorldClipPlanes3",
    "zelva_CameraWorldClipPlanes4",
    "zelva_CameraWorldClipPlanes5",
    "zelva_AmbientSky",
    "zelva_AmbientEquator",
    "zelva_AmbientGround",
    "zelva_ColorSpaceDielectricSpec",
    "_PlanarReflection0",
    "_PlanarReflection1",
    "_PlanarReflection2",
    "_PlanarReflectionTangent0",
    "_PlanarReflectionTangent1",
    "_PlanarReflectionTangent2",
    "_PlanarReflectionBiTangent0",
    "_PlanarReflectionBiTangent1",
    "_PlanarReflectionBiTangent2",
    "zelva_SpecCube0_HDR",
    "zelva_SpecCube0_BoxMax",
    "zelva_SpecCube0_BoxMin",
    "zelva_SpecCube0_ProbePosition",
    "zelva_SpecCube1_HDR",
    "zelva_SpecCube1_BoxMax",
    "zelva_SpecCube1_BoxMin",
    "zelva_SpecCube1_ProbePosition",
};

// The slots are positions in kVectorNames written as plain numbers, so inserting a name there
// means renumbering here. For example "glstate_light2_position" gives 10, the index of
// "zelva_LightPosition2", because the light positions start at 8.
const NameSlot kVectorAliases[] = {
    {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},
    {"glstate_light2_diffuse", 2},        {"glstate_light3_diffuse", 3},
    {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},      {"glstate_light3_position", 11},
    {"glstate_light0_attenuation", 24},   {"glstate_light1_attenuation", 25},
    {"glstate_light2_attenuation", 26},   {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17},
    {"glstate_light2_spotDirection", 18}, {"glstate_light3_spotDirection", 19},
};

// The index is the slot. The first three entries must stay in step with kShaderMatView,
// kShaderMatProj and kShaderMatViewProj (0, 1 and 2).
const char* const kMatrixNames[] = {
    "zelva_MatrixV",
    "glstate_matrix_projection",
    "zelva_MatrixVP",
    "_WorldToCamera",
    "_CameraToWorld",
    "_World2Shadow",
    "_World2Shadow1",
    "_World2Shadow2",
    "_World2Shadow3",
    "zelva_LightmapMatrix",
    "_Projector",
    "_ProjectorDistance",
    "_ProjectorClip",
    "_GUIClipTextureMatrix",
    "_LightMatrix0",
    "zelva_CameraProjection",
    "zelva_CameraInvProjection",
};

// The unnumbered text and the one ending in 0 both lead to slot 5, the index of "_World2Shadow".
const NameSlot kMatrixAliases[] = {
    {"zelva_World2Shadow", 5},  {"zelva_World2Shadow0", 5}, {"zelva_World2Shadow1", 6},
    {"zelva_World2Shadow2", 7}, {"zelva_World2Shadow3", 8},
};

// The two spellings "gray" and "grey" are separate slots (3 and 4), not aliases, so a record
// written to one does not appear in the other.
const char* const kTexEnvNames[] = {
    "white",
    "black",
    "red",
    "gray",
    "grey",
    "grayscaleRamp",
    "greyscaleRamp",
    "bump",
    "blackCube",
    "lightmap",
    "zelva_Lightmap",
    "zelva_LightmapInd",
    "zelva_DynamicLightmap",
    "zelva_DynamicDirectionality",
    "zelva_DynamicNormal",
    "_DitherMaskLOD",
    "_DitherMaskLOD2D",
    "zelva_RandomRotation16",
    "zelva_NHxRoughness",
    "zelva_SpecCube0",
    "zelva_SpecCube1",
    "_PlanarReflectionTex0",
    "_PlanarReflectionTex1",
    "_PlanarReflectionTex2",
};

// The same counts size the arrays of BuiltinShaderParamValues, so adding or removing a name means
// changing the header too. These checks catch a wrong length but not a changed order.
static_assert(sizeof(kVectorNames) / sizeof(kVectorNames[0]) == kBuiltinVectorParamCount);
static_assert(sizeof(kMatrixNames) / sizeof(kMatrixNames[0]) == kBuiltinMatrixParamCount);
static_assert(sizeof(kTexEnvNames) / sizeof(kTexEnvNames[0]) == kBuiltinTexEnvParamCount);

constexpr int kVectorAliasCount = sizeof(kVectorAliases) / sizeof(kVectorAliases[0]);
constexpr int kMatrixAliasCount = sizeof(kMatrixAliases) / sizeof(kMatrixAliases[0]);

// A name-to-slot table, found through a hash of the name (the render loops look names up per
// object and per light; most share the prefix "zelva_", which made a bisection by strcmp cost
// several long comparisons each). Open addressing over a power-of-two array of entry numbers,
// at most half full. Fixed storage: building it allocates nothing.
uint32_t HashName(const char* name)
{
    // 32-bit FNV-1a: each byte is xored in, then the product wraps modulo 2^32. Reading the bytes
    // as unsigned gives the same hash whether or not plain char is signed.
    uint32_t hash = 2166136261u;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c)
        hash = (hash ^ *c) * 16777619u;
    return hash;
}

// Smallest power of two, from 16 up, that is at least twice the count. The 116 vector names and 16
// aliases make 132 entries, so 256 is still below 264 and the result is 512; the 22 matrix entries
// give 64.
constexpr int HashCapacity(int count)
{
    int capacity = 16;
    while (capacity < 2 * count)
        capacity *= 2;
    return capacity;
}

template <int Capacity> struct LookupTable
{
    static constexpr int kBuckets = HashCapacity(Capacity);
    // Marks a free bucket. Entry numbers are stored in 16 bits, so Capacity must stay below this
    // value for no entry to look like a free bucket.
    static constexpr uint16_t kEmpty = 0xFFFF;
    static_assert(Capacity < kEmpty);

    NameSlot entries[Capacity];
    uint16_t buckets[kBuckets];
    int count;

    // Copies the names first, each with its index as slot, then the aliases with the slots they
    // carry. The two counts together must not exceed Capacity, since the writes to entries are not
    // checked.
    void Build(const char* const* names, int nameCount, const NameSlot* aliases, int aliasCount)
    {
        count = 0;
        for (int i = 0; i < nameCount; ++i)
            entries[count++] = NameSlot{names[i], i};
        for (int i = 0; i < aliasCount; ++i)
            entries[count++] = aliases[i];
        std::fill(std::begin(buckets), std::end(buckets), kEmpty);
        for (int i = 0; i < count; ++i)
        {
            uint32_t bucket = HashName(entries[i].name) & (kBuckets - 1);
            while (buckets[bucket] != kEmpty)
            {
                // A text listed twice keeps its first slot.
                if (std::strcmp(entries[buckets[bucket]].name, entries[i].name) == 0)
                    break;
                // Linear probing; the mask wraps the last bucket round to bucket 0.
                bucket = (bucket + 1) & (kBuckets - 1);
            }
            // The bucket is occupied here only when the loop stopped at an equal text. That later
            // entry then stays in entries, but no bucket leads to it.
            if (buckets[bucket] == kEmpty)
                buckets[bucket] = uint16_t(i);
        }
    }

    bool Find(const char* name, int* slot) const
    {
        // Needed before the first Build: static storage starts as zeros, which is entry 0 with a
        // null name and not kEmpty. After a cleanup it also hides the old buckets, which are left
        // as they were.
        if (count == 0)
            return false;
        // Follows the same probe path as Build. At least half of the buckets are free, so a name
        // that is not in the table reaches a free one and the loop ends.
        for (uint32_t bucket = HashName(name) & (kBuckets - 1); buckets[bucket] != kEmpty;
             bucket = (bucket + 1) & (kBuckets - 1))
        {
            const NameSlot& entry = entries[buckets[bucket]];
            if (std::strcmp(entry.name, name) == 0)
            {
                if (slot != nullptr)
                    *slot = entry.slot;
                return true;
            }
        }
        return false;
    }
};

// Each table is sized for its names plus its aliases; texture environments have no aliases.
LookupTable<kBuiltinVectorParamCount + kVectorAliasCount> g_VectorTable;
LookupTable<kBuiltinMatrixParamCount + kMatrixAliasCount> g_MatrixTable;
LookupTable<kBuiltinTexEnvParamCount> g_TexEnvTable;
bool g_TablesBuilt = false;
} // namespace

void InitializeBuiltinParamNames()
{
    // A repeated call does nothing until CleanupBuiltinParamNames clears the flag.
    if (g_TablesBuilt)
        return;
    g_VectorTable.Build(kVectorNames, kBuiltinVectorParamCount, kVectorAliases, kVectorAliasCount);
    g_MatrixTable.Build(kMatrixNames, kBuiltinMatrixParamCount, kMatrixAliases, kMatrixAliasCount);
    g_TexEnvTable.Build(kTexEnvNames, kBuiltinTexEnvParamCount, nullptr, 0);
    g_TablesBuilt = true;
}

void CleanupBuiltinParamNames()
{
    // There is no memory to release. A zero count is enough to make Find fail, and the next
    // initialization rebuilds everything.
    g_VectorTable.count = 0;
    g_MatrixTable.count = 0;
    g_TexEnvTable.count = 0;
    g_TablesBuilt = false;
}

bool BuiltinParamNamesReady()
{
    return g_TablesBuilt;
}

bool FindBuiltinVectorParam(const char* name, int* slot)
{
    // The null test has to come first, because hashing reads the text at once. On a miss *slot is
    // left unchanged.
    return name != nullptr && g_VectorTable.Find(name, slot);
}

bool FindBuiltinMatrixParam(const char* name, int* slot)
{
    return name != nullptr && g_MatrixTable.Find(name, slot);
}

bool FindBuiltinTexEnvParam(const char* name, int* slot)
{
    return name != nullptr && g_TexEnvTable.Find(name, slot);
}

const char* GetBuiltinVectorParamName(int slot)
{
    // Gives the main name even when the slot was found through an alias: "glstate_light0_position"
    // finds 8, and 8 gives "zelva_LightPosition0". The index is not checked.
    return kVectorNames[slot];
}

const char* GetBuiltinMatrixParamName(int slot)
{
    return kMatrixNames[slot];
}

const char* GetBuiltinTexEnvParamName(int slot)
{
    return kTexEnvNames[slot];
}
