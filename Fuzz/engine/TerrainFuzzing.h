#pragma once
// The stored terrain asset the terrain fuzz targets read into: one TerrainData made once (its
// class and the log set up, the ignoring log handler installed), and the type tree of its current
// layout for the tolerant reader.
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Terrain/TerrainData.h"

inline TerrainData& FuzzedTerrainData()
{
    static TerrainData* data = []
    {
        Object::StaticInitialize();
        CreateLogOnceSet();
        RegisterTerrainDataClass();
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
        ignoredlog::Install();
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
