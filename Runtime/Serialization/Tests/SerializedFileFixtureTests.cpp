// Serialized files laid out byte by byte by a stand-alone script (Fixtures/
// write_serialized_file.py, no engine code), read back through SerializedFile and the
// persistent manager: header fields, both stored type-tree layouts, the object table, the
// script types, the external references and the objects' values, for format versions 0 and 2
// to 15 in both byte orders, with and without type trees; and one broken file per acceptance
// rule. A misreading that the engine's own writer shares with the reader shows up here.

#include "Runtime/Serialization/Tests/PersistentManagerTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

using namespace pmtest;

namespace
{
// The values below are the script's constants: the two must be changed together. The class
// ID is one that no class of the engine or of the other tests in this program takes.
constexpr ClassIDType kFixtureClassID = 302;
constexpr int32_t kScriptTypeID = -1;
constexpr int32_t kTargetPlatform = 19;
const char* const kEngineVersion = "3.4.5b6";
const char* const kEngineVersionNoTrees = "3.4.5b6\n2";
constexpr uint32_t kDataOffset = 1024;
constexpr int32_t kResetAfter = 77;

// The class the files hold: an int, a float, an aligned string and an int, version 3.
class FixtureThing : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(FixtureThing, "FixtureThing", EditorExtension, kFixtureClassID, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    FixtureThing(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    void Reset() override
    {
        m_Count = 0;
        m_Scale = 0.0f;
        m_Label.clear();
        m_After = kResetAfter;
    }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(3);
        Super::Transfer(transfer);
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Label, "m_Label");
        transfer.Transfer(m_After, "m_After");
    }
    int32_t m_Count = 0;
    float m_Scale = 0.0f;
    std::string m_Label;
    int32_t m_After = 0;
};
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(FixtureThing)

void EnsureFixtureClass()
{
    EnsureClasses();
    if (Object::ClassIDToRTTI(kFixtureClassID) != nullptr)
        return;
    FixtureThing::RegisterClass();
    Object::InitializeAllClasses();
}

// Runs the script into folder; on failure error says why.
bool WriteFixtureFiles(const std::string& folder, std::string& error)
{
    const std::string script = std::string(ZELVA_TEST_SOURCE_DIR) + "/Fixtures/write_serialized_file.py";
    const std::string command = "python3 '" + script + "' '" + folder + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        error = "could not start: " + command;
        return false;
    }
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    const int status = pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        error = "python3 was not found on PATH; it is needed to write the fixture files with " + script +
                "\n" + output;
    else
        error = "the fixture script failed (" + command + "):\n" + output;
    return false;
}

struct Variant
{
    uint32_t version;
    bool bigEndian;
    bool trees;

    std::string Name() const
    {
        return "v" + std::to_string(version) + (bigEndian ? "-be" : "-le") + (trees ? "-trees" : "-notrees") +
               ".assets";
    }
    int64_t LocalID(int object) const
    {
        if (version >= 14)
            return object == 0 ? -0x100000002LL : 0x300000005LL;
        return object == 0 ? -7 : 0x12345678;
    }
    // Absolute positions (from the start of the file) and sizes of the two objects; six junk
    // bytes lie between them. Version 3 data has no alignment padding.
    uint32_t Start(int object) const
    {
        const uint32_t first = version >= 9 ? kDataOffset : 24u;
        return object == 0 ? first : first + Size(0) + 6;
    }
    uint32_t Size(int object) const
    {
        if (version == 3)
            return 21;
        return object == 0 ? 24u : 26u;
    }
};

std::vector<Variant> AllVariants()
{
    std::vector<Variant> variants;
    for (uint32_t version = 0; version <= 15; ++version)
        for (bool bigEndian : {false, true})
            for (bool trees : {true, false})
                // Without type trees a file needs the engine version text (version 7 on).
                if (version != 1 && (trees || version >= 7))
                    variants.push_back(Variant{version, bigEndian, trees});
    return variants;
}

struct ExpectedNode
{
    uint8_t level;
    const char* type;
    const char* name;
    int32_t byteSize;
    uint8_t isArray;
    uint32_t metaFlags;
    int16_t version;
};

// The class's layout as stored (the nested layout's "SInt32" reads as "int").
const ExpectedNode kCurrentNodes[] = {
    {0, "FixtureThing", "Base", -1, 0, 0x8000, 3},
    {1, "int", "m_Count", 4, 0, 0, 1},
    {1, "float", "m_Scale", 4, 0, 0, 1},
    {1, "string", "m_Label", -1, 0, 0x8000, 1},
    {2, "Array", "Array", -1, 1, 0x4001, 1},
    {3, "int", "size", 4, 0, 0x1, 1},
    {3, "char", "data", 1, 0, 0x1, 1},
    {1, "int", "m_After", 4, 0, 0, 1},
};
// The older layout of the script-typed record.
const ExpectedNode kOlderNodes[] = {
    {0, "FixtureThing", "Base", -1, 0, 0x8000, 2},
    {1, "string", "m_Label", -1, 0, 0x8000, 1},
    {2, "Array", "Array", -1, 1, 0x4001, 1},
    {3, "int", "size", 4, 0, 0x1, 1},
    {3, "char", "data", 1, 0, 0x1, 1},
    {1, "UInt16", "m_Flags", 2, 0, 0x4000, 1},
    {1, "int", "m_Count", 4, 0, 0, 1},
    {1, "float", "m_Scale", 4, 0, 0, 1},
};

// Version 3 trees store neither indexes nor meta flags.
template <size_t N>
void ExpectNodes(const TypeTree& tree, const ExpectedNode (&expected)[N], uint32_t formatVersion)
{
    const bool hasFlags = formatVersion != 3;
    const TypeTree::Nodes& nodes = tree.GetNodes();
    ASSERT_EQ(nodes.size(), N) << DebugPrintTypeTree(tree.Root());
    for (size_t i = 0; i < N; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        const TypeTreeIterator it(&tree, i);
        EXPECT_EQ(nodes[i].m_Level, expected[i].level);
        EXPECT_STREQ(it.Type(), expected[i].type);
        EXPECT_STREQ(it.Name(), expected[i].name);
        EXPECT_EQ(nodes[i].m_ByteSize, expected[i].byteSize);
        EXPECT_EQ(nodes[i].m_IsArray, expected[i].isArray);
        EXPECT_EQ(nodes[i].m_MetaFlag, hasFlags ? expected[i].metaFlags : 0u);
        EXPECT_EQ(nodes[i].m_Version, expected[i].version);
        EXPECT_EQ(nodes[i].m_Index, hasFlags ? int32_t(i) : -1);
    }
}

void ExpectWords(const uint32_t (&words)[4], uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    EXPECT_EQ(words[0], a);
    EXPECT_EQ(words[1], b);
    EXPECT_EQ(words[2], c);
    EXPECT_EQ(words[3], d);
}

struct FileReleaser
{
    void operator()(SerializedFile* file) const { file->Release(); }
};
typedef std::unique_ptr<SerializedFile, FileReleaser> FileHolder;

FileHolder OpenFile(const std::string& path, int32_t& result)
{
    FileHolder file(new SerializedFile());
    result = file->Init(path, nullptr, kSerializedFileCacheBlockSize, kSerializedFileCacheBlockCount, 0);
    return file;
}

// A fresh object whose fields hold values that no file stores.
ObjectHolder ProduceThing()
{
    EnsureFixtureClass();
    ObjectHolder holder(Object::Produce(kFixtureClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (FixtureThing* thing = dynamic_zelva_object_cast<FixtureThing>(holder.get()))
    {
        thing->m_Count = 555;
        thing->m_Scale = 555.0f;
        thing->m_Label = "stale";
        thing->m_After = 555;
    }
    return holder;
}

// The values the script stored in each object.
void ExpectObjectValues(const FixtureThing& thing, int object, bool trees)
{
    if (object == 0)
    {
        EXPECT_EQ(thing.m_Count, -123456789);
        EXPECT_EQ(thing.m_Scale, -3.75f);
        EXPECT_EQ(thing.m_Label, "fixed");
        EXPECT_EQ(thing.m_After, 0x0A0B0C0D);
    }
    else
    {
        EXPECT_EQ(thing.m_Count, 42);
        EXPECT_EQ(thing.m_Scale, 0.5f);
        EXPECT_EQ(thing.m_Label, "unalign");
        // The older layout has no "m_After": the read keeps what Reset set.
        EXPECT_EQ(thing.m_After, trees ? kResetAfter : 99);
    }
}

class SerializedFileFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureFixtureClass();
        ASSERT_STREQ(Object::ClassIDToString(kFixtureClassID), "FixtureThing");
        char pattern[] = "/tmp/zelva-sffixture-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_Folder = made;
        std::string error;
        ASSERT_TRUE(WriteFixtureFiles(m_Folder, error)) << error;
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder, ignored);
    }
    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }

    std::string m_Folder;
};
} // namespace

TEST_F(SerializedFileFixture, HeaderMetadataAndObjectsReadAsLaidOut)
{
    for (const Variant& v : AllVariants())
    {
        SCOPED_TRACE(v.Name());
        const std::string path = PathOf(v.Name());

        // The header, through the engine's decoder.
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), size_t(kSerializedFileHeaderSize));
        const SerializedFileHeader header = ReadSerializedFileHeader(bytes.data());
        EXPECT_EQ(header.m_Version, v.version);
        EXPECT_EQ(header.m_FileSize, bytes.size());
        // Object 2 ends the object data.
        const uint32_t dataEnd = v.Start(1) + v.Size(1);
        if (v.version >= 9)
        {
            EXPECT_EQ(header.m_FileSize, dataEnd);
            EXPECT_EQ(header.m_DataOffset, kDataOffset);
            EXPECT_EQ(header.m_Endianess, v.bigEndian ? 1 : 0);
            EXPECT_LE(kSerializedFileHeaderSize + header.m_MetadataSize, kDataOffset);
        }
        else
        {
            // The byte-order byte and the metadata follow the object data.
            EXPECT_EQ(header.m_MetadataSize, header.m_FileSize - dataEnd);
            EXPECT_EQ(bytes[dataEnd], v.bigEndian ? 1 : 0);
        }

        serialtest::LogCapture log;
        int32_t result = -99;
        FileHolder file = OpenFile(path, result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(file->GetFormatVersion(), v.version);
        EXPECT_EQ(file->ShouldSwapEndian(), v.bigEndian);
        EXPECT_EQ(file->IsTypeTreeEnabled(), v.trees);
        EXPECT_EQ(file->GetTargetPlatform(), v.version >= 8 ? kTargetPlatform : -2);
        EXPECT_EQ(file->GetEngineVersion(), v.version < 7 ? ""
                                            : v.trees     ? kEngineVersion
                                                          : kEngineVersionNoTrees);

        // Type records: hashes from version 13 on; before it a listed type always has a tree.
        const SerializedFile::TypeMap& types = file->GetTypes();
        if (v.version >= 13 || v.trees)
        {
            ASSERT_EQ(types.size(), 2u);
            const SerializedType& own = types.at(kFixtureClassID);
            const SerializedType& script = types.at(kScriptTypeID);
            ExpectWords(own.m_ScriptID.u32, 0, 0, 0, 0);
            if (v.version >= 13)
            {
                ExpectWords(own.m_TypeHash.u32, 0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
                ExpectWords(script.m_TypeHash.u32, 0xA1A2A3A4, 0xB1B2B3B4, 0xC1C2C3C4, 0xD1D2D3D4);
                ExpectWords(script.m_ScriptID.u32, 0x11111111, 0x22222222, 0x33333333, 0x44444444);
            }
            else
            {
                ExpectWords(own.m_TypeHash.u32, 0, 0, 0, 0);
                ExpectWords(script.m_ScriptID.u32, 0, 0, 0, 0);
            }
            ASSERT_EQ(own.m_OldType != nullptr, v.trees);
            ASSERT_EQ(script.m_OldType != nullptr, v.trees);
            if (v.trees)
            {
                ExpectNodes(*own.m_OldType, kCurrentNodes, v.version);
                ExpectNodes(*script.m_OldType, kOlderNodes, v.version);
                // The stored layout is the class's own (but for the alignment flags that
                // version 3 does not store).
                ObjectHolder probe = ProduceThing();
                ASSERT_NE(probe, nullptr);
                TypeTree built;
                ProxyTransfer proxy(built, 0, probe.get(), sizeof(FixtureThing));
                probe->VirtualRedirectTransfer(proxy);
                EXPECT_EQ(built == *own.m_OldType, v.version != 3) << DebugPrintTypeTree(built.Root());
            }
        }
        else
            EXPECT_TRUE(types.empty());

        // Object table: absolute byte starts, ascending local IDs.
        const SerializedFile::ObjectTable& objects = file->GetObjects();
        ASSERT_EQ(objects.size(), 2u);
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(objects[i].localIdentifierInFile, v.LocalID(i));
            EXPECT_EQ(objects[i].byteStart, v.Start(i));
            EXPECT_EQ(objects[i].byteSize, v.Size(i));
            EXPECT_EQ(objects[i].typeID, i == 0 ? int32_t(kFixtureClassID) : kScriptTypeID);
            EXPECT_EQ(objects[i].classID, kFixtureClassID);
            EXPECT_EQ(objects[i].scriptTypeIndex, i == 1 && v.version >= 11 ? 0 : -1);
            EXPECT_EQ(objects[i].stripped, i == 1 && v.version >= 15 ? 1 : 0);
            EXPECT_TRUE(file->HasObject(v.LocalID(i)));
            EXPECT_EQ(file->GetClassID(v.LocalID(i)), kFixtureClassID);
        }
        EXPECT_FALSE(file->HasObject(0));
        if (v.version >= 14)
            EXPECT_FALSE(file->HasObject(v.LocalID(1) & 0xFFFFFFFF)) << "the low word alone names no object";
        EXPECT_EQ(file->GetHighestLocalID(), v.LocalID(1));

        // Script types, and the script reference the second object names.
        const std::vector<LocalSerializedObjectIdentifier>& scripts = file->GetScriptTypes();
        int classID = 0, label = 0;
        LocalSerializedObjectIdentifier script;
        ASSERT_TRUE(file->GetProduceData(v.LocalID(1), classID, script, label));
        EXPECT_EQ(classID, kFixtureClassID);
        EXPECT_EQ(label, int(kMemBaseObjectId));
        if (v.version >= 11)
        {
            ASSERT_EQ(scripts.size(), 1u);
            EXPECT_EQ(scripts[0].localSerializedFileIndex, 2);
            EXPECT_EQ(scripts[0].localIdentifierInFile, v.version >= 14 ? 0x700000009LL : -9);
            EXPECT_EQ(script.localSerializedFileIndex, 2);
            EXPECT_EQ(script.localIdentifierInFile, scripts[0].localIdentifierInFile);
        }
        else
        {
            EXPECT_TRUE(scripts.empty());
            EXPECT_EQ(script.localSerializedFileIndex, -1);
            EXPECT_EQ(script.localIdentifierInFile, 0);
        }

        const std::vector<FileIdentifier>& externals = file->GetExternalRefs();
        ASSERT_EQ(externals.size(), 2u);
        // GUID and type from version 5 on.
        const bool hasGUID = v.version >= 5;
        ExpectWords(externals[0].guid.data, hasGUID ? 0x00112233 : 0, hasGUID ? 0x44556677 : 0,
                    hasGUID ? 0x8899AABB : 0, hasGUID ? 0xCCDDEEFF : 0);
        EXPECT_EQ(externals[0].type, hasGUID ? 3 : 0);
        EXPECT_EQ(externals[0].pathName, "library/shared fixture.assets");
        ExpectWords(externals[1].guid.data, hasGUID ? 1 : 0, hasGUID ? 2 : 0, hasGUID ? 3 : 0,
                    hasGUID ? 4 : 0);
        EXPECT_EQ(externals[1].type, 0);
        EXPECT_EQ(externals[1].pathName, "archive:/fixture/CAB-0001");

        // The objects: the first through the streamed back end (its stored tree, if any, is
        // the class's own, except in version 3), the second through its older stored tree when
        // there is one.
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(i);
            ObjectHolder holder = ProduceThing();
            ASSERT_NE(holder, nullptr);
            FixtureThing& thing = static_cast<FixtureThing&>(*holder);
            const TypeTree* stored = reinterpret_cast<const TypeTree*>(1);
            bool safeLoaded = true;
            file->ReadObject(v.LocalID(i), 0, true, &stored, &safeLoaded, thing);
            ExpectObjectValues(thing, i, v.trees);
            EXPECT_EQ(safeLoaded, v.trees && (i == 1 || v.version == 3));
            const int32_t typeID = i == 0 ? int32_t(kFixtureClassID) : kScriptTypeID;
            EXPECT_EQ(stored, v.trees ? types.at(typeID).m_OldType.get() : nullptr);
            EXPECT_TRUE(thing.IsPersistent());
        }
        // Nothing was reported: no size mismatch, no read outside an object.
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    }
}

TEST_F(SerializedFileFixture, EachBrokenRuleRejectsTheFile)
{
    const struct
    {
        const char* name;
        int32_t expected;
        std::string message;
    } cases[] = {
        {"bad-v15-past-end.assets", -1, ""},
        {"bad-v8-past-end.assets", -1, ""},
        {"bad-v16.assets", 1, ""},
        {"bad-v1.assets", -1, ""},
        {"bad-v9-byte-order-2.assets", -1, ""},
        {"bad-v15-engine-version.assets", -1,
         std::string("Invalid serialized file version. File: \"") + PathOf("bad-v15-engine-version.assets") +
             "\". Expected version: " + GetBuildEngineVersion() + ". Actual version: " + kEngineVersion +
             "."},
        // Before version 7 there is no engine version text to match.
        {"bad-v6-notrees.assets", -1,
         std::string("Invalid serialized file version. File: \"") + PathOf("bad-v6-notrees.assets") +
             "\". Expected version: " + GetBuildEngineVersion() + ". Actual version: ."},
        {"bad-v12-platform.assets", -1,
         "The file can not be loaded because it was created for another build target that is not "
         "compatible with this platform.\nPlease make sure to build AssetBundles using the build target "
         "platform that it is used by.\nFile's Build target is: 1"},
    };
    ASSERT_STRNE(GetBuildEngineVersion(), kEngineVersion);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        serialtest::LogCapture log;
        int32_t result = -99;
        FileHolder file = OpenFile(PathOf(c.name), result);
        EXPECT_EQ(result, c.expected);
        if (c.message.empty())
            EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        else
            EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
    }
}

namespace
{
class SerializedFileFixtureLoading : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        EnsureFixtureClass();
        ASSERT_STREQ(Object::ClassIDToString(kFixtureClassID), "FixtureThing");
        std::string error;
        ASSERT_TRUE(WriteFixtureFiles(m_Folder, error)) << error;
    }
};
} // namespace

TEST_F(SerializedFileFixtureLoading, ThePersistentManagerLoadsEveryObjectOfEveryVariant)
{
    PersistentManager& pm = *m_Manager;
    for (const Variant& v : AllVariants())
    {
        SCOPED_TRACE(v.Name());
        const std::string path = PathOf(v.Name());
        serialtest::LogCapture log;
        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(i);
            const int32_t instanceID = pm.InstanceIDFromPathAndLocalID(path, v.LocalID(i));
            ASSERT_NE(instanceID, 0);
            ObjectHolder holder(ReadObjectFromPersistentManager(instanceID));
            FixtureThing* thing = dynamic_zelva_object_cast<FixtureThing>(holder.get());
            ASSERT_NE(thing, nullptr);
            EXPECT_EQ(thing->GetInstanceID(), instanceID);
            EXPECT_TRUE(thing->IsPersistent());
            ExpectObjectValues(*thing, i, v.trees);
        }
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    }
}
