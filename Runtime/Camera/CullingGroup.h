#pragma once
// Culling groups: a script hands the engine an array of its own bounding spheres; every cull
// of the group's target camera tests them for visibility and sorts them into distance bands
// from a reference point, and changes are reported back through the group's event hook
// (changes into a visible state first). The manager lists the enabled groups; scene culling
// runs them once per camera cull, on the job queue.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"

#include <cstdint>

class Camera;
class IUmbra;
struct CullingParameters;
struct JobFence;
struct UmbraQueryBuffer;

// A cull's occlusion query: the culling jobs wait for its fence and take visibility from the
// occlusion module's sphere test against the query's result.
struct CullingGroupOcclusion
{
    IUmbra* umbra = nullptr;
    const UmbraQueryBuffer* queryBuffer = nullptr;
    JobFence* fence = nullptr;
};

enum
{
    kCullingGroupVisibleBit = 0x80,
    kCullingGroupBandMask = 0x7F,
    kCullingGroupMaxDistances = 127,
    kCullingGroupMinSpheresPerJob = 256
};

// Centre and radius, as the script's array holds them.
struct CullingGroupSphere
{
    float x, y, z, radius;
};

// One change sent to the script.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "event records are 8 bytes");

class CullingGroup
{
public:
    CullingGroup();
    ~CullingGroup();

    // The managed owner the event hook is called for (opaque here).
    void* managedOwner = nullptr;

    bool IsEnabled() const { return m_ManagerIndex != -1; }
    void SetEnabled(bool enabled);
    int GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int index) { m_ManagerIndex = index; }

    int32_t GetTargetCamera() const { return m_TargetCamera; }
    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }

    // Points at the script's spheres (null: none) and takes the whole array as in use.
    void SetBoundingSpheres(CullingGroupSphere* spheres, int capacity);
    // Refuses a count above the array's length with a warning.
    bool SetBoundingSphereCount(int count);
    int GetBoundingSphereCount() const { return m_Count; }
    // Moves the last sphere (data and states) into the slot; an index outside logs an error.
    bool EraseSwapBack(int index);

    // Distances in ascending order, at most 127; a refused list changes nothing.
    bool SetBoundingDistances(const float* distances, int count);
    int GetBoundingDistanceCount() const { return int(m_Distances.size()); }
    void SetDistanceReferencePoint(const Vector3f& point);
    // A transform whose position is the reference point while it exists (0: none).
    void SetDistanceReferenceTransform(int32_t transformInstanceID)
    {
        m_ReferenceTransform = transformInstanceID;
    }
    Vector3f GetReferencePoint() const;

    bool IsVisible(int index) const { return (m_States[size_t(index)] & kCullingGroupVisibleBit) != 0; }
    int GetDistance(int index) const { return m_States[size_t(index)] & kCullingGroupBandMask; }
    uint8_t GetState(int index) const { return m_States[size_t(index)]; }
    // Option bit 0 ignores visibility, bit 1 the band. Writes matching indices to result
    // (when given, at most resultLength) and answers the number of matches.
    int QueryIndices(bool visible, int band, int options, int* result, int resultLength,
                     int firstIndex) const;

    // The cull's work on [begin, end): bands, then visibility (the occlusion query's sphere
    // test when occlusion is given, else the planes), then the last band hidden when the last
    // distance is finite.
    void ProcessRange(int begin, int end, bool testVisibility, const float* optimizedPlanes, int planeCount,
                      const Vector3f& reference, const CullingGroupOcclusion* occlusion = nullptr) const;
    // The two event rounds (changes into a visible state, then the rest).
    void SendEvents();

    const CullingGroupSphere* GetSpheres() const { return m_Spheres; }

private:
    friend void DisposeCullingGroup(CullingGroup*);
    // Set while the group's events are being sent: a dispose from an event handler is then
    // carried out once the sending has finished.
    bool m_SendingEvents = false;
    bool m_DisposePending = false;
    int m_ManagerIndex = -1;
    int32_t m_TargetCamera = 0;
    CullingGroupSphere* m_Spheres = nullptr;
    int m_Capacity = 0;
    int m_Count = 0;
    mutable dynamic_array<uint8_t> m_States;
    dynamic_array<uint8_t> m_PreviousStates;
    Vector4f m_ReferencePoint = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    int32_t m_ReferenceTransform = 0;
    dynamic_array<Vector4f> m_Distances; // squared, in four lanes
    bool m_LastDistanceInfinite = false;
};

// The script operations' life cycle: Init creates an enabled group for its managed owner;
// Dispose unregisters and deletes it; the finaliser of a group never disposed logs an error
// and then disposes it.
CullingGroup* CreateCullingGroup(void* managedOwner);
void DisposeCullingGroup(CullingGroup* group);
void CullingGroupFinalizerFailure(CullingGroup* group);
// The finaliser's error alone, for a finaliser that cannot dispose where it runs.
void LogCullingGroupNotDisposed();

// The enabled groups; a group's manager index is its position.
void CullingGroupManagerAdd(CullingGroup& group);
void CullingGroupManagerRemove(CullingGroup& group);
int GetCullingGroupCount();

// The script side's event method: (owner, records, count). Installed by the scripting layer.
typedef void (*CullingGroupSendEventsFunc)(CullingGroup& group, const CullingGroupEvent* events, int count);
void SetCullingGroupSendEventsFunction(CullingGroupSendEventsFunc function);

// Runs every enabled group for one cull of the camera; with useJobs false the ranges run on
// the calling thread (the same results). With occlusion (its umbra and query buffer set) the
// target camera's visibility comes from the occlusion query.
void CullGroups(const CullingParameters& parameters, int32_t cameraInstanceID,
                const CullingGroupOcclusion* occlusion = nullptr);
void CullGroupsWith(const CullingParameters& parameters, int32_t cameraInstanceID, bool useJobs,
                    const CullingGroupOcclusion* occlusion = nullptr);
