// The persistent manager's path registry, lazily opened files, load errors, external
// streams, unloading, identifier conversions and queries, over files written to disk.

#include "Runtime/Serialization/Tests/PersistentManagerTestSupport.h"

using namespace pmtest;

namespace
{
// The format holds one %s for the path. The result is cut after 511 characters, so a very long
// path would not compare equal.
std::string Format(const char* format, const std::string& path)
{
    char buffer[512];
    snprintf(buffer, sizeof(buffer), format, path.c_str());
    return buffer;
}
} // namespace

TEST_F(PersistentManagerTest, PathsDifferingInLetterCaseShareOneIndexNamedByTheFirst)
{
    PersistentManager& pm = *m_Manager;
    // With false the call only looks the path up and returns -1 if it is unknown. With true it
    // registers the path.
    EXPECT_EQ(pm.InsertPathNameInternal("Assets/Level.assets", false), -1);
    const int first = pm.InsertPathNameInternal("Assets/Level.assets", true);
    const int other = pm.InsertPathNameInternal("other", true);
    EXPECT_EQ(pm.InsertPathNameInternal("ASSETS/level.ASSETS", true), first);
    EXPECT_EQ(pm.InsertPathNameInternal("assets/level.assets", false), first);
    // Indices are given out one by one. Neither the failed lookup nor the repeated names used one
    // up.
    EXPECT_EQ(other, first + 1);
    EXPECT_EQ(pm.PathIDToPathNameInternal(first), "Assets/Level.assets");
    // A path registered by name alone gets type 0 and an empty GUID in its identifier.
    const FileIdentifier identifier = pm.PathIDToFileIdentifierInternal(first);
    EXPECT_EQ(identifier.pathName, "Assets/Level.assets");
    EXPECT_EQ(identifier.type, 0);
    EXPECT_TRUE(identifier.guid == GUID());
    FileIdentifier byIdentifier;
    byIdentifier.pathName = "OTHER";
    // The type differs from the registered one and the path is still found, so the name decides.
    byIdentifier.type = 3;
    EXPECT_EQ(pm.InsertFileIdentifierInternal(byIdentifier, false), other);
    // An index that was never given out yields an empty name instead of an error.
    EXPECT_EQ(pm.PathIDToPathNameInternal(99), "");
}

TEST_F(PersistentManagerTest, LoadErrorMessagesByFormatVersion)
{
    // Version 15 still opens and 16 is the first that is too new, with a message of its own.
    // Version 1 gets the general message for damaged files.
    struct Case
    {
        uint32_t version;
        const char* name;
        bool opens;
        const char* message; // null: empty
    } cases[] = {
        {15, "v15.assets", true, nullptr},
        {16, "v16.assets", false,
         "Failed to load '%s' because its serialized file version is higher than what this version of "
         "Zelva supports."},
        {1, "v1.assets", false,
         "Unknown error occurred while loading '%s'. The file is damaged: the copy of the game is damaged, "
         "copy "
         "the game again."},
    };
    for (const Case& c : cases)
    {
        const std::string path = Write(c.name, ThingsFile({1}, {}, c.version));
        SCOPED_TRACE(c.name);
        // Comes first on purpose: files are opened on demand, and it is this call that tries to
        // open the file. The two checks after it look at the outcome of that attempt.
        EXPECT_EQ(m_Manager->GetSerializedFile(path) != nullptr, c.opens);
        EXPECT_EQ(m_Manager->IsFileLoaded(path), c.opens);
        EXPECT_EQ(m_Manager->GetLoadErrorMessage(path), c.message ? Format(c.message, path) : "");
    }
    // A path that does not exist: no attempt, no message; the record is retried later.
    const std::string missing = PathOf("later.assets");
    EXPECT_EQ(m_Manager->GetLoadErrorMessage(missing), "");
    EXPECT_EQ(m_Manager->GetSerializedFile(missing), nullptr);
    EXPECT_EQ(m_Manager->GetClassIDFromPathAndLocalID(missing, 1), -1);
    Write("later.assets", ThingsFile({1}));
    // The same query gave -1 before the file existed. That failure was not remembered, so the file
    // is found as soon as it is there.
    EXPECT_EQ(m_Manager->GetClassIDFromPathAndLocalID(missing, 1), int(kThingClassID));
}

TEST_F(PersistentManagerTest, PathRemapsKeepTheFirstTargetAndOpenItWithBuiltinOptions)
{
    // The two files hold different local IDs, 5 and 6, so the ID that is found tells which of them
    // was opened.
    const std::string first = Write("first/default resources", ThingsFile({5}));
    const std::string second = Write("second/default resources", ThingsFile({6}));
    PersistentManager& pm = *m_Manager;
    pm.SetPathRemap("library/zelva default resources", first);
    // The same name in other letter case. The mapping exists already, so this call changes
    // nothing.
    pm.SetPathRemap("Library/Zelva Default Resources", second);
    EXPECT_EQ(pm.GetPathRemap("LIBRARY/zelva default resources"), first);

    // The registered name need not exist: the remap target opens, with the built-in option.
    const std::string name = "Library/zelva default resources";
    EXPECT_EQ(pm.GetClassIDFromPathAndLocalID(name, 5), int(kThingClassID));
    // ID 6 exists in the second file only, so -1 confirms that the first target was opened.
    EXPECT_EQ(pm.GetClassIDFromPathAndLocalID(name, 6), -1);
    SerializedFile* file = pm.GetSerializedFile(name);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->GetOptions() & kSerializedFileIsBuiltinResources, 0u);
    Object* object = ReadObjectFromPersistentManager(pm.InstanceIDFromPathAndLocalID(name, 5));
    ASSERT_NE(object, nullptr);
    // Objects read from a file with the built-in option come out with these hide flags set.
    EXPECT_EQ(object->GetHideFlags(), 0x3F);
    Object::DestroyObjectLocked(object);

    // A plain remap opens without the option; an empty target removes the mapping.
    pm.SetPathRemap("plain", second);
    ASSERT_NE(pm.GetSerializedFile("plain"), nullptr);
    EXPECT_EQ(pm.GetSerializedFile("plain")->GetOptions() & kSerializedFileIsBuiltinResources, 0u);
    // Removes the mapping although the case differs, so the names of remaps ignore case here too.
    pm.SetPathRemap("PLAIN", "");
    EXPECT_EQ(pm.GetPathRemap("plain"), "");
}

TEST_F(PersistentManagerTest, ExternalStreamsLoadOnceAndKeepTheirIDsAcrossAnUnload)
{
    const std::string onDisk = Write("bundle.bin", ThingsFile({3, 4}));
    // A made-up name with no file behind it. Objects are looked up under this name, while the
    // bytes come from the file on disk.
    const std::string name = "archive:/bundle/CAB-1";
    PersistentManager& pm = *m_Manager;
    EXPECT_FALSE(
        pm.LoadExternalStream(name, PathOf("missing.bin"), PersistentManager::kExternalStreamOptions));
    // A failed load leaves no mark on the name, which is why the load below can use it again.
    EXPECT_FALSE(pm.IsExternalStream(name));

    ASSERT_TRUE(pm.LoadExternalStream(name, onDisk, PersistentManager::kExternalStreamOptions));
    EXPECT_TRUE(pm.IsExternalStream(name));
    EXPECT_TRUE(pm.GetSerializedFile(name)->IsExternalStream());
    // Taken before the unload and compared after the second load.
    const int32_t id = pm.InstanceIDFromPathAndLocalID(name, 4);
    PMThing* thing = dynamic_zelva_object_cast<PMThing>(ReadObjectFromPersistentManager(id));
    ASSERT_NE(thing, nullptr);
    // The value belongs to local ID 4, so the right object was read and not just any from the
    // stream.
    EXPECT_EQ(thing->m_A, 104);
    {
        serialtest::LogCapture log;
        // The name is taken while its stream is loaded. The call fails and logs exactly one
        // message, which is compared letter for letter.
        EXPECT_FALSE(pm.LoadExternalStream(name, onDisk, PersistentManager::kExternalStreamOptions));
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Tryng to load a stream which is already loaded.");
    }

    pm.UnloadStream(name, true);
    EXPECT_FALSE(pm.IsExternalStream(name));
    EXPECT_FALSE(pm.IsFileLoaded(name));
    ASSERT_TRUE(pm.LoadExternalStream(name, onDisk, PersistentManager::kExternalStreamOptions));
    // The pairing of ID and place outlives the stream, so references held by ID stay good when the
    // same bundle is loaded again.
    EXPECT_EQ(pm.InstanceIDFromPathAndLocalID(name, 4), id);
    // The object was not destroyed by unloading its stream without the test's help, so it is
    // cleaned up here.
    Object::DestroyObjectLocked(thing);
}

TEST_F(PersistentManagerTest, ReleaseUnneededStreamsKeepsExternalStreamsAndFilesWithRemovedObjects)
{
    const std::string external = Write("external.bin", ThingsFile({1}));
    const std::string edited = Write("edited.assets", ThingsFile({1, 2}));
    const std::string plain = Write("plain.assets", ThingsFile({1}));
    PersistentManager& pm = *m_Manager;
    // Three files are open when the release runs: this external stream, the edited file and the
    // plain one. Only the last has no reason to stay.
    ASSERT_TRUE(pm.LoadExternalStream("bundle", external, PersistentManager::kExternalStreamOptions));
    ASSERT_NE(pm.GetSerializedFile(plain), nullptr);
    Object* removed = ReadObjectFromPersistentManager(pm.InstanceIDFromPathAndLocalID(edited, 2));
    ASSERT_NE(removed, nullptr);
    Object::DestroySingleObject(removed); // removes it from the file as well

    // The report goes to standard output. The capture encloses just the one call, so that other
    // output cannot mix in.
    testing::internal::CaptureStdout();
    pm.ReleaseUnneededStreams();
    const std::string printed = testing::internal::GetCapturedStdout();
    // The second number is counted after the release: of three files one goes and two remain.
    EXPECT_NE(printed.find("Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(pm.IsFileLoaded("bundle"));
    EXPECT_TRUE(pm.IsFileLoaded(edited));
    EXPECT_FALSE(pm.IsFileLoaded(plain));
}

TEST_F(PersistentManagerTest, RemovedObjectsAreAbsentForQueriesAndLoads)
{
    const std::string path = Write("scene.assets", ThingsFile({1, 2, 3}));
    PersistentManager& pm = *m_Manager;
    // Asking for an ID loads no object. Availability and class can be queried from the file alone.
    const int32_t id2 = pm.InstanceIDFromPathAndLocalID(path, 2);
    EXPECT_TRUE(pm.IsObjectAvailable(id2));
    EXPECT_EQ(pm.GetClassIDFromInstanceID(id2), int(kThingClassID));

    Object* object = ReadObjectFromPersistentManager(id2);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsPersistent());
    std::set<int32_t> loaded;
    pm.GetLoadedInstanceIDsAtPath(path, loaded);
    // The file holds three objects, but only the one that was read counts as loaded.
    EXPECT_EQ(loaded, std::set<int32_t>{id2});

    pm.RemoveObjectFromFileMapping(id2, true);
    // The object itself lives on in memory, cut off from its file. That is why the test has to
    // destroy it below.
    EXPECT_FALSE(object->IsPersistent());
    SerializedObjectIdentifier identifier;
    EXPECT_FALSE(pm.InstanceIDToSerializedObjectIdentifier(id2, identifier));
    Object::DestroyObjectLocked(object);

    // A new ID for the same place: the file lists it as removed.
    const int32_t again = pm.InstanceIDFromPathAndLocalID(path, 2);
    // The old pairing was dropped, so the place gets a fresh ID. Having an ID does not mean that
    // there is an object behind it.
    EXPECT_NE(again, id2);
    EXPECT_EQ(pm.GetClassIDFromPathAndLocalID(path, 2), -1);
    EXPECT_FALSE(pm.IsObjectAvailable(again));
    EXPECT_EQ(ReadObjectFromPersistentManager(again), nullptr);
    std::vector<int64_t> localIDs;
    std::vector<int32_t> classIDs;
    pm.GetAllFileIDsAndClassIDs(path, localIDs, classIDs);
    // The two lists run in parallel, one class for each local ID, and the removed ID 2 is in
    // neither.
    EXPECT_EQ(localIDs, (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(classIDs, (std::vector<int32_t>{kThingClassID, kThingClassID}));

    // Queries of a path that is not there.
    EXPECT_EQ(pm.GetClassIDFromPathAndLocalID(PathOf("none"), 1), -1);
    // Emptied first, so that the check below shows that a path without a file adds nothing.
    localIDs.clear();
    pm.GetAllFileIDs(PathOf("none"), localIDs);
    EXPECT_TRUE(localIDs.empty());
    loaded.clear();
    pm.GetLoadedInstanceIDsAtPath("never registered", loaded);
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(pm.RemoveFileFromRemapper("never registered"));
    EXPECT_EQ(pm.GetSerializedFileForObject(-1, 1), nullptr);
}

TEST_F(PersistentManagerTest, RemoveFileFromRemapperForgetsEveryIDOfTheFile)
{
    const std::string path = Write("scene.assets", ThingsFile({1, 2}));
    PersistentManager& pm = *m_Manager;
    const int32_t a = pm.InstanceIDFromPathAndLocalID(path, 1);
    const int32_t b = pm.InstanceIDFromPathAndLocalID(path, 2);
    // No file of this name exists. An ID can be given for any path, and this one must survive the
    // removal of the other file's IDs.
    const int32_t elsewhere = pm.InstanceIDFromPathAndLocalID("other", 1);
    EXPECT_TRUE(pm.RemoveFileFromRemapper(path));
    SerializedObjectIdentifier identifier;
    EXPECT_FALSE(pm.InstanceIDToSerializedObjectIdentifier(a, identifier));
    EXPECT_FALSE(pm.InstanceIDToSerializedObjectIdentifier(b, identifier));
    ASSERT_TRUE(pm.InstanceIDToSerializedObjectIdentifier(elsewhere, identifier));
    EXPECT_EQ(identifier.localIdentifierInFile, 1);
}

TEST_F(PersistentManagerTest, FileLocalReferencesResolveThroughTheFilesExternalReferences)
{
    // Object 1 refers to local ID 5 of external 1, object 2 to local ID 6 of external 2,
    // object 3 to external 3 (the file has two), object 4 to local ID 1 of itself.
    WriterDescription d = ThingsFile({1, 2, 3, 4}, {Local(1, 5), Local(2, 6), Local(3, 7), Local(0, 1)});
    FileIdentifier first, second;
    first.pathName = "Library/First.assets";
    second.pathName = "second.assets";
    // References count the externals from 1, since 0 means the file itself. Index 2 is therefore
    // the last valid one here.
    d.externals = {first, second};
    const std::string path = Write("refs.assets", d);
    PersistentManager& pm = *m_Manager;

    std::vector<PMThing*> things;
    for (int64_t local = 1; local <= 4; ++local)
    {
        things.push_back(dynamic_zelva_object_cast<PMThing>(
            ReadObjectFromPersistentManager(pm.InstanceIDFromPathAndLocalID(path, local))));
        ASSERT_NE(things.back(), nullptr);
    }
    // The reference resolves to the same ID that a direct request for the path gives, in other
    // letter case too. The external file itself need not exist for this.
    EXPECT_EQ(things[0]->m_Ref.GetInstanceID(), pm.InstanceIDFromPathAndLocalID("library/first.assets", 5));
    EXPECT_EQ(things[1]->m_Ref.GetInstanceID(), pm.InstanceIDFromPathAndLocalID("second.assets", 6));
    // An index past the list of externals gives 0, a reference to nothing, and the object is
    // loaded all the same.
    EXPECT_EQ(things[2]->m_Ref.GetInstanceID(), 0);
    // The fourth object points at local ID 1 of its own file, which is the first object.
    EXPECT_EQ(things[3]->m_Ref.GetInstanceID(), things[0]->GetInstanceID());
    // The externals were registered in the letter case the file gave them.
    EXPECT_EQ(pm.PathIDToPathNameInternal(pm.InsertPathNameInternal("LIBRARY/FIRST.ASSETS", false)),
              "Library/First.assets");
    for (PMThing* thing : things)
        Object::DestroyObjectLocked(thing);

    // Outside a read there is no file to resolve against; the writing side has no file.
    LocalSerializedObjectIdentifier identifier;
    pm.InstanceIDToLocalSerializedObjectIdentifier(pm.InstanceIDFromPathAndLocalID(path, 1), identifier);
    EXPECT_EQ(identifier.localSerializedFileIndex, 0);
    EXPECT_EQ(identifier.localIdentifierInFile, 0);
    // Starts at a value other than 0 to show that the call writes its result even when there is
    // nothing to refer to.
    int32_t instanceID = 5;
    pm.LocalSerializedObjectIdentifierToInstanceID(Local(0, 0), instanceID);
    EXPECT_EQ(instanceID, 0);
}

TEST_F(PersistentManagerTest, DoneLoadingManagersRaisesTheFileCounter)
{
    PersistentManager& pm = *m_Manager;
    // Sets a low starting point, as if a few objects had taken IDs before.
    pm.GetRemapper().SetHighestInstanceID(40);
    pm.DoneLoadingManagers();
    // The first ID given out afterwards is 10002, not one just above 40, so the IDs of files start
    // well clear of the lower ones.
    EXPECT_EQ(pm.InstanceIDFromPathAndLocalID("a", 1), 10002);
}

TEST_F(PersistentManagerTest, TheEngineManagerIsCreatedPublishedAndCleanedUp)
{
    // Destroys the fixture's manager first. The global pointer is null after that, so the manager
    // found below can only come from InitPersistentManager.
    m_Manager.reset();
    EXPECT_EQ(GetPersistentManagerPtr(), nullptr);
    InitPersistentManager();
    PersistentManager* engine = GetPersistentManagerPtr();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(&GetPersistentManager(), engine);
    // The built-in conversions are registered while the manager lives.
    EXPECT_NE(SafeBinaryRead::FindConverter("int", "float"), nullptr);
    // Undoes everything InitPersistentManager set up: the published pointer becomes null again,
    // and the conversion found above can no longer be looked up.
    CleanupPersistentManager();
    EXPECT_EQ(GetPersistentManagerPtr(), nullptr);
    EXPECT_EQ(SafeBinaryRead::FindConverter("int", "float"), nullptr);
}
