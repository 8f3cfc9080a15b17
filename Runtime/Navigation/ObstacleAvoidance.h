#pragma once
// Chooses, for one agent and one update, the velocity that balances staying close to the
// desired velocity, staying close to the current one and keeping the predicted time to the
// first collision large. Neighbours are moving circles, crowd obstacles become circles and
// stadium-shaped segments, walls are static segments. All work is in the x,z plane.

#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>

struct dtObstacleAvoidanceParams
{
    float velBias;
    float weightDesVel;
    float weightCurVel;
    float weightToi;
    uint8_t adaptiveDivs;
    uint8_t adaptiveRings;
    uint8_t adaptiveDepth;
};

// The defaults: 0.7, 0.2, 0.1, 2.0 and 7 divisions, 3 rings, depth 3.
dtObstacleAvoidanceParams dtDefaultObstacleAvoidanceParams();

class dtObstacleAvoidanceQuery
{
public:
    static const int kMaxEntries = 104;

    dtObstacleAvoidanceQuery();

    void reset(const Vector3f& pos, float radius, float height);
    void addCircle(const Vector3f& pos, float radius, float weight, const Vector3f& vel);
    void addSegment(const Vector3f& p, const Vector3f& q);
    void addCapsule(const Vector3f& position, const Vector3f& extents, const Vector3f& axisY,
                    const Vector3f& velocity);
    void addBox(const Vector3f& position, const Vector3f& extents, const Vector3f& axisX,
                const Vector3f& axisY, const Vector3f& axisZ, const Vector3f& velocity);
    // The number of candidates evaluated; nvel is the chosen velocity.
    int sampleVelocityAdaptive(const Vector3f& vel, const Vector3f& dvel, float radius, float height,
                               float vmax, Vector3f& nvel, float horizon,
                               const dtObstacleAvoidanceParams& params);

    int getCircleCount() const { return m_ncircles; }
    int getSegmentCount() const { return m_nwalls; }
    int getShapeCount() const { return m_nshapes; }
    // The penalty of one candidate against the current contents (prepare must have run: only
    // valid after sampleVelocityAdaptive).
    float processSample(float vcandX, float vcandZ, float velX, float velZ, float dvelX, float dvelZ,
                        float* tminOut = nullptr) const;

private:
    struct Circle
    {
        float px, pz, vx, vz, rad, weight;
    };
    struct Wall
    {
        float px, pz, qx, qz, factor;
        bool touch;
    };
    struct Shape
    {
        float px, pz, qx, qz, vx, vz, midx, midz, dirx, dirz, halfLen, rad, weight;
    };

    void addShape(float px, float pz, float qx, float qz, float rad, float weight, const Vector3f& vel);
    void prepare(float horizon, float vmax, const dtObstacleAvoidanceParams& params);

    Circle m_circles[kMaxEntries];
    Wall m_walls[kMaxEntries];
    Shape m_shapes[kMaxEntries];
    dtObstacleAvoidanceParams m_params;
    Vector3f m_pos;
    float m_radius;
    float m_height;
    int m_ncircles;
    int m_nwalls;
    int m_nshapes;
    float m_horizon;
    float m_invHorizon;
    float m_invVmax;
};
