#pragma once
// The trees of one terrain as one camera draws them. Not built yet: the renderer holds its
// tree database and position and draws nothing; its operations are the ones the terrain and
// the per-camera pass call. Main thread only.

#include "Runtime/Foundation/Math/Vector3.h"

class TreeDatabase;

class TreeRenderer
{
public:
    TreeRenderer(TreeDatabase& database, const Vector3f& position)
        : m_Database(&database), m_Position(position)
    {
    }

    void ReloadTrees() {}
    void UpdateTreeInstance(int index) { (void)index; }
    void InjectTree(const struct TreeInstance&) {}
    void SetLightProbeRange(int offset, int count)
    {
        m_ProbeOffset = offset;
        m_ProbeCount = count;
    }
    int GetLightProbeOffset() const { return m_ProbeOffset; }
    int GetLightProbeCount() const { return m_ProbeCount; }
    const Vector3f& GetPosition() const { return m_Position; }
    TreeDatabase* GetDatabase() const { return m_Database; }

private:
    TreeDatabase* m_Database;
    Vector3f m_Position;
    int m_ProbeOffset = -1;
    int m_ProbeCount = 0;
};
