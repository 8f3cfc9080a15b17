/*
 * Runs the real-time GI manager and its helpers on small hand-made data files and checks what gets
 * registered, solved, uploaded and logged. The usual path is that WriteSystem puts the files of a
 * system into a temporary folder, MapSystem and MapAtlas describe it in the lightmap settings,
 * LoadGIData registers what the mapping lists, and Update solves it and fills the atlas textures.
 * Files and mapping therefore have to be in place before LoadGIData, and output is read after
 * Update. The manager and both settings objects are installed in global places, so the fixture
 * takes them out again when a test ends.
 */
#include "Runtime/Lighting/EnlightenRuntimeManager.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Lighting/GIDataFiles.h"
#include "Runtime/Lighting/GIUpdateManager.h"
#include "Runtime/Textures/LightAttenuation.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// The first argument fills u64[0], the half that decides first when keys are sorted; the second
// fills u64[1] and only breaks ties.
Hash128 MakeHash(std::uint64_t low, std::uint64_t high = 0)
{
    Hash128 hash;
    hash.u64[0] = low;
    hash.u64[1] = high;
    return hash;
}

// Writes the lowest byte first whatever the host's byte order: 0x80FF8080 becomes 80 80 FF 80.
void Put32(std::vector<unsigned char>& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back((unsigned char)(value >> (8 * i)));
}

// A kit container of this build: signature, version, header (tag, two words, the identifier
// at byte 16 of headers that long), an optional mandatory section, then `optional` sections of 8 bytes.
std::vector<unsigned char> KitFile(std::uint32_t version, std::uint32_t headerSize, bool mandatory, int optional,
                                   std::uint32_t word1, std::uint32_t word2, const Hash128& id)
{
    std::vector<unsigned char> bytes;
    Put32(bytes, Enlighten::kKitObjectSignature);
    Put32(bytes, version);
    std::vector<unsigned char> header(headerSize, 0);
    // The tag and the two words take header bytes 0 to 11 and are copied without a check, so
    // headerSize must be at least 12.
    std::memcpy(header.data(), &Enlighten::kKitHeaderTag, 4);
    std::memcpy(header.data() + 4, &word1, 4);
    std::memcpy(header.data() + 8, &word2, 4);
    // The identifier needs bytes 16 to 31. A 16-byte header has no room for it, so the id argument
    // is ignored there and callers pass an empty one.
    if (headerSize >= 32)
        std::memcpy(header.data() + 16, id.bytes, 16);
    bytes.insert(bytes.end(), header.begin(), header.end());
    // The loop starts at -1 when there is a mandatory section, which gives that section number 0,
    // while the optional ones are numbered from 1. With mandatory set and optional 5, sections 0
    // to 5 are written; without it, 1 to 5. A section takes 16 bytes: its number, the length 8 and
    // eight filler bytes.
    for (int i = mandatory ? -1 : 0; i < optional; ++i)
    {
        Put32(bytes, std::uint32_t(i + 1));
        Put32(bytes, 8);
        bytes.insert(bytes.end(), 8, 0x5A);
    }
    return bytes;
}

// The two sizes come first, then one 32-bit word per texel, so a 4 x 4 file has 8 + 64 = 72 bytes.
std::vector<unsigned char> TexelFile(int width, int height, std::uint32_t value)
{
    std::vector<unsigned char> bytes;
    Put32(bytes, std::uint32_t(width));
    Put32(bytes, std::uint32_t(height));
    for (int i = 0; i < width * height; ++i)
        Put32(bytes, value);
    return bytes;
}

// The table's stand-in for a missing texture (0 where the built-in textures are not loaded).
TextureID BlackTextureID()
{
    return GetBlackTexture() != nullptr ? GetBlackTexture()->GetTextureID() : TextureID(0);
}

// An 8-bit sRGB value in linear space.
float ConvertSrgbByte(int value)
{
    // This is just the power part of the sRGB curve, which applies from byte 11 upwards; darker
    // bytes would need the linear part. Byte 128 gives about 0.216.
    return std::pow((float(value) / 255.0f + 0.055f) / 1.055f, 2.4f);
}

// Returns the red channel alone, which is enough because the tests that use it work with grey
// values.
float DecodeTexel(const std::uint8_t* texel)
{
    float rgb[3];
    Enlighten::DecodeRgbm(texel, rgb);
    return rgb[0];
}

// Gives a test its own data folder, lightmap and render settings, and a manager built for four
// processors. The constructor installs these in the global places where the runtime looks them up,
// and the destructor undoes it, so that one test's state does not reach the next.
class EnlightenRuntimeManagerTest : public ::testing::Test, public lighttest::LightingFixtureBase
{
protected:
    EnlightenRuntimeManagerTest()
    {
        lighttest::UseRealFactory<LightProbes>();
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal. The name it makes is unique, which keeps parallel runs
        // apart.
        char pattern[] = "/tmp/girtXXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        m_Settings = lighttest::NewObjectOf<LightmapSettings>();
        m_Settings->Reset();
        Keep(m_Settings);
        StoreManagerInContext(ManagerContext::kLightmapSettings, m_Settings);
        m_Render = lighttest::NewObjectOf<RenderSettings>();
        m_Render->Reset();
        Keep(m_Render);
        StoreManagerInContext(ManagerContext::kRenderSettings, m_Render);
        // A flat white ambient of intensity 1 makes the expected output easy to state: a system
        // with albedo 0.5 is expected to give about 0.5. Tests that need another environment
        // change these settings first.
        m_Render->SetAmbientMode(kAmbientModeFlat);
        m_Render->SetAmbientSkyColor(ColorRGBAf(1, 1, 1, 1));
        m_Render->SetAmbientIntensity(1.0f);
        // The argument is the number of processors the worker count is derived from. A fixed 4
        // keeps the results independent of the machine that runs the tests.
        m_Manager = new EnlightenRuntimeManager(4);
        SetIEnlighten(m_Manager);
        // The real start-up installs the same service for the manager it creates.
        s_Current = m_Manager;
        // The lambdas capture nothing and reach the manager through the static s_Current, which
        // must therefore be set before one of them is called.
        SetGISystemOutputFunctions(
            [](const Hash128& id, GIAtlasTextures** atlas, int slot)
            { return s_Current->GetSystemOutputPointer(id, atlas, slot); },
            [](const Hash128& id) { return s_Current->GetSystemAtlasSize(id); });
        // Drops what was logged during the set-up, so that Logged and CountLogged see the messages
        // of the test itself.
        objtest::LoggedMessages().clear();
    }
    // Clears the global interface pointer before the manager is deleted, so that nothing can look
    // up a destroyed manager through it.
    ~EnlightenRuntimeManagerTest() override
    {
        SetIEnlighten(nullptr);
        delete m_Manager;
        SetGISystemOutputFunctions(nullptr, nullptr);
        s_Current = nullptr;
        StoreManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        StoreManagerInContext(ManagerContext::kRenderSettings, nullptr);
        // m_Probes stays null unless a test creates light probes. They were not handed to Keep as
        // the two settings objects were, so they are destroyed here.
        if (m_Probes != nullptr)
            Object::DestroySingleObject(m_Probes);
        const std::string command = "rm -rf '" + m_Folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // Stores bytes under the path the loader derives from hash and kind. The first two characters
    // of that path are a subfolder, which has to exist before fopen. The result of mkdir is
    // ignored because the folder is already there from the second file of a hash on. A failed
    // assertion leaves this helper but not the test that called it.
    void Write(const Hash128& hash, GIDataFileKind kind, const std::vector<unsigned char>& bytes)
    {
        const std::string relative = GetGIDataFilePath(hash, GetGIDataFileExtension(kind, -1));
        mkdir((m_Folder + "/" + relative.substr(0, 2)).c_str(), 0755);
        FILE* file = std::fopen((m_Folder + "/" + relative).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    // Every file of a system of 4 x 4 texels, or all but the one kind left out.
    void WriteSystem(const Hash128& dataHash, const Hash128& id, int leaveOut = -1)
    {
        // dataHash names the files, while id is stored inside the radiosity core. The tests pass
        // the same id to MapSystem as the system's input hash. The two 4s in the core's header
        // agree with the 4 x 4 texel files, so a change of size has to be made in all of them.
        const struct
        {
            GIDataFileKind kind;
            std::vector<unsigned char> bytes;
        } files[] = {
            {kGIInputWorkspace, KitFile(15, 16, true, 5, 0, 0, Hash128())},
            {kGIVisibilityData, {4, 0, 0, 0, 1, 2, 3, 4}},
            {kGIRadiosityCore, KitFile(32, 48, true, 2, 4, 4, id)},
            {kGIRadiosityNormalTexture, TexelFile(4, 4, 0x80FF8080u)},
            {kGIChartIdMap, TexelFile(4, 4, 1)},
            {kGIAlbedoWorkspaceMaterialData, KitFile(3, 16, true, 1, 0, 0, Hash128())},
        };
        // Kinds are compared as int so that the default -1 can mean that no file is left out.
        for (const auto& file : files)
            if (int(file.kind) != leaveOut)
                Write(dataHash, file.kind, file.bytes);
    }
    // A system of the scene mapping in the atlas `atlasIndex` at (offsetX, 0).
    void MapSystem(const Hash128& id, const Hash128& dataHash, int atlasIndex, int offsetX)
    {
        // A system is later referred to by its position in this list: the first one mapped has
        // index 0, which is what a renderer's systemId and an atlas's firstSystemId hold. The
        // vertical offset keeps its default.
        GISystemInformation system;
        system.inputSystemHash = id;
        system.radiositySystemHash = dataHash;
        system.atlasIndex = atlasIndex;
        system.atlasOffsetX = offsetX;
        Mapping().systems.push_back(system);
    }
    // The position in systemAtlases is the atlasIndex that MapSystem takes, so the first atlas
    // mapped is number 0.
    void MapAtlas(const Hash128& atlasHash, int size, int firstSystem)
    {
        GISystemAtlasInformation atlas;
        atlas.atlasSize = size;
        atlas.atlasHash = atlasHash;
        atlas.firstSystemId = firstSystem;
        Mapping().systemAtlases.push_back(atlas);
    }
    GISceneMapping& Mapping() { return m_Settings->GetGISceneMapping(); }
    bool Logged(const std::string& text) const
    {
        for (const std::string& message : objtest::LoggedMessages())
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Counts messages, not occurrences: a message that contains the text twice adds one.
    int CountLogged(const std::string& text) const
    {
        int count = 0;
        for (const std::string& message : objtest::LoggedMessages())
            count += message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    // Needs a registered system, since it looks up the loaded data. GetAlbedoBuffer creates the
    // buffer if it does not exist yet, so calling this also allocates. The 64 bytes are 4 x 4
    // texels of four bytes, and all channels get the same value.
    void FillAlbedo(const Hash128& dataHash, std::uint8_t value)
    {
        RadiosityData* data = m_Manager->GetStore().FindSystemData(dataHash);
        ASSERT_NE(data, nullptr);
        std::uint32_t* albedo = data->GetAlbedoBuffer();
        ASSERT_NE(albedo, nullptr);
        std::memset(albedo, value, 4 * 4 * 4);
    }

    // Static because the output functions installed by the constructor have no other way to reach
    // the fixture's manager.
    static EnlightenRuntimeManager* s_Current;
    std::string m_Folder;
    LightmapSettings* m_Settings = nullptr;
    RenderSettings* m_Render = nullptr;
    LightProbes* m_Probes = nullptr;
    // Owned by the fixture. Tests use it through this pointer while the runtime finds the same
    // object through the global interface.
    EnlightenRuntimeManager* m_Manager = nullptr;
};
EnlightenRuntimeManager* EnlightenRuntimeManagerTest::s_Current = nullptr;
} // namespace

TEST(GISortedHashArray, KeepsEachKeyOnceAndHashesTheSetNotTheAppendOrder)
{
    // Appending 5, 1, 3, 1, 5 leaves the three keys 1, 3, 5, and the second set gets the same keys
    // in another order. Equal combined hashes then mean that the hash depends on the content
    // alone.
    GIHashSet a, b;
    for (std::uint64_t key : {5u, 1u, 3u, 1u, 5u})
        a.Append(MakeHash(key));
    for (std::uint64_t key : {3u, 5u, 1u})
        b.Append(MakeHash(key));
    ASSERT_EQ(a.Elements().size(), 3u);
    EXPECT_EQ(a.Elements()[0].key, MakeHash(1));
    EXPECT_EQ(a.Elements()[2].key, MakeHash(5));
    EXPECT_EQ(a.GetCombinedHash(), b.GetCombinedHash());
    EXPECT_NE(a.GetCombinedHash(), Hash128());
    // An empty set has the zero hash, so zero can be read as nothing there and a filled set must
    // differ from it.
    GIHashSet empty;
    EXPECT_EQ(empty.GetCombinedHash(), Hash128());

    // Keys order by their first half, then the second, both unsigned.
    GIHashSet halves;
    // (1, ~0) has to come before (2, 0), which shows that the second half counts only when the
    // first halves are equal. ~0 as a signed number would be -1 and sort to the front, so its
    // place at the end shows the unsigned comparison.
    halves.Append(MakeHash(2, 0));
    halves.Append(MakeHash(1, ~0ull));
    halves.Append(MakeHash(~0ull, 0));
    halves.Append(MakeHash(1, 0));
    const std::vector<Hash128> expected = {MakeHash(1, 0), MakeHash(1, ~0ull), MakeHash(2, 0), MakeHash(~0ull, 0)};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(halves.Elements()[i].key, expected[i]) << i;

    // After the erase the set holds 1 and 5 while b still holds 1, 3, 5. The combined hash has to
    // follow, or a caller comparing hashes would miss the removal.
    a.Erase(MakeHash(3));
    EXPECT_EQ(a.Find(MakeHash(3)), nullptr);
    ASSERT_NE(a.Find(MakeHash(5)), nullptr);
    EXPECT_NE(a.GetCombinedHash(), b.GetCombinedHash());
}

TEST(GISortedHashArray, TheDifferenceListsAddedKeysAndRemovedElements)
{
    // The current keys 1, 2, 4 are compared with the required 2, 3, 5. Key 2 is in both, 3 and 5
    // are added, 1 and 4 are removed, and the return value 4 is the sum of both lists. Added keys
    // come back as bare hashes because no element exists for them yet.
    SortedHashArray<GIRegisteredObject> current;
    for (std::uint64_t key : {1u, 2u, 4u})
    {
        GIRegisteredObject entry;
        entry.key = MakeHash(key);
        entry.id = MakeHash(100 + key);
        current.Append(entry);
    }
    GIHashSet required;
    for (std::uint64_t key : {2u, 3u, 5u})
        required.Append(MakeHash(key));
    std::vector<Hash128> added;
    std::vector<GIRegisteredObject> removed;
    EXPECT_EQ(SortedHashArrayDifference(current, required, added, removed), 4u);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0], MakeHash(3));
    EXPECT_EQ(added[1], MakeHash(5));
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].id, MakeHash(101)); // the whole element comes back
    EXPECT_EQ(removed[1].key, MakeHash(4));

    // added and removed still hold two entries each from the previous call, so finding them empty
    // also shows that the function clears its outputs.
    GIHashSet same;
    for (std::uint64_t key : {4u, 1u, 2u})
        same.Append(MakeHash(key));
    EXPECT_EQ(SortedHashArrayDifference(current, same, added, removed), 0u);
    EXPECT_TRUE(added.empty() && removed.empty());
}

TEST(GIRuntimeManager, WorkerCountFollowsTheCpuUsageSetting)
{
    // The count is the given percentage of the processors, kept between 1 and the number of
    // processors. 25 % of 8 is 2; 25 % of 3 is 0.75 and still gives one worker; 250 % of 8 stays
    // at 8, and a usage of 0 or -5 gives 1.
    const struct
    {
        int processors, usage, expected;
    } cases[] = {{8, 25, 2}, {16, 25, 4}, {3, 25, 1}, {1, 25, 1}, {8, 0, 1}, {8, 100, 8}, {8, 250, 8}, {8, -5, 1},
                 {12, 50, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(GetGIWorkerCount(c.processors, c.usage), c.expected) << c.processors << " " << c.usage;
}

TEST(GIRuntimeManager, TheSceneGIFolderLiesBesideTheScene)
{
    // The folder keeps the scene's directory, inserts GI and ends with the scene name without its
    // extension. A name with neither directory nor extension simply gets GI/ in front.
    EXPECT_EQ(GetGIFolderForScenePath("Assets/Levels/Forest.scene"), "Assets/Levels/GI/Forest");
    EXPECT_EQ(GetGIFolderForScenePath("archive:/CAB-x/Main.scene"), "archive:/CAB-x/GI/Main");
    EXPECT_EQ(GetGIFolderForScenePath("Plain"), "GI/Plain");
}

TEST_F(EnlightenRuntimeManagerTest, AMissingSystemIsNamedAndTheOthersStillLoad)
{
    // Three cases side by side: a full set of files, no files at all, and a set that lacks just
    // the normal texture. All three are mapped, so any difference comes from the files.
    const Hash128 complete = MakeHash(0x11), missing = MakeHash(0x22), noNormals = MakeHash(0x33);
    WriteSystem(complete, MakeHash(1));
    WriteSystem(noNormals, MakeHash(3), kGIRadiosityNormalTexture);
    MapSystem(MakeHash(1), complete, 0, 0);
    MapSystem(MakeHash(2), missing, 0, 0);
    MapSystem(MakeHash(3), noNormals, 0, 0);
    MapAtlas(MakeHash(0xA7), 8, 0);

    m_Manager->LoadGIData(m_Folder);
    EXPECT_TRUE(Logged("Failed loading system data for hash: 0x" + Hash128ToString(missing)));
    // One missing file fails the whole system, and the failure is reported once.
    EXPECT_EQ(CountLogged("Failed loading system data for hash: 0x" + Hash128ToString(noNormals)), 1);
    EXPECT_FALSE(Logged("Failed loading system data for hash: 0x" + Hash128ToString(complete)));
    EXPECT_EQ(m_Manager->GetRegisteredSystemCount(), 1u);
    ASSERT_NE(m_Manager->GetUpdateManager(), nullptr);
    EXPECT_EQ(m_Manager->GetUpdateManager()->GetWorker().systems.size(), 1u);
    // The system's first albedo render is queued.
    ASSERT_EQ(m_Manager->GetMaterialUpdates().size(), 1u);
    EXPECT_EQ(m_Manager->GetMaterialUpdates()[0], MakeHash(1));

    // A later pass neither retries the failed data nor registers anything again.
    objtest::LoggedMessages().clear();
    // Update empties the queue of material updates. Without this step the entry of the first load
    // would still be there, and the check after the second load could not tell it from a repeated
    // registration.
    m_Manager->Update();
    EXPECT_TRUE(m_Manager->GetMaterialUpdates().empty());
    m_Manager->LoadGIData(m_Folder);
    EXPECT_FALSE(Logged("Failed loading system data"));
    EXPECT_TRUE(m_Manager->GetMaterialUpdates().empty());
    EXPECT_EQ(m_Manager->GetRegisteredSystemCount(), 1u);
}

TEST_F(EnlightenRuntimeManagerTest, TwoSystemsShareTheirAtlasTexturesUntilBothAreGone)
{
    // Both systems lie in one atlas 8 texels wide: A covers columns 0 to 3 and B columns 4 to 7.
    const Hash128 dataA = MakeHash(0xAA), dataB = MakeHash(0xBB), atlasHash = MakeHash(0xA7);
    WriteSystem(dataA, MakeHash(1));
    WriteSystem(dataB, MakeHash(2));
    MapSystem(MakeHash(1), dataA, 0, 0);
    MapSystem(MakeHash(2), dataB, 0, 4);
    MapAtlas(atlasHash, 8, 0);
    m_Manager->LoadGIData(m_Folder);
    ASSERT_EQ(m_Manager->GetRegisteredSystemCount(), 2u);
    // Before any output exists the table gives black and says so.
    EXPECT_TRUE(Logged("GI output for inputsystem: " + Hash128ToString(MakeHash(1)) + " (" +
                       Hash128ToString(dataA) + ") is missing."));
    ASSERT_EQ(m_Settings->GetGIOutputRecords().size(), 1u);
    EXPECT_EQ(m_Settings->GetGIOutputRecords()[0].ids[0], BlackTextureID());

    // Albedo 0.5 (system A) and 1.0 (system B) under a white environment.
    FillAlbedo(dataA, 128);
    FillAlbedo(dataB, 255);
    // The test wrote into the buffers directly, which the manager does not notice, so it reports
    // both systems before Update solves them.
    ASSERT_TRUE(m_Manager->IssueAlbedoUpdate(MakeHash(1)));
    ASSERT_TRUE(m_Manager->IssueAlbedoUpdate(MakeHash(2)));
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetFrameCounter(), 1u);
    // Two systems were solved, yet the version moves by one: it counts updates that changed the
    // output, not systems.
    EXPECT_EQ(m_Manager->GetOutputVersion(), 1);

    ASSERT_EQ(m_Manager->GetAtlasCount(), 1u);
    GIAtlasTextures* atlas = m_Manager->FindAtlas(atlasHash);
    ASSERT_NE(atlas, nullptr);
    // Each of the two systems holds one reference on the shared atlas record.
    EXPECT_EQ(atlas->referenceCount.load(), 2);
    Texture2D* irradiance = m_Manager->GetSystemOutputTexture(dataA, 0);
    ASSERT_NE(irradiance, nullptr);
    EXPECT_EQ(irradiance, m_Manager->GetSystemOutputTexture(dataB, 0));
    EXPECT_EQ(irradiance->GetDataWidth(), 8);
    EXPECT_EQ(std::string(irradiance->GetName()), "Zelva GI SystemTex RGBM");
    EXPECT_EQ(m_Manager->GetSystemOutputTexture(dataA, 2), nullptr); // non-directional: none made
    const std::uint8_t* texels = irradiance->GetImageData(0);
    // The two texels are neighbours on either side of the border in row 3. Texel (3, 3), at index
    // 3 * 8 + 3 = 27, is the last column of A and shows 0.5; index 28 is the first column of B and
    // shows 1.0. A wrong offset or row length would mix them up.
    EXPECT_NEAR(DecodeTexel(texels + (3 * 8 + 3) * 4), 0.5f, 0.02f);
    EXPECT_NEAR(DecodeTexel(texels + (3 * 8 + 4) * 4), 1.0f, 0.02f);
    // The table held black until now. Rebuilding it puts the real texture into slot 0, while slot
    // 2, for which no texture was made, stays black.
    m_Manager->UpdateOutputTextureTable();
    EXPECT_EQ(m_Settings->GetGIOutputRecords()[0].ids[0], irradiance->GetTextureID());
    EXPECT_EQ(m_Settings->GetGIOutputRecords()[0].ids[2], BlackTextureID());

    // Nothing changed: nothing is solved or uploaded again.
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetOutputVersion(), 1);

    // One system leaves: the record stays for the other.
    const int textureID = irradiance->GetInstanceID();
    // LoadGIData compares what is registered with the mapping, so taking B out of the mapping is
    // enough to have it unregistered and its data dropped.
    Mapping().systems.pop_back();
    m_Manager->LoadGIData(std::string());
    EXPECT_EQ(m_Manager->GetRegisteredSystemCount(), 1u);
    EXPECT_EQ(m_Manager->GetStore().FindSystemData(dataB), nullptr);
    m_Manager->Update();
    EXPECT_EQ(atlas->referenceCount.load(), 1);
    EXPECT_NE(Object::IDToPointer(textureID), nullptr);

    // Both gone: released at the end of the next update.
    Mapping().systems.clear();
    m_Manager->LoadGIData(std::string());
    // LoadGIData alone does not free the atlas, although no system is registered any more; it
    // takes the next Update.
    EXPECT_EQ(m_Manager->GetAtlasCount(), 1u);
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetAtlasCount(), 0u);
    // The pointers irradiance and atlas are dangling from here on, which is why the texture is
    // looked up by the instance ID saved earlier.
    EXPECT_EQ(Object::IDToPointer(textureID), nullptr);
}

TEST_F(EnlightenRuntimeManagerTest, AMappingOffsetOutsideTheAtlasGetsNoOutput)
{
    const Hash128 data = MakeHash(0xAA);
    WriteSystem(data, MakeHash(1));
    // The system would end at 6 + 4 = 10, past the atlas edge at 8.
    MapSystem(MakeHash(1), data, 0, 6); // 4 texels wide at x = 6 in an 8-texel atlas
    MapAtlas(MakeHash(0xA7), 8, 0);
    m_Manager->LoadGIData(m_Folder);
    GIAtlasTextures* atlas = nullptr;
    // The refusal shows in both results: the returned pointer is null and the atlas argument is
    // left null, so a caller cannot go on with half a result.
    EXPECT_EQ(m_Manager->GetSystemOutputPointer(MakeHash(1), &atlas, 0), nullptr);
    EXPECT_EQ(atlas, nullptr);
    m_Manager->Update();
    // With no system able to write into it, the atlas is not created at all.
    EXPECT_EQ(m_Manager->GetAtlasCount(), 0u);
}

TEST_F(EnlightenRuntimeManagerTest, EmissionIsWrittenIntoTheRenderersRectangleAndUploadedOnce)
{
    const Hash128 data = MakeHash(0xAA);
    WriteSystem(data, MakeHash(1));
    MapSystem(MakeHash(1), data, 0, 0);
    MapAtlas(MakeHash(0xA7), 8, 0);
    Light* rendererStandIn = LooseLight(); // any object: the mapping keys renderers by instance ID
    GIRendererInformation renderer;
    renderer.renderer = PPtr<Object>(rendererStandIn);
    // The first two numbers scale and the last two shift, in fractions of the system. On 4 texels,
    // x runs from 0.5 * 4 = 2 to 4 and y from 0 to 2, which is the rectangle checked below.
    renderer.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, 0.5f, 0.0f);
    renderer.systemId = 0;
    Mapping().renderers.push_back(renderer);
    Mapping().systems[0].rendererSize = 1;
    // Renderers are found by instance ID through a lookup, so it has to be rebuilt after the list
    // was changed and before SetEmissive is called.
    Mapping().RebuildRendererLookup();
    m_Manager->LoadGIData(m_Folder);

    // An ID the mapping does not know is refused by both calls, and nothing is queued for it.
    EXPECT_FALSE(m_Manager->SetEmissive(rendererStandIn->GetInstanceID() + 1000, ColorRGBAf(1, 1, 1, 1)));
    EXPECT_FALSE(m_Manager->UpdateMaterialsForRenderer(rendererStandIn->GetInstanceID() + 1000));
    EXPECT_TRUE(m_Manager->GetAlbedoUploads().empty());

    ASSERT_TRUE(m_Manager->SetEmissive(rendererStandIn->GetInstanceID(), ColorRGBAf(1, 1, 1, 1)));
    ASSERT_TRUE(m_Manager->SetEmissive(rendererStandIn->GetInstanceID(), ColorRGBAf(1, 1, 1, 1)));
    // Both calls touched the same system, which is queued once, so repeated changes within a frame
    // cost one upload.
    EXPECT_EQ(m_Manager->GetAlbedoUploads().size(), 1u);
    const std::uint32_t* emission = m_Manager->GetStore().FindSystemData(data)->emissionBuffer;
    ASSERT_NE(emission, nullptr);
    // The right half of the top two rows.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const bool inside = x >= 2 && y < 2;
            EXPECT_NEAR(DecodeTexel(reinterpret_cast<const std::uint8_t*>(emission + y * 4 + x)), inside ? 1.0f : 0.0f,
                        0.02f)
                << x << "," << y;
        }
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetAlbedoBatches(), 1);
    EXPECT_TRUE(m_Manager->GetAlbedoUploads().empty());

    // Without albedo-workspace material data there is nowhere to write.
    Enlighten::FreeKitObject(m_Manager->GetStore().FindSystemData(data)->albedoWorkspaceMaterial);
    // The object has just been freed. The null pointer tells SetEmissive that the data is gone and
    // keeps the manager from using or freeing it again.
    m_Manager->GetStore().FindSystemData(data)->albedoWorkspaceMaterial = nullptr;
    EXPECT_FALSE(m_Manager->SetEmissive(rendererStandIn->GetInstanceID(), ColorRGBAf(1, 1, 1, 1)));
    EXPECT_TRUE(m_Manager->GetAlbedoUploads().empty());
}

TEST_F(EnlightenRuntimeManagerTest, SynchronousModeRunsUpdatesUntilEverySystemIsDone)
{
    m_Manager->LoadGIData(std::string()); // creates the update manager, nothing registered
    m_Manager->SetSynchronousMode(true);
    m_Manager->Update();
    // With nothing registered, one kit update is enough for the loop to end.
    EXPECT_EQ(m_Manager->GetFrameCounter(), 1u);
    EXPECT_EQ(m_Manager->GetUpdateManager()->GetUpdateCount(), 1);

    WriteSystem(MakeHash(0xAA), MakeHash(1));
    MapSystem(MakeHash(1), MakeHash(0xAA), 0, 0);
    MapAtlas(MakeHash(0xA7), 8, 0);
    m_Manager->LoadGIData(m_Folder);
    m_Manager->Update();
    // The frame counter goes up by one per call of Update, however many kit updates the
    // synchronous loop needed inside it.
    EXPECT_EQ(m_Manager->GetFrameCounter(), 2u);
    EXPECT_EQ(m_Manager->GetOutputVersion(), 1);
}

TEST_F(EnlightenRuntimeManagerTest, TheEnvironmentIsSentWhenItsHashChangesAndRemovedWhenDark)
{
    m_Manager->LoadGIData(std::string());
    m_Manager->Update();
    const Hash128 white = m_Manager->GetEnvironmentHashSent();
    EXPECT_NE(white, Hash128());

    // Intensity 0: removed once, and it stays removed.
    m_Render->SetAmbientIntensity(0.0f);
    m_Manager->Update();
    // The zero hash stands for no environment sent. The second Update below shows that this state
    // is stable.
    EXPECT_EQ(m_Manager->GetEnvironmentHashSent(), Hash128());
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetEnvironmentHashSent(), Hash128());

    // A black flat colour with a positive intensity is no environment either.
    m_Render->SetAmbientIntensity(1.0f);
    m_Render->SetAmbientSkyColor(ColorRGBAf(0, 0, 0, 1));
    EXPECT_EQ(GetEnvironmentHash(*m_Render), Hash128());
    // The trilight gradient hashes all three colours.
    m_Render->SetAmbientMode(kAmbientModeTrilight);
    // Taken before the ground colour alone is changed, so that the difference below can come from
    // no other setting.
    const Hash128 gradient = GetEnvironmentHash(*m_Render);
    m_Render->SetAmbientGroundColor(ColorRGBAf(0.3f, 0.2f, 0.1f, 1));
    EXPECT_NE(GetEnvironmentHash(*m_Render), gradient);
    // Faces take equator, equator, sky, ground, equator, equator.
    std::vector<float> cube(2 * 2 * 6 * 4);
    m_Render->SetAmbientSkyColor(ColorRGBAf(1, 1, 1, 1));
    m_Render->SetAmbientEquatorColor(ColorRGBAf(0, 0, 0, 1));
    m_Render->SetAmbientGroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    ASSERT_TRUE(BuildEnvironment(*m_Render, 2, cube.data()));
    // The ground colour 0.5 goes through an 8-bit value on its way: 0.5 * 255 rounds to 128, which
    // is about 0.216 in linear space. Converting 0.5 directly would give about 0.214 and miss the
    // tolerance of 1e-4.
    const float expected[6] = {0, 0, 1, ConvertSrgbByte(128), 0, 0};
    for (int face = 0; face < 6; ++face)
    {
        // A face has 2 x 2 texels of four floats, so its first texel starts at face * 16 and its
        // alpha is three floats further on.
        EXPECT_NEAR(cube[std::size_t(face) * 16], expected[face], 1e-4f) << face;
        EXPECT_EQ(cube[std::size_t(face) * 16 + 3], 1.0f);
    }
}

// Each frame sends the environment of the settings as they are now, whichever of them
// changed since the last frame (also to a value equal to the old one but for its sign, which
// hashes differently) and however many frames it stayed the same before.
TEST_F(EnlightenRuntimeManagerTest, EveryChangeOfTheAmbientSettingsReachesTheEnvironmentSent)
{
    m_Manager->LoadGIData(std::string());
    m_Render->SetAmbientMode(kAmbientModeTrilight);
    m_Render->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    m_Render->SetAmbientEquatorColor(ColorRGBAf(0.25f, 0.25f, 0.25f, 1));
    m_Render->SetAmbientGroundColor(ColorRGBAf(0, 0.1f, 0, 1));
    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    // The changes build on one another and their order matters. The alpha case repeats -0.0 so
    // that alpha alone differs. The cases without intensity and with a black sky both give the
    // zero hash, so they need neighbours with an environment, or the check against the previous
    // hash would fail.
    const Case cases[] = {
        {"the sky colour", [&] { m_Render->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.6f, 0.5f, 1)); }},
        {"the equator colour", [&] { m_Render->SetAmbientEquatorColor(ColorRGBAf(0.2f, 0.25f, 0.25f, 1)); }},
        {"the ground colour's sign", [&] { m_Render->SetAmbientGroundColor(ColorRGBAf(-0.0f, 0.1f, 0, 1)); }},
        {"the ground colour's alpha",
         [&] { m_Render->SetAmbientGroundColor(ColorRGBAf(-0.0f, 0.1f, 0, 0.5f)); }},
        {"the intensity", [&] { m_Render->SetAmbientIntensity(0.75f); }},
        {"the colour space", [&] { lighttest::ChosenColorSpace() = 1; }},
        {"no intensity", [&] { m_Render->SetAmbientIntensity(0.0f); }},
        {"an intensity again", [&] { m_Render->SetAmbientIntensity(1.5f); }},
        {"the flat mode", [&] { m_Render->SetAmbientMode(kAmbientModeFlat); }},
        {"a black sky", [&] { m_Render->SetAmbientSkyColor(ColorRGBAf(0, 0, 0, 1)); }},
        {"a sky again", [&] { m_Render->SetAmbientSkyColor(ColorRGBAf(0.1f, 0, 0, 1)); }},
        // Without a material the sky mode hashes its colour as the flat mode does.
        {"the skybox mode without a material, another sky",
         [&]
         {
             // Mode and colour change together because the mode alone would not alter the hash:
             // without a material it equals that of the flat mode. The step from 0.1 to 0.2 in the
             // sky colour makes the difference.
             m_Render->SetAmbientMode(kAmbientModeSkybox);
             m_Render->SetAmbientSkyColor(ColorRGBAf(0.2f, 0, 0, 1));
         }},
    };
    m_Manager->Update();
    Hash128 last = m_Manager->GetEnvironmentHashSent();
    EXPECT_EQ(last, GetEnvironmentHash(*m_Render));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.change();
        // The expected hash is computed from the settings before Update runs. The first Update
        // must pick up the change, and the second must keep it.
        const Hash128 expected = GetEnvironmentHash(*m_Render);
        EXPECT_NE(expected, last);
        m_Manager->Update();
        EXPECT_EQ(m_Manager->GetEnvironmentHashSent(), expected);
        m_Manager->Update();
        EXPECT_EQ(m_Manager->GetEnvironmentHashSent(), expected);
        last = expected;
    }
}

TEST_F(EnlightenRuntimeManagerTest, ChangingOneLightSendsOneRemovalAndOneAddition)
{
    m_Manager->LoadGIData(std::string());
    Light* a = SceneLight(kLightPoint, "a");
    Light* b = SceneLight(kLightSpot, "b");
    Light* baked = SceneLight(kLightPoint, "baked");
    a->SetLightmappingMode(4);
    b->SetLightmappingMode(4);
    baked->SetLightmappingMode(2); // with baked and real-time lightmaps on, only mode 4 counts
    m_Manager->Update();
    const HLRTManager& kit = *m_Manager->GetUpdateManager();
    ASSERT_EQ(kit.GetLightCount(), 2u);
    // The kit knows a light by an ID made from the hash of its state. A changed light thus appears
    // under a new ID: the old record is removed and another added, while unchanged lights keep
    // theirs.
    const Hash128 hashA = GetLightStateHash(*a), hashB = GetLightStateHash(*b);
    ASSERT_NE(kit.FindLight(HashToGeoGuid(hashB)), nullptr);
    // This is a copy, not a reference, because the next Update changes the kit's set of lights and
    // the original record may not stay where it is.
    const Enlighten::InputLight before = *kit.FindLight(HashToGeoGuid(hashB));

    a->SetColor(ColorRGBAf(1, 0, 0, 1));
    m_Manager->Update();
    EXPECT_EQ(kit.GetLightCount(), 2u);
    EXPECT_EQ(kit.FindLight(HashToGeoGuid(hashA)), nullptr);
    ASSERT_NE(kit.FindLight(HashToGeoGuid(GetLightStateHash(*a))), nullptr);
    EXPECT_EQ(std::memcmp(kit.FindLight(HashToGeoGuid(hashB)), &before, sizeof(before)), 0);
    // The manager's own count has to stay in step with the kit's, or later differences would be
    // computed from a wrong list.
    EXPECT_EQ(m_Manager->GetGILightCount(), 2u);

    // Without baked lightmaps every mode takes part.
    m_Settings->GetGISettings().enableBakedLightmaps = false;
    m_Manager->Update();
    EXPECT_EQ(kit.GetLightCount(), 3u);
}

TEST_F(EnlightenRuntimeManagerTest, LightsConvertIntoTheKitsRecord)
{
    // Checked at compile time, so that moving a field of the record stops the build instead of
    // giving wrong lighting.
    static_assert(offsetof(Enlighten::InputLight, position) == 16 && offsetof(Enlighten::InputLight, direction) == 32 &&
                      offsetof(Enlighten::InputLight, colour) == 80 && offsetof(Enlighten::InputLight, range) == 100 &&
                      offsetof(Enlighten::InputLight, spotAngle) == 104 &&
                      offsetof(Enlighten::InputLight, innerAngle) == 108 &&
                      offsetof(Enlighten::InputLight, falloff) == 136,
                  "record layout");
    Enlighten::LightFalloffTable table;
    FillLightFalloffTable(table);
    EXPECT_EQ(table.values[0], 0.0f);
    // Entry 8 belongs to 0.25, and the curve takes the square of that, 0.0625.
    EXPECT_FLOAT_EQ(table.values[8], LightAttenuationCurve(0.25f * 0.25f));

    Light* spot = SceneLight(kLightSpot, "spot");
    spot->SetSpotAngle(30.0f);
    spot->SetRange(7.0f);
    spot->SetIntensity(2.0f);
    Enlighten::InputLight record;
    ASSERT_TRUE(ConvertLightToInputLight(*spot, &table, record));
    EXPECT_EQ(record.type, 0);
    EXPECT_EQ(record.enabled, 1);
    EXPECT_FLOAT_EQ(record.spotAngle, 3.14159265f / 6.0f);
    // The factor applies to the tangent of the half angle, not to the angle. For 30 degrees,
    // tan(15 degrees) = 0.268 times 0.71875 is 0.193, which gives an inner angle of about 21.8
    // degrees.
    EXPECT_FLOAT_EQ(record.innerAngle, 2.0f * std::atan(0.71875f * std::tan(3.14159265f / 12.0f)));
    EXPECT_EQ(record.range, 7.0f);
    // The fourth component is 1 for a position and 0 for a direction, so a translation moves the
    // first and leaves the second alone.
    EXPECT_EQ(record.position[3], 1.0f);
    EXPECT_EQ(record.direction[3], 0.0f);
    EXPECT_NEAR(record.direction[2], 1.0f, 1e-5f); // an unrotated light looks along +Z
    // The record stores a pointer to the caller's table, not a copy, so the table has to outlive
    // the records made with it.
    EXPECT_EQ(record.falloff, &table);

    const struct
    {
        LightType type;
        int expected;
    } types[] = {{kLightDirectional, 2}, {kLightPoint, 1}};
    for (const auto& t : types)
    {
        // The row number is the distance of t from the start of the array, which works because the
        // loop takes t by reference.
        SCOPED_TRACE(testing::Message() << "row " << (&t - types));
        Light* light = SceneLight(t.type, "other");
        Enlighten::InputLight converted;
        ASSERT_TRUE(ConvertLightToInputLight(*light, &table, converted));
        EXPECT_EQ(converted.type, t.expected);
        EXPECT_EQ(converted.spotAngle, 0.0f);
        // A point light shines in all directions, so its direction stays zero even though an
        // unrotated spot light gives +Z.
        if (t.type == kLightPoint)
            EXPECT_EQ(converted.direction[2], 0.0f);
    }
    Light* dark = SceneLight(kLightPoint, "dark");
    dark->SetBounceIntensity(0.0f);
    // A light without bounce intensity adds nothing to indirect light, so the conversion returns
    // false and yields no record to use.
    EXPECT_FALSE(ConvertLightToInputLight(*dark, &table, record));

    // A directional light's position does not change its state.
    Light* sun = SceneLight(kLightDirectional, "sun");
    const Hash128 before = GetLightStateHash(*sun);
    sun->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(5, 6, 7));
    // Since lights are told apart by this hash, moving a sun does not cause a removal and an
    // addition.
    EXPECT_EQ(GetLightStateHash(*sun), before);
}

TEST_F(EnlightenRuntimeManagerTest, ProbeSetsWriteIntoTheLightProbesRealtimeArray)
{
    const Hash128 listed = MakeHash(0x51), unlisted = MakeHash(0x52);
    m_Probes = lighttest::NewObjectOf<LightProbes>();
    LightProbeData& data = m_Probes->GetWritableData();
    // Three probes, of which the set covers the two from offset 1 on. Probe 0 belongs to no set
    // and must keep its zeros.
    data.m_Positions.resize_initialized(3, Vector3f(0, 0, 0));
    ProbeSetIndex set;
    set.m_Hash = listed;
    set.m_Offset = 1;
    set.m_Size = 2;
    data.m_ProbeSets.push_back(set);
    m_Settings->SetLightProbes(m_Probes);
    Write(listed, kGIProbeSetCore, KitFile(27, 128, false, 5, 2, 0, MakeHash(7)));
    Write(unlisted, kGIProbeSetCore, KitFile(27, 128, false, 5, 2, 0, MakeHash(8)));
    m_Render->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));

    m_Manager->LoadGIData(m_Folder);
    // Files for two sets are on disk, but the light probes list one. The list decides, not the
    // folder.
    EXPECT_EQ(m_Manager->GetRegisteredProbeSetCount(), 1u);
    ASSERT_EQ(m_Manager->GetRealtimeProbes().size(), 3u);
    // The light probes point straight into the manager's array instead of holding a copy. If that
    // array is resized or freed, their pointer has to be renewed.
    EXPECT_EQ(m_Probes->GetRealtimeProbes(), m_Manager->GetRealtimeProbes().data());

    // A set the light probes do not list is skipped without a message.
    objtest::LoggedMessages().clear();
    Enlighten::KitObject* core = nullptr;
    ASSERT_TRUE(LoadGIProbeSetCore(m_Folder, unlisted, -1, false, &core));
    // AddProbeSet refuses the core here, so the test still owns it and frees it below.
    EXPECT_FALSE(m_Manager->AddProbeSet(unlisted, core, m_Probes));
    EXPECT_TRUE(objtest::LoggedMessages().empty());
    Enlighten::FreeKitObject(core);

    m_Manager->Update();
    const float c = GammaToLinearSpace(0.5f);
    const SHProbeL1* probes = m_Probes->GetRealtimeProbes();
    EXPECT_EQ(probes[0].sh[0], 0.0f); // before the set's offset
    for (int p = 1; p < 3; ++p)
        for (int channel = 0; channel < 3; ++channel)
        {
            // A channel takes four floats, the constant term first and then three directional
            // ones. Uniform light has no direction, so the first is the linear value of 0.5, about
            // 0.214, and the other three are zero.
            EXPECT_NEAR(probes[p].sh[channel * 4], c, 1e-4f);
            for (int k = 1; k < 4; ++k)
                EXPECT_NEAR(probes[p].sh[channel * 4 + k], 0.0f, 1e-4f);
        }

    // The light probes go away: their data is unloaded.
    m_Settings->SetLightProbes(nullptr);
    // The unloading happens in LoadGIData, not when the light probes are taken out of the
    // settings.
    m_Manager->LoadGIData(std::string());
    EXPECT_EQ(m_Manager->GetRegisteredProbeSetCount(), 0u);
    EXPECT_EQ(m_Manager->GetStore().FindProbeSetCore(listed), nullptr);
    EXPECT_TRUE(m_Manager->GetRealtimeProbes().empty());
}

TEST_F(EnlightenRuntimeManagerTest, ASkyboxEnvironmentIsKeyedByItsMaterialAndRenderedIntoTheCube)
{
    Zelva::Material* sky = static_cast<Zelva::Material*>(
        Object::AllocateAndAssignInstanceID(Zelva::Material::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    Keep(sky);
    const Hash128 flat = GetEnvironmentHash(*m_Render);
    m_Render->SetAmbientMode(kAmbientModeSkybox);
    // Mode 0 without a material is the flat colour.
    EXPECT_EQ(GetEnvironmentHash(*m_Render), flat);
    m_Render->SetSkyboxMaterial(sky);
    const Hash128 skybox = GetEnvironmentHash(*m_Render);
    EXPECT_NE(skybox, flat);
    // The flags belong to the material, and changing them changes the hash too. An edit to the
    // same material is thus noticed, not just its replacement by another.
    sky->SetGlobalIlluminationFlags(2);
    EXPECT_NE(GetEnvironmentHash(*m_Render), skybox);

    // Without render textures the build fails: the environment is removed, silently, and the
    // hash is kept so the build is not retried every frame.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().supportsRenderTextures = false;
    m_Manager->LoadGIData(std::string());
    m_Manager->Update();
    // The hash matches the settings although the build failed, which keeps the manager from trying
    // again until a setting changes.
    EXPECT_EQ(m_Manager->GetEnvironmentHashSent(), GetEnvironmentHash(*m_Render));
    EXPECT_TRUE(objtest::LoggedMessages().empty());

    // With a render target the six faces are drawn and every texel gets alpha 1.
    GetGraphicsCaps().supportsRenderTextures = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] = false;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    CreateTempRenderTexturePool();
    lighttest::UseRealFactory<RenderTexture>();
    // The buffer starts at -1, so a texel that was not written fails the alpha check below.
    std::vector<float> cube(8 * 8 * 6 * 4, -1.0f);
    const bool built = BuildEnvironment(*m_Render, 8, cube.data());
    GetTempRenderTexturePool()->ReleaseAllTempBuffers();
    // The caps are global and are put back before the result is asserted. A failed ASSERT_TRUE
    // leaves the test at once and would pass the changed caps on to the tests that follow.
    GetGraphicsCaps() = savedCaps;
    ASSERT_TRUE(built);
    for (std::size_t i = 0; i < cube.size(); i += 4)
        ASSERT_EQ(cube[i + 3], 1.0f) << i;
}

TEST_F(EnlightenRuntimeManagerTest, AChangedCpuUsageRebuildsTheUpdateManagerWithEverythingRegistered)
{
    WriteSystem(MakeHash(0xAA), MakeHash(1));
    MapSystem(MakeHash(1), MakeHash(0xAA), 0, 0);
    MapAtlas(MakeHash(0xA7), 8, 0);
    // Set before LoadGIData, which creates the update manager with the solve settings of that
    // moment.
    m_Settings->GetGISettings().indirectOutputScale = 2.0f;
    m_Manager->LoadGIData(m_Folder);
    EXPECT_EQ(m_Manager->GetWorkerCount(), 1); // 25 % of 4 processors
    EXPECT_EQ(m_Manager->GetSolveProperties().mode, 2);
    EXPECT_EQ(m_Manager->GetUpdateManager()->GetSolveProperties().indirectOutputScale, 2.0f);
    m_Manager->Update();

    m_Settings->SetRuntimeCPUUsage(100);
    // The new usage is noticed in Update, which replaces the update manager. Pointers from
    // GetUpdateManager must not be kept across such a call, so the test fetches it again.
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetWorkerCount(), 4);
    ASSERT_NE(m_Manager->GetUpdateManager(), nullptr);
    EXPECT_EQ(m_Manager->GetUpdateManager()->GetThreadGroup()->GetThreadCount(), 4);
    EXPECT_EQ(m_Manager->GetUpdateManager()->GetWorker().systems.size(), 1u);
    EXPECT_EQ(m_Manager->GetRegisteredSystemCount(), 1u);
    // The data was kept: the new kit system writes into the same atlas again.
    EXPECT_NE(m_Manager->GetStore().FindSystemData(MakeHash(0xAA)), nullptr);
    EXPECT_EQ(m_Manager->GetAtlasCount(), 1u);
    // One reference, not two: the old kit system gave up its own before the new one took the atlas
    // over.
    EXPECT_EQ(m_Manager->FindAtlas(MakeHash(0xA7))->referenceCount.load(), 1);

    // Without lightmap settings the solve uses 1.0 for its three settings.
    StoreManagerInContext(ManagerContext::kLightmapSettings, nullptr);
    m_Manager->RefreshSolveProperties(false);
    // The scale was 2.0 before, so 1.0 shows that the default is applied and the old value is not
    // kept.
    EXPECT_EQ(m_Manager->GetSolveProperties().indirectOutputScale, 1.0f);
    EXPECT_EQ(m_Manager->GetSolveProperties().bounceScale, 1.0f);
    StoreManagerInContext(ManagerContext::kLightmapSettings, m_Settings);
}

// The manager is the debug snapshots' data source: the input buffers while they exist, the
// system's region of its atlas output, and a hash that moves with the output uploads.
TEST_F(EnlightenRuntimeManagerTest, SnapshotsShowTheSystemsBuffersAndItsAtlasRegion)
{
    const Hash128 data = MakeHash(0xAA), id = MakeHash(1), unknown = MakeHash(9);
    WriteSystem(data, id);
    MapSystem(id, data, 0, 4); // 4 x 4 texels at x = 4 of an 8-texel atlas
    MapAtlas(MakeHash(0xA7), 8, 0);
    m_Manager->LoadGIData(m_Folder);
    IGISnapshotSource& source = *m_Manager;
    EXPECT_EQ(source.GetSceneMapping(), &Mapping());

    // No buffers yet: asking does not create them.
    int width = 0, height = 0;
    EXPECT_FALSE(GetGISnapshotSize(source, id, kGISnapshotAlbedo, width, height));
    // Reads the field directly, because GetAlbedoBuffer would create the buffer and spoil the
    // check.
    EXPECT_EQ(m_Manager->GetStore().FindSystemData(data)->albedoBuffer, nullptr);
    EXPECT_FALSE(GetGISnapshotSize(source, unknown, kGISnapshotOutput0, width, height));

    FillAlbedo(data, 128);
    // The caller owns the texture it gets and has to destroy it, as happens after each successful
    // snapshot here.
    Texture2D* albedo = CreateGISnapshotTexture(source, id, kGISnapshotAlbedo);
    ASSERT_NE(albedo, nullptr);
    EXPECT_EQ(std::string(albedo->GetName()), "Zelva GI textype:1 (4x4)");
    for (int i = 0; i < 4 * 4 * 4; ++i)
        ASSERT_EQ(albedo->GetImageData(0)[i], 128) << i;
    Object::DestroySingleObject(albedo);
    // The emission buffer came with the albedo one, zeroed.
    Texture2D* emission = CreateGISnapshotTexture(source, id, kGISnapshotEmission);
    ASSERT_NE(emission, nullptr);
    EXPECT_EQ(emission->GetImageData(0)[5], 0);
    Object::DestroySingleObject(emission);

    // The solved output: the snapshot is the system's own region of the atlas texture.
    const Hash128 outputHash = GetGISnapshotHash(source, id, kGISnapshotOutput0);
    // The hash was taken before this solve, so the difference below comes from the new output.
    ASSERT_TRUE(m_Manager->IssueAlbedoUpdate(id));
    m_Manager->Update();
    ASSERT_EQ(m_Manager->GetOutputVersion(), 1);
    EXPECT_NE(GetGISnapshotHash(source, id, kGISnapshotOutput0), outputHash);
    Texture2D* output = CreateGISnapshotTexture(source, id, kGISnapshotOutput0);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetDataWidth(), 4);
    EXPECT_EQ(output->GetDataHeight(), 4);
    // The atlas has 8 texels per row and the system starts at column 4, so its row y begins at
    // texel y * 8 + 4, while the snapshot's begins at y * 4. For row 1 that is byte 48 against
    // byte 16.
    const std::uint8_t* atlas = m_Manager->GetSystemOutputTexture(data, 0)->GetImageData(0);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(output->GetImageData(0) + y * 4 * 4, atlas + (y * 8 + 4) * 4, 4 * 4), 0) << y;
    Object::DestroySingleObject(output);

    // Nothing to show: no directional output, no input points in this kit, and the no-data types.
    for (int type : {int(kGISnapshotNone), int(kGISnapshotOutput1), 5, 6, int(kGISnapshotInputLighting), 8})
        EXPECT_EQ(CreateGISnapshotTexture(source, id, type), nullptr) << type;
    // The list starts with three entries so that emptying it can be seen. True with an empty list
    // means a known system without input points; false means an unknown system.
    std::vector<GIInputLightingPoint> points(3);
    EXPECT_TRUE(source.ReadInputLighting(id, points));
    EXPECT_TRUE(points.empty());
    EXPECT_FALSE(source.ReadInputLighting(unknown, points));

    // Released buffers show nothing until they are rendered again.
    source.ReleaseInputBuffers();
    // The system is still registered, so a null result here means missing buffers, not a missing
    // system.
    EXPECT_EQ(CreateGISnapshotTexture(source, id, kGISnapshotAlbedo), nullptr);
    EXPECT_EQ(CreateGISnapshotTexture(source, id, kGISnapshotEmission), nullptr);
}
