#pragma once
// The terrain-physics module's one service (GetITerrainPhysics; null while that module is not
// installed): a terrain collider for a terrain asset on a game object. Main thread only.

class TerrainData;
namespace Zelva
{
class GameObject;
}

class ITerrainPhysics
{
public:
    virtual ~ITerrainPhysics() = default;
    // Adds a "TerrainCollider" to the game object and gives it the asset.
    virtual void CreateTerrainCollider(Zelva::GameObject& gameObject, TerrainData& terrainData) = 0;
};
