#pragma once
// Snapshot textures of one GI system's inputs and outputs for the GI debug view: a hash that
// changes when the shown data may have changed, the snapshot's size and texels, and the
// Texture2D made of them (terrains split into chunk systems are assembled into one picture).
// The GI runtime reaches its data through IGISnapshotSource, which the runtime manager
// implements and installs with SetGISnapshotSource.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Utilities/Hash128.h"

#include <cstdint>
#include <vector>

class GISceneMapping;
class Texture2D;

enum GISnapshotType
{
    kGISnapshotNone = 0,
    kGISnapshotAlbedo = 1,
    kGISnapshotEmission = 2,
    kGISnapshotOutput0 = 3,
    kGISnapshotOutput1 = 4,
    kGISnapshotInputLighting = 7
};

// One input point of a system's input workspace with its current input lighting.
struct GIInputLightingPoint
{
    uint8_t data[4] = {0, 0, 0, 1}; // three bytes of the point's data, then 1
    ColorRGBAf lighting;            // alpha 1
    Vector3f position;
    Vector3f normal;
};

class IGISnapshotSource
{
public:
    virtual ~IGISnapshotSource() = default;
    // Frames in which albedo was uploaded, and in which output textures were re-uploaded.
    virtual int GetAlbedoBatches() const = 0;
    virtual int GetOutputVersion() const = 0;
    // The input size of the system's radiosity data when it has a core and the buffer of the
    // type (albedo for 1, emission for 2), and that RGBA32 buffer (width x height texels).
    virtual bool GetInputBuffer(const Hash128& system, int type, int& width, int& height,
                                const uint8_t*& texels) = 0;
    // The output size recorded in the system's radiosity core; false without a core.
    virtual bool GetOutputSize(const Hash128& system, int& width, int& height) = 0;
    // The number of input points of the system's input workspace (0 without one).
    virtual int GetInputPointCount(const Hash128& system) = 0;
    // Every input point with its current lighting; false without the system, the update
    // manager or an input workspace.
    virtual bool ReadInputLighting(const Hash128& system, std::vector<GIInputLightingPoint>& out) = 0;
    // Output texture 0 or 1 of the atlas holding the radiosity data, or null.
    virtual Texture2D* GetSystemOutputTexture(const Hash128& radiositySystemHash, int index) = 0;
    // The scene mapping the systems come from (the lightmap settings'), or null.
    virtual const GISceneMapping* GetSceneMapping() = 0;
    // Releases the albedo and emission buffers of every loaded system.
    virtual void ReleaseInputBuffers() = 0;
};

// Null while the GI runtime is absent (its presence is what the debug view asks for).
IGISnapshotSource* GetGISnapshotSource();
void SetGISnapshotSource(IGISnapshotSource* source);

// The system hash chained through SpookyHash (128-bit) over the type, then over the albedo
// batch count (types 1, 2) or the output version (3, 4, 7).
Hash128 GetGISnapshotHash(const IGISnapshotSource& source, const Hash128& system, int type);
// Type 7 holds n points in max(floor(sqrt n), 1) columns and floor(n / columns + 1) rows.
bool GetGIInputLightingSnapshotSize(int pointCount, int& width, int& height);
bool GetGISnapshotSize(IGISnapshotSource& source, const Hash128& system, int type, int& width, int& height);
// Albedo and emission copied, input lighting converted (texels past the points zeroed); the
// output types have no data of their own (false).
bool GetGISnapshotData(IGISnapshotSource& source, const Hash128& system, int type, ColorRGBA32* texels,
                       int texelCount);
// The snapshot texture ("Zelva GI textype:<type> (<w>x<h>)", RGBA32), or null when the type
// has no picture or any part of it is missing. The caller owns the texture.
Texture2D* CreateGISnapshotTexture(IGISnapshotSource& source, const Hash128& system, int type);
