// Look-ups and scene-part bookkeeping of the realtime GI scene mapping.

#include "Runtime/Lighting/GISceneMapping.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Lighting/GISceneMappingTransfer.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Bounds-checked look-up shared by the queries below, so a bad index gives null. The index is
// 64-bit to hold both signed and unsigned table indices: -1 from a failed search stays negative,
// and an unsigned 0xFFFFFFFF stays a large positive value beyond the table. The pointer is into
// the vector and is invalidated when the table grows or is erased from.
template <class Record> const Record* GIRecordAt(const std::vector<Record>& records, int64_t index)
{
    return index >= 0 && index < int64_t(records.size()) ? &records[size_t(index)] : nullptr;
}
} // namespace

// Returns the record at the start of the system's renderer block; the rest of the block follows it
// in the table.
const GIRendererInformation* GISceneMapping::GetSystemRenderer(int systemIndex) const
{
    const GISystemInformation* system = GIRecordAt(systems, systemIndex);
    return system != nullptr ? GIRecordAt(renderers, int64_t(system->rendererIndex)) : nullptr;
}

uint32_t GISceneMapping::GetSystemRendererCount(int systemIndex) const
{
    const GISystemInformation* system = GIRecordAt(systems, systemIndex);
    return system != nullptr ? system->rendererSize : 0;
}

// Linear search on the input hash, not the radiosity hash. With duplicates the lowest index wins.
int GISceneMapping::FindSystemIndexByHash(const Hash128& hash) const
{
    for (size_t i = 0; i < systems.size(); ++i)
        if (systems[i].inputSystemHash == hash)
            return int(i);
    return -1;
}

const GISystemInformation* GISceneMapping::FindSystemByHash(const Hash128& hash) const
{
    // A failed search passes -1 on, which GIRecordAt turns into null.
    return GIRecordAt(systems, FindSystemIndexByHash(hash));
}

const GISystemAtlasInformation* GISceneMapping::GetSystemAtlas(const GISystemInformation* system) const
{
    return system != nullptr ? GIRecordAt(systemAtlases, system->atlasIndex) : nullptr;
}

// Each step accepts the null of the one before, so an unknown hash needs no test here.
const GISystemAtlasInformation* GISceneMapping::GetSystemAtlasByHash(const Hash128& hash) const
{
    return GetSystemAtlas(FindSystemByHash(hash));
}

void GISceneMapping::CollectSystemHashes(std::vector<Hash128>& out) const
{
    // Earlier contents are dropped. Afterwards out[i] belongs to system i, with duplicates kept.
    out.clear();
    for (const GISystemInformation& system : systems)
        out.push_back(system.radiositySystemHash);
}

int GISceneMapping::FindScenePart(int sceneId) const
{
    for (size_t i = 0; i < sceneParts.size(); ++i)
        if (sceneParts[i].sceneId == sceneId)
            return int(i);
    return -1;
}

// Binary search, which needs rendererLookup sorted by instance ID and in step with the renderers.
// Any change to the renderer table must therefore be followed by RebuildRendererLookup, or stale
// positions come back.
int GISceneMapping::FindRendererIndex(int32_t instanceID) const
{
    auto found =
        std::lower_bound(rendererLookup.begin(), rendererLookup.end(), instanceID,
                         [](const std::pair<int32_t, int>& entry, int32_t id) { return entry.first < id; });
    return found != rendererLookup.end() && found->first == instanceID ? found->second : -1;
}

// Identifies a terrain by the renderer at the start of its first chunk's system. The out
// parameters are written only on success.
bool GISceneMapping::GetTerrainChunksInfo(int32_t terrainInstanceID, int& firstSystemId, int& numChunksInX,
                                          int& numChunksInY) const
{
    for (const GITerrainChunksInformation& chunks : terrainChunks)
    {
        const GIRendererInformation* renderer = GetSystemRenderer(chunks.firstSystemId);
        if (renderer != nullptr && renderer->renderer.GetInstanceID() == terrainInstanceID)
        {
            firstSystemId = chunks.firstSystemId;
            numChunksInX = chunks.numChunksInX;
            numChunksInY = chunks.numChunksInY;
            return true;
        }
    }
    return false;
}

// Compares the hash with the first chunk's system only, so the hash of a later chunk finds
// nothing.
bool GISceneMapping::GetTerrainChunksSizeForHash(int& numChunksInX, int& numChunksInY,
                                                 const Hash128& hash) const
{
    for (const GITerrainChunksInformation& chunks : terrainChunks)
    {
        const GISystemInformation* system = GIRecordAt(systems, chunks.firstSystemId);
        if (system != nullptr && system->inputSystemHash == hash)
        {
            numChunksInX = chunks.numChunksInX;
            numChunksInY = chunks.numChunksInY;
            return true;
        }
    }
    return false;
}

// Finds which chunk of the terrain has this input hash and gives the scale and offset of that
// chunk within the whole terrain. On failure st is left untouched.
bool GISceneMapping::GetTerrainChunkUVST(Vector4f& st, int32_t terrainInstanceID, const Hash128& hash) const
{
    int first = 0, nx = 0, ny = 0;
    if (!GetTerrainChunksInfo(terrainInstanceID, first, nx, ny) || nx <= 0 || ny <= 0)
        return false;
    // Multiplied in 64 bits, since two large chunk counts could overflow an int.
    const int64_t chunkCount = int64_t(nx) * ny;
    for (int64_t j = 0; j < chunkCount; ++j)
    {
        // The chunks of a terrain are consecutive systems, row by row. Each index is checked
        // because the chunk counts may reach past the table.
        const GISystemInformation* system = GIRecordAt(systems, int64_t(first) + j);
        if (system == nullptr)
            return false;
        if (system->inputSystemHash == hash)
        {
            // Scale is one chunk's share, offset its column and row. With 4 x 2 chunks, j = 5 is
            // column 1, row 1, giving (0.25, 0.5, 0.25, 0.5).
            st = Vector4f(1.0f / float(nx), 1.0f / float(ny), float(j % nx) / float(nx),
                          float(j / nx) / float(ny));
            return true;
        }
    }
    return false;
}

Vector4f GISceneMapping::GetDynamicLightmapST(const GIRendererInformation& renderer,
                                              const IGIDynamicLightmapSTOwner* owner)
{
    const Vector4f& st = renderer.dynamicLightmapSTInSystem;
    if (owner == nullptr || !owner->IsValidForDynamicLightmapST())
        return st;
    const Vector2f s = owner->GetDynamicLightmapScale();
    const Vector2f o = owner->GetDynamicLightmapOffset();
    // Undoes the owner's own scale and offset, so that applying the owner's transform and then
    // this one equals st alone. With st.x 0.5, st.z 0.25, scale 2 and offset 0.5 the result is
    // 0.25 and 0.125. Input 1 becomes 2.5 through the owner, then 0.25 * 2.5 + 0.125 = 0.75, the
    // same as 0.5 * 1 + 0.25.
    return Vector4f(st.x / s.x, st.y / s.y, st.z - st.x * o.x / s.x, st.w - st.y * o.y / s.y);
}

// Makes one part that covers every system. With no systems, the part list ends up empty and
// FindScenePart returns -1.
void GISceneMapping::ResetSceneParts(int sceneId)
{
    sceneParts.clear();
    if (!systems.empty())
        AddScenePart(sceneId, 0, int(systems.size()));
}

// Only records the range, without checking it against the systems. Parts are appended, so adding
// them in system order keeps the list sorted by firstSystem, which RemoveScenePart relies on.
void GISceneMapping::AddScenePart(int sceneId, int firstSystem, int systemCount)
{
    GIScenePart part;
    part.sceneId = sceneId;
    part.firstSystem = firstSystem;
    part.systemCount = systemCount;
    sceneParts.push_back(part);
}

// Merges another mapping behind this one. Its records index its own tables from 0, so after
// copying, each index is moved by the size the matching table had before.
void GISceneMapping::AppendSceneMapping(int sceneId, const GISceneMapping& other)
{
    // All sizes are taken before the inserts; read afterwards, they would include the new records.
    const int systemBase = int(systems.size());
    const uint32_t rendererBase = uint32_t(renderers.size());
    const int atlasBase = int(systemAtlases.size());
    const size_t firstRenderer = renderers.size(), firstSystem = systems.size();
    const size_t firstAtlas = systemAtlases.size(), firstChunks = terrainChunks.size();
    // A mapping without systems still gets a part, with count 0, so the scene can be found and
    // removed later.
    AddScenePart(sceneId, systemBase, int(other.systems.size()));
    renderers.insert(renderers.end(), other.renderers.begin(), other.renderers.end());
    systems.insert(systems.end(), other.systems.begin(), other.systems.end());
    systemAtlases.insert(systemAtlases.end(), other.systemAtlases.begin(), other.systemAtlases.end());
    terrainChunks.insert(terrainChunks.end(), other.terrainChunks.begin(), other.terrainChunks.end());
    for (size_t i = firstRenderer; i < renderers.size(); ++i)
        renderers[i].systemId += systemBase;
    // Only the appended records are moved. With 3 systems already present, a copied firstSystemId
    // of 0 becomes 3, while the existing records keep their values.
    for (size_t i = firstSystem; i < systems.size(); ++i)
    {
        systems[i].rendererIndex += rendererBase;
        systems[i].atlasIndex += atlasBase;
    }
    for (size_t i = firstAtlas; i < systemAtlases.size(); ++i)
        systemAtlases[i].firstSystemId += systemBase;
    for (size_t i = firstChunks; i < terrainChunks.size(); ++i)
        terrainChunks[i].firstSystemId += systemBase;
    RebuildRendererLookup();
}

// Removes one scene's systems with their renderers, atlases and terrain entries, then closes the
// gaps in the remaining indices. The returned pair describes the atlas shift: indices from the
// first value on move by the second. {-1, 0} means that nothing has to move.
std::pair<int, int> GISceneMapping::RemoveScenePart(int index)
{
    if (index < 0 || index >= int(sceneParts.size()))
        return {-1, 0};
    // Taken before the erase, which changes the size it is compared with.
    const bool wasLast = index == int(sceneParts.size()) - 1;
    const int64_t systemCount = int64_t(systems.size());
    // The stored range is clamped to the table, so the iterator arithmetic further down stays
    // within the vector.
    const int64_t a = std::clamp<int64_t>(sceneParts[size_t(index)].firstSystem, 0, systemCount);
    const int64_t c = std::clamp<int64_t>(sceneParts[size_t(index)].systemCount, 0, systemCount - a);
    sceneParts.erase(sceneParts.begin() + index);
    // No systems means no renderers or atlases to remove. The tables have not changed, so the
    // look-up stays valid.
    if (c == 0)
        return {-1, 0};

    // The renderers and atlases the part's systems cover, clamped to the tables.
    const GISystemInformation& first = systems[size_t(a)];
    // Only the first and last system are looked at, so the part's systems must be in renderer and
    // atlas order for the two ends to enclose everything. Both are references into the vector and
    // may be used only before the erase below.
    const GISystemInformation& last = systems[size_t(a + c - 1)];
    const int64_t rendererCount = int64_t(renderers.size()), atlasCount = int64_t(systemAtlases.size());
    const int64_t rBegin = std::clamp<int64_t>(first.rendererIndex, 0, rendererCount);
    // Adding in 64 bits keeps a large index plus size from wrapping. The lower bound rBegin keeps
    // the range from running backwards.
    const int64_t rEnd =
        std::clamp<int64_t>(int64_t(last.rendererIndex) + int64_t(last.rendererSize), rBegin, rendererCount);
    const int64_t aBegin = std::clamp<int64_t>(first.atlasIndex, 0, atlasCount);
    // The atlas index is inclusive, so one is added to make a half-open range. Systems sharing one
    // atlas yield a count of 1.
    const int64_t aEnd = std::clamp<int64_t>(int64_t(last.atlasIndex) + 1, aBegin, atlasCount);
    const int removedRenderers = int(rEnd - rBegin), removedAtlases = int(aEnd - aBegin);

    renderers.erase(renderers.begin() + rBegin, renderers.begin() + rEnd);
    systems.erase(systems.begin() + a, systems.begin() + a + c);
    systemAtlases.erase(systemAtlases.begin() + aBegin, systemAtlases.begin() + aEnd);
    // Runs while firstSystemId still holds the old numbering, because a and c are in old numbering
    // too.
    terrainChunks.erase(std::remove_if(terrainChunks.begin(), terrainChunks.end(),
                                       [a, c](const GITerrainChunksInformation& chunks)
                                       { return chunks.firstSystemId >= a && chunks.firstSystemId < a + c; }),
                        terrainChunks.end());

    // After the erase, position rBegin holds the first renderer behind the removed block.
    // Everything from there on belongs to later systems, whose ids drop by c. Removing systems 2
    // to 4 (a = 2, c = 3) turns system id 5 into 2.
    for (size_t i = size_t(rBegin); i < renderers.size(); ++i)
        renderers[i].systemId -= int(c);
    // The erased part's slot now holds the part that followed it, so the loop starts at index
    // itself.
    for (size_t i = size_t(index); i < sceneParts.size(); ++i)
        sceneParts[i].firstSystem -= int(c);
    for (size_t i = size_t(aBegin); i < systemAtlases.size(); ++i)
        systemAtlases[i].firstSystemId -= int(c);
    // Tests each entry rather than starting at a position, so this table needs no particular
    // order.
    for (GITerrainChunksInformation& chunks : terrainChunks)
        if (chunks.firstSystemId >= a + c)
            chunks.firstSystemId -= int(c);
    // Systems behind the gap point at renderers and atlases that have moved down by the removed
    // counts.
    for (size_t i = size_t(a); i < systems.size(); ++i)
    {
        systems[i].rendererIndex -= uint32_t(removedRenderers);
        systems[i].atlasIndex -= removedAtlases;
    }
    // The look-up stores table positions, which the erase has changed.
    RebuildRendererLookup();
    // Behind the last part there are no atlases whose index could have changed.
    if (wasLast)
        return {-1, 0};
    // aEnd is in the old numbering. If atlases 2 and 3 were removed the result is {4, -2}, so old
    // index 4 becomes 2.
    return {int(aEnd), -removedAtlases};
}

void GISceneMapping::RebuildRendererLookup()
{
    rendererLookup.clear();
    rendererLookup.reserve(renderers.size());
    for (size_t i = 0; i < renderers.size(); ++i)
        rendererLookup.emplace_back(renderers[i].renderer.GetInstanceID(), int(i));
    // The stable sort keeps records with equal IDs in table order, so the unique step below keeps
    // the lowest index. Instance IDs 7, 3, 7 leave the pairs (3, 1) and (7, 0).
    std::stable_sort(rendererLookup.begin(), rendererLookup.end(),
                     [](const std::pair<int32_t, int>& x, const std::pair<int32_t, int>& y)
                     { return x.first < y.first; });
    rendererLookup.erase(std::unique(rendererLookup.begin(), rendererLookup.end(),
                                     [](const std::pair<int32_t, int>& x, const std::pair<int32_t, int>& y)
                                     { return x.first == y.first; }),
                         rendererLookup.end());
}

// Shifts two 16-bit indices packed into one value, static in the low half and dynamic in the high
// half. Packed 0x00050002 with dynamicStart 4, dynamicDelta -2 and staticDelta 0 gives 0x00030002.
uint32_t ShiftPackedLightmapIndices(uint32_t packed, int staticStart, int staticDelta, int dynamicStart,
                                    int dynamicDelta)
{
    auto shift = [](uint32_t index, int start, int delta)
    {
        // 0xFFFE and 0xFFFF are kept as they are, as are indices below start. The comparison is
        // made in 64 bits so that a negative start is not turned into a huge unsigned number.
        if (delta == 0 || index >= 0xFFFEu || int64_t(index) < int64_t(start))
            return index;
        // A negative delta works through unsigned wrap-around: 5 + 0xFFFFFFFE is 3. The cut to 16
        // bits keeps the result from spilling into the other half.
        return uint32_t(uint16_t(index + uint32_t(delta)));
    };
    const uint32_t staticIndex = shift(packed & 0xFFFFu, staticStart, staticDelta);
    const uint32_t dynamicIndex = shift(packed >> 16, dynamicStart, dynamicDelta);
    return staticIndex | (dynamicIndex << 16);
}

const GIRendererInformation* GISceneMapping::GetRendererInformation(int32_t instanceID) const
{
    return GIRecordAt(renderers, FindRendererIndex(instanceID));
}

// An unknown renderer gives a default-constructed hash, so a caller cannot tell it from a record
// that stores that same value.
Hash128 GISceneMapping::GetRendererInstanceHash(int32_t instanceID) const
{
    const GIRendererInformation* record = GetRendererInformation(instanceID);
    return record != nullptr ? record->instanceHash : Hash128();
}

Hash128 GISceneMapping::GetRendererInputSystemHash(int32_t instanceID) const
{
    const GIRendererInformation* record = GetRendererInformation(instanceID);
    const GISystemInformation* system = record != nullptr ? GIRecordAt(systems, record->systemId) : nullptr;
    return system != nullptr ? system->inputSystemHash : Hash128();
}

// Terrains are tried first and answer with the hash of their first chunk's record. Other renderers
// fall through to the ordinary look-up.
Hash128 GISceneMapping::GetInstanceHashWithTerrain(int32_t instanceID) const
{
    for (const GITerrainChunksInformation& chunks : terrainChunks)
    {
        const GIRendererInformation* first = GetSystemRenderer(chunks.firstSystemId);
        if (first != nullptr && first->renderer.GetInstanceID() == instanceID)
            return first->instanceHash;
    }
    return GetRendererInstanceHash(instanceID);
}

// Checks the cross-references between the tables and either accepts everything unchanged or clears
// all tables, so no half-usable mapping remains. Empty tables pass. The look-up is not built here.
bool GISceneMapping::ValidateLoadedData(const char* sourceName)
{
    const int64_t rendererCount = int64_t(renderers.size());
    const int64_t systemCount = int64_t(systems.size());
    const int64_t atlasCount = int64_t(systemAtlases.size());
    const char* fault = nullptr;
    // The scan does not stop at a fault; a later one replaces it, so the message names the last
    // kind found.
    for (const GIRendererInformation& renderer : renderers)
        if (renderer.systemId < 0 || renderer.systemId >= systemCount)
            fault = "a renderer names a system";
    for (const GISystemInformation& system : systems)
    {
        // Summed in 64 bits, because in 32 bits an index of 0xFFFFFFFF with size 1 would wrap to 0
        // and pass. An empty block starting exactly at the end of the table is accepted.
        if (int64_t(system.rendererIndex) + int64_t(system.rendererSize) > rendererCount)
            fault = "a system's renderer block lies";
        else if (system.atlasIndex < 0 || system.atlasIndex >= atlasCount)
            fault = "a system names an atlas";
    }
    for (const GISystemAtlasInformation& atlas : systemAtlases)
        if (atlas.firstSystemId < 0 || atlas.firstSystemId >= systemCount)
            fault = "an atlas names a first system";
    // Only the first system is checked, not the chunk counts; GetTerrainChunkUVST tests every
    // later chunk itself.
    for (const GITerrainChunksInformation& chunks : terrainChunks)
        if (chunks.firstSystemId < 0 || chunks.firstSystemId >= systemCount)
            fault = "a terrain names a first system";
    if (fault == nullptr)
        return true;
    std::string message = std::string("GI scene mapping of '") + (sourceName != nullptr ? sourceName : "") +
                          "' refused: " + fault + " outside the data.";
    ErrorString(message.c_str());
    renderers.clear();
    systems.clear();
    systemAtlases.clear();
    terrainChunks.clear();
    sceneParts.clear();
    rendererLookup.clear();
    return false;
}

namespace
{
// Reads the stored fields of one record in order, in the image's byte order.
class StoredRecordCursor
{
public:
    // Keeps a plain pointer without owning the bytes or knowing their end. The range has to be
    // checked beforehand, as DecodeResourceImageRecords does.
    explicit StoredRecordCursor(const uint8_t* bytes) : m_Bytes(bytes) {}
    template <class T> T Next()
    {
        T value;
        // Copied rather than read through a cast pointer, since stored fields are packed and may
        // be misaligned. In a renderer record, the 64-bit identifier starts at byte 4.
        std::memcpy(&value, m_Bytes, sizeof(T));
        m_Bytes += sizeof(T);
        return value;
    }
    Hash128 NextHash()
    {
        Hash128 hash;
        std::memcpy(hash.bytes, m_Bytes, sizeof(hash.bytes));
        m_Bytes += sizeof(hash.bytes);
        return hash;
    }

private:
    const uint8_t* m_Bytes;
};

// Common loop of the overloads below: checks the range once, then lets decode fill each record
// from its stored bytes. Any failure logs an error and leaves the array empty.
template <class Record, class Decode>
void DecodeResourceImageRecords(std::vector<Record>& data, ResourceImage* image, int32_t count,
                                int32_t offset, const std::string& sourceName, Decode decode)
{
    // The stored size, not sizeof(Record), is the distance between records, because the struct in
    // memory may be padded or laid out differently.
    const size_t storedSize = SerializeTraits<Record>::kMinimumSerializedSize;
    data.clear();
    // Negative values are rejected before the casts, which would turn them into huge numbers. The
    // product is 64-bit, so a large count cannot wrap and pass as small. A count of 0 is accepted
    // if the offset lies within the image.
    if (image == nullptr || image->GetData() == nullptr || count < 0 || offset < 0 ||
        static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * storedSize > image->GetSize())
    {
        std::string message = "Resource image for '" + sourceName + "' is too small for an array of " +
                              std::to_string(count) + " elements at offset " + std::to_string(offset) + "!";
        ErrorString(message.c_str());
        return;
    }
    data.resize(static_cast<size_t>(count));
    const uint8_t* bytes = image->GetData() + offset;
    for (Record& record : data)
    {
        // Each record gets a new cursor at its own start, so its position comes from storedSize
        // and not from how much the previous decode consumed.
        StoredRecordCursor cursor(bytes);
        decode(cursor, record);
        bytes += storedSize;
    }
}
} // namespace

void AssignResourceImageArray(std::vector<GIRendererInformation>& data, ResourceImage* image, int32_t count,
                              int32_t offset, const std::string& sourceName)
{
    DecodeResourceImageRecords(data, image, count, offset, sourceName,
                               [](StoredRecordCursor& cursor, GIRendererInformation& record)
                               {
                                   // The reference is file-local, as every reference a
                                   // serialized file stores.
                                   LocalSerializedObjectIdentifier identifier;
                                   // Each field is read in its own statement because the reads
                                   // must follow the stored order; as arguments of a single call,
                                   // their evaluation order would not be guaranteed.
                                   identifier.localSerializedFileIndex = cursor.Next<int32_t>();
                                   identifier.localIdentifierInFile = cursor.Next<int64_t>();
                                   int32_t instanceID = 0;
                                   LocalSerializedObjectIdentifierToInstanceID(identifier, instanceID);
                                   // The stored file-local identifier is replaced by a runtime
                                   // instance ID, which is what RebuildRendererLookup later sorts
                                   // by.
                                   record.renderer = PPtr<Object>::FromInstanceID(instanceID);
                                   record.dynamicLightmapSTInSystem.x = cursor.Next<float>();
                                   record.dynamicLightmapSTInSystem.y = cursor.Next<float>();
                                   record.dynamicLightmapSTInSystem.z = cursor.Next<float>();
                                   record.dynamicLightmapSTInSystem.w = cursor.Next<float>();
                                   record.systemId = cursor.Next<int32_t>();
                                   record.instanceHash = cursor.NextHash();
                               });
}

void AssignResourceImageArray(std::vector<GISystemInformation>& data, ResourceImage* image, int32_t count,
                              int32_t offset, const std::string& sourceName)
{
    DecodeResourceImageRecords(data, image, count, offset, sourceName,
                               [](StoredRecordCursor& cursor, GISystemInformation& record)
                               {
                                   // The block start and size are unsigned and the atlas index
                                   // signed, matching how GIRecordAt and ValidateLoadedData widen
                                   // them. No reference is checked at this stage.
                                   record.rendererIndex = cursor.Next<uint32_t>();
                                   record.rendererSize = cursor.Next<uint32_t>();
                                   record.atlasIndex = cursor.Next<int32_t>();
                                   record.atlasOffsetX = cursor.Next<int32_t>();
                                   record.atlasOffsetY = cursor.Next<int32_t>();
                                   // Two hashes of the same type follow each other, so swapping
                                   // these lines would compile and silently break every search by
                                   // input hash.
                                   record.inputSystemHash = cursor.NextHash();
                                   record.radiositySystemHash = cursor.NextHash();
                               });
}

void AssignResourceImageArray(std::vector<GISystemAtlasInformation>& data, ResourceImage* image,
                              int32_t count, int32_t offset, const std::string& sourceName)
{
    DecodeResourceImageRecords(data, image, count, offset, sourceName,
                               [](StoredRecordCursor& cursor, GISystemAtlasInformation& record)
                               {
                                   record.atlasSize = cursor.Next<int32_t>();
                                   record.atlasHash = cursor.NextHash();
                                   // Stored behind the hash, unlike in the terrain records, where
                                   // the first system id comes first.
                                   record.firstSystemId = cursor.Next<int32_t>();
                               });
}

void AssignResourceImageArray(std::vector<GITerrainChunksInformation>& data, ResourceImage* image,
                              int32_t count, int32_t offset, const std::string& sourceName)
{
    DecodeResourceImageRecords(data, image, count, offset, sourceName,
                               [](StoredRecordCursor& cursor, GITerrainChunksInformation& record)
                               {
                                   // Three 32-bit values, 12 bytes read per record. Whether the
                                   // system id exists can be checked only once the systems are
                                   // loaded too.
                                   record.firstSystemId = cursor.Next<int32_t>();
                                   record.numChunksInX = cursor.Next<int32_t>();
                                   record.numChunksInY = cursor.Next<int32_t>();
                               });
}
