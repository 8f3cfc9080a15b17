#pragma once
// The repair of a load's game objects, components and transforms before any of them wakes:
// references the data holds that could not be loaded (a damaged file, a missing object) or
// that disagree with the object at the other end are dropped or linked back, each with one
// warning naming the object, and the scene plays on without what was lost.

class AwakeFromLoadQueue;

namespace Zelva
{
// Installed as the awake queue's repair by GameObject::InitializeClass.
void RepairLoadedReferences(AwakeFromLoadQueue& queue);
} // namespace Zelva
