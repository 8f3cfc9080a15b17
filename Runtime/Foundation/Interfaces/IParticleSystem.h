#pragma once
// The particle system module's service to the renderers (the GetIParticleSystem slot of
// ModuleInterfaces.h): waits for the particle simulation jobs of the frame, so that renderer
// data read afterwards is complete.

class IParticleSystem
{
public:
    virtual ~IParticleSystem() = default;
    virtual void SyncJobs() = 0;
};
