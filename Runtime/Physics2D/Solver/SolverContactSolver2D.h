/*
 * Splits each contact into one record for the velocity pass and one for the position pass, so that
 * each pass reads just the data it needs. The solver class holds both arrays next to pointers to
 * the island's positions and velocities, and its methods work on that shared state.
 */
#pragma once

// Velocity and position constraints of the touching contacts of one island (internal to the
// solver: the island solve drives it).

#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

struct VelocityConstraintPoint2D
{
    Vector2f rA, rB;
    float normalImpulse;
    float tangentImpulse;
    float normalMass;
    float tangentMass;
    float velocityBias;
};

struct ContactVelocityConstraint2D
{
    // Two slots, so pointCount may not exceed 2.
    VelocityConstraintPoint2D points[2];
    Vector2f normal;
    Mat22 normalMass;
    Mat22 K;
    int indexA, indexB;
    float invMassA, invMassB;
    float invIA, invIB;
    float friction;
    float restitution;
    float tangentSpeed;
    int pointCount;
    int contactIndex;
};

struct ContactPositionConstraint2D
{
    Vector2f localPoints[2];
    Vector2f localNormal;
    Vector2f localPoint;
    int indexA, indexB;
    float invMassA, invMassB;
    Vector2f localCenterA, localCenterB;
    float invIA, invIB;
    int kind;
    float radiusA, radiusB;
    int pointCount;
};

class ContactConstraintSolver2D
{
public:
    ContactConstraintSolver2D(const SolverTimeStep2D& step, SolverContact2D** contacts, int count,
                              SolverPosition2D* positions, SolverVelocity2D* velocities,
                              StepScratchStack2D* stack);
    ~ContactConstraintSolver2D();

    void PrepareVelocities();
    void ApplyWarmStart();
    void SolveVelocities();
    void SaveImpulses();
    bool SolvePositions();
    bool SolveImpactPositions(int toiIndexA, int toiIndexB);

    // The step is a copy, while the body arrays, the contacts and the stack are held by pointer
    // and must outlive the solver.
    SolverTimeStep2D m_Step;
    SolverPosition2D* m_Positions;
    SolverVelocity2D* m_Velocities;
    StepScratchStack2D* m_Stack;
    ContactPositionConstraint2D* m_PositionConstraints;
    ContactVelocityConstraint2D* m_VelocityConstraints;
    SolverContact2D** m_Contacts;
    int m_Count;
};
