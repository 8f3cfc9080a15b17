#pragma once
// The skybox's ambient probe: the skybox material is drawn into the six faces of a small cube
// target, each face is read back and its texels are projected onto the nine spherical-harmonics
// basis functions per colour channel (weighted by their solid angle), once for linear and once
// for gamma rendering.

#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Math/Vector3.h"

class ImageReference;
namespace Zelva
{
class Material;
}

// Texels per face edge of the ambient render.
constexpr int kSkyboxAmbientFaceSize = 128;

// Face f's axes in the cube-face order (+X, -X, +Y, -Y, +Z, -Z): its right and up axes and its
// centre direction.
void GetSkyboxFaceBasis(int face, Vector3f& right, Vector3f& up, Vector3f& centre);

// The skybox pass that draws face f of a six-pass skybox material.
int GetSkyboxFacePass(int face);

// Draws the skybox material with the device's current matrices: one pass, or the whole
// material for pass -1. The skybox module installs it; without one nothing is drawn.
typedef void (*SkyboxAmbientDrawFunction)(Zelva::Material& material, int pass);
void SetSkyboxAmbientDrawFunction(SkyboxAmbientDrawFunction draw);

// Called with each face's read-back image, its index, right and up axes and centre direction.
typedef void (*SkyboxFaceHandler)(void* userData, const ImageReference& image, int face,
                                  const Vector3f& right, const Vector3f& up, const Vector3f& centre);

// Renders the six faces at size x size and hands each to the handler; false (nothing drawn)
// without render textures, in an invalid device state or without a temporary target.
bool RenderSkyboxFaces(Zelva::Material& material, int size, SkyboxFaceHandler handler, void* userData);

// Adds one face to the probe (ARGB32 and ARGBFloat images; other formats add nothing).
void ProjectSkyboxFaceToSH(SphericalHarmonicsL2& probe, bool linear, const ImageReference& image, int face,
                           const Vector3f& right, const Vector3f& up, const Vector3f& centre);

// The probe of the material for linear (true) or gamma rendering; false and a zero probe
// without a material or when the render failed.
bool CalculateSkyboxAmbientProbe(Zelva::Material* material, bool linear, SphericalHarmonicsL2& probe);
