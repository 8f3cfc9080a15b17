#pragma once
// The engine's built-in textures: plain colours, a neutral normal map, a grey ramp, the
// light attenuation curve, a halo disc, a rotation-noise tile, dither masks, default
// textures per dimension and a specular lookup table, generated once at start-up as hidden
// objects and reached through the getters below.

#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"

class Texture;
class Texture2D;
class Texture3D;
class Cubemap;

// Creates every built-in texture once per process (later calls return at once).
void InitializeBuiltinTextures();
// Destroys the built-in textures at shutdown; a later InitializeBuiltinTextures creates them
// again.
void CleanupBuiltinTextures();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
// The cube's ID, or the black texture's when the cube is null.
TextureID GetCubemapTextureIDOrBlack(Cubemap* cubemap);
// "ZelvaDefault2D" for dimensions 2 and 5, "ZelvaDefault3D" for 3 (0 without 3D textures),
// "ZelvaDefaultCube" for 4; 0 for other dimensions.
TextureID GetDefaultTextureIDForDimension(TextureDimension dimension);
// A built-in texture by its name ("ZelvaWhite", ...), or null.
Texture* FindBuiltinTexture(const char* name);

// A new cube map under the label, with an instance ID, reset and woken with the mode.
Cubemap* NewCubemapObject(AwakeFromLoadMode awakeMode, MemLabelId label);
// The next value of the generator's low 23 bits divided by 8388607: [0, 1].
float GetRandomFloat(Rand& rand);
