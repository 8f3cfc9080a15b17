#pragma once
// The start-up of the lighting effects: registers the halo, flare, projector and occlusion
// component classes, gives the graphics settings their class initialisation (the render
// manager, then the halo manager) and clean-up, and installs the cameras' flare-layer call and
// the built-in primitives' mesh and default material (CreatePrimitive).
void RegisterLightingEffects();
