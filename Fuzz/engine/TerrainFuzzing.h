#pragma once
// Shared by the terrain asset fuzzers: one TerrainData for the process (its class registered,
// the log silenced) and the type tree of its current layout for the tolerant reader.
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Terrain/TerrainData.h"

#include <cstdarg>

inline TerrainData& FuzzedTerrainData()
{
    static TerrainData* data = []
    {
        Object::StaticInitialize();
        CreateLogOnceSet();
        RegisterTerrainDataClass();
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
        AddLogHandler([](LogType, const char*, va_list) {});
        return static_cast<TerrainData*>(
            Object::Produce(TerrainData::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    }();
    return *data;
}

inline const TypeTree& FuzzedTerrainDataTree()
{
    static TypeTree tree;
    static bool built = false;
    if (!built)
    {
        built = true;
        BuildTypeTreeForObject(FuzzedTerrainData(), tree, 0);
    }
    return tree;
}
