/*
 * Checks a persistent manager that has no files: lookups come back empty, the instance ID counter
 * is raised a single time, and the global manager pointer can be swapped and restored.
 */
#include "Runtime/Serialization/PersistentManager.h"

#include <gtest/gtest.h>

TEST(PersistentManager, WithoutFilesNothingMapsOrLoads)
{
    PersistentManager manager;
    EXPECT_EQ(manager.LoadObjectByInstanceID(5), nullptr);
    EXPECT_EQ(manager.ReadObject(5), nullptr);
    EXPECT_EQ(manager.FindPartiallyLoadedObject(5), nullptr);
    EXPECT_FALSE(manager.IsObjectAvailable(5));
    manager.RemoveObjectFromFileMapping(5, true); // an ID without mapping is left alone

    LocalSerializedObjectIdentifier identifier;
    // Starts from nonzero values, so the zeros expected below prove that the call overwrote both
    // fields.
    identifier.localSerializedFileIndex = 9;
    identifier.localIdentifierInFile = 99;
    manager.InstanceIDToLocalSerializedObjectIdentifier(5, identifier);
    EXPECT_EQ(identifier.localSerializedFileIndex, 0);
    EXPECT_EQ(identifier.localIdentifierInFile, 0);
    // Likewise 42 must be replaced: the identifier is now (0, 0), which maps to instance ID 0.
    int32_t instanceID = 42;
    manager.LocalSerializedObjectIdentifierToInstanceID(identifier, instanceID);
    EXPECT_EQ(instanceID, 0);
}

TEST(PersistentManager, DoneLoadingManagersRaisesTheCounterOnce)
{
    PersistentManager manager;
    EXPECT_EQ(manager.GetHighestInstanceID(), 0);
    manager.DoneLoadingManagers();
    EXPECT_EQ(manager.GetHighestInstanceID(), 10000);
    manager.DoneLoadingManagers();
    EXPECT_EQ(manager.GetHighestInstanceID(), 10000);
}

TEST(PersistentManager, InstallAndRemove)
{
    PersistentManager first, second;
    PersistentManager* original = SetPersistentManager(&first);
    EXPECT_EQ(GetPersistentManagerPtr(), &first);
    EXPECT_EQ(SetPersistentManager(&second), &first);
    EXPECT_EQ(GetPersistentManagerPtr(), &second);
    // Both managers are locals, so the global pointer must be restored before they go out of
    // scope.
    SetPersistentManager(original);
    EXPECT_EQ(GetPersistentManagerPtr(), original);
}
