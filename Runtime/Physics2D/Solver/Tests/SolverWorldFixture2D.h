/*
 * Gives a test a new world with known tunables and short calls for adding bodies and fixtures, so
 * that a test states just the values it cares about. Contact callbacks end up as totals in the
 * events member. For tests of a single joint, JointArrays2D copies body state into solver arrays;
 * the joint's phases then read and write those arrays, and results are read there, not from the
 * bodies.
 */
#pragma once

// Shared set-up of the world tests: a world with the tunables written as the settings do,
// box and circle bodies, a listener that counts events, and the solver arrays of one step
// for driving a joint's phases by hand.

#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <initializer_list>
#include <memory>

// Totals run on for the life of the object, so a test compares against the sum so far.
struct CountingEvents2D : ContactEvents2D
{
    int begins = 0, ends = 0, preSolves = 0, postSolves = 0;
    void OnContactBegin(SolverContact2D*) override { ++begins; }
    void OnContactEnd(SolverContact2D*) override { ++ends; }
    void OnPreSolve(SolverContact2D*, const ContactManifold2D*) override { ++preSolves; }
    void OnPostSolve(SolverContact2D*, const SolverContactImpulses2D*) override { ++postSolves; }
};

class SolverWorldTest2D
{
public:
    explicit SolverWorldTest2D(Vector2f gravity = Vector2f(0.0f, -9.81f))
    {
        // Overwrites the global set for each test object. It goes through the setter because a
        // default-built set holds zero in its squared speed limits.
        SetSolverTunables2D(SolverTunables2D());
        world.reset(new SolverWorld2D(gravity));
        world->InstallContactEvents(&events);
    }

    SolverBody2D* Body(SolverBodyType2D type, Vector2f position, Vector2f velocity = Vector2f(0, 0))
    {
        SolverBodyDef2D def;
        def.type = type;
        def.position = position;
        def.linearVelocity = velocity;
        return world->CreateBody(&def);
    }

    SolverFixture2D* Box(SolverBody2D* body, float hx, float hy, float density = 1.0f, float friction = 0.6f,
                         float restitution = 0.0f, bool sensor = false)
    {
        // Shape and definition are locals that end with this call, so the fixture must not go on
        // pointing at them.
        SolverPolygonShape2D shape;
        shape.MakeBox(hx, hy);
        SolverFixtureDef2D def;
        def.shape = &shape;
        def.density = density;
        def.friction = friction;
        def.restitution = restitution;
        def.sensor = sensor;
        return body->CreateFixture(&def);
    }

    SolverFixture2D* Circle(SolverBody2D* body, float radius, float density = 1.0f, float restitution = 0.0f,
                            bool sensor = false)
    {
        SolverCircleShape2D shape;
        shape.m_Radius = radius;
        SolverFixtureDef2D def;
        def.shape = &shape;
        def.density = density;
        def.restitution = restitution;
        def.sensor = sensor;
        return body->CreateFixture(&def);
    }

    // Declared before the world so that it is destroyed after it: the world holds a pointer to
    // this listener.
    CountingEvents2D events;
    std::unique_ptr<SolverWorld2D> world;
};

// Positions and velocities of up to four bodies, indexed in the order given, and the step
// data around them (dtRatio 1).
struct JointArrays2D
{
    SolverPosition2D positions[4];
    SolverVelocity2D velocities[4];
    // Points into the two arrays of this same object, so it is valid where it was built and not in
    // a copy.
    SolverData2D data;
    JointArrays2D(SolverBody2D* a, SolverBody2D* b, float dt, bool warm) : JointArrays2D({a, b}, dt, warm) {}
    JointArrays2D(std::initializer_list<SolverBody2D*> bodies, float dt, bool warm)
    {
        int i = 0;
        for (SolverBody2D* body : bodies)
        {
            if (i == 4)
                break;
            // The index tells a joint which array slot belongs to the body. It is written on the
            // body itself, so building a second set of arrays renumbers shared bodies.
            body->m_IslandIndex = i;
            // The centre of mass, not the body's origin.
            positions[i].c = body->m_Sweep.c;
            positions[i].a = body->m_Sweep.a;
            velocities[i].v = body->m_LinearVelocity;
            velocities[i].w = body->m_AngularVelocity;
            ++i;
        }
        data.step.dt = dt;
        // A zero step gets 0 here instead of a division by zero.
        data.step.inv_dt = dt > 0 ? 1.0f / dt : 0.0f;
        data.step.dtRatio = 1.0f;
        data.step.warmStarting = warm;
        data.step.velocityIterations = 8;
        data.step.positionIterations = 3;
        data.positions = positions;
        data.velocities = velocities;
    }
};
