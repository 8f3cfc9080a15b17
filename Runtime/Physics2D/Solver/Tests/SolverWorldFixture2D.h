#pragma once

// Shared set-up of the world tests: a world with the tunables written as the settings do,
// box and circle bodies, and a listener that counts events.

#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <memory>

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

    CountingEvents2D events;
    std::unique_ptr<SolverWorld2D> world;
};
