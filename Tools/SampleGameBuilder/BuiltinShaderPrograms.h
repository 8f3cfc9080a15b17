#pragma once
// The GLSL programs of the built-in shaders, for the OpenGL core and ES devices: each is one
// "!!GL3x" text holding its vertex and fragment stages (between "#ifdef VERTEX" and
// "#ifdef FRAGMENT"), which BuiltinShaderPass puts into both of a pass's programs. The inputs
// are the device's channel names (in_POSITION0, in_NORMAL0, in_COLOR0, in_TEXCOORD0/1), the
// uniforms the engine's built-in shader parameters and each shader's properties.

#include <string>
#include <vector>

namespace BuiltinPrograms
{
// Magenta, the error shader's colour.
extern const char kError[];
// The _Color given (the clear shader's quad, flat unlit colours).
extern const char kFlatColour[];
// _MainTex at the first texture coordinate, drawn as it is (blits, copies).
extern const char kCopy[];
// The font texture's coverage (alpha) times the vertex colour (text meshes, GUI text).
extern const char kText[];
// The immediate-mode GUI's clip shaders: the GUI texture (or the font's alpha) times the
// vertex colour, cut by the GUI clip texture through its matrix.
extern const char kGUIClip[];
extern const char kGUIClipText[];
// The canvas: (_MainTex + _TextureSampleAdd) times the vertex colour and _Color, cut to
// _ClipRect where _UseClipRect is set.
extern const char kCanvas[];
// Vertex colour times the texture and the tint (sprites, lines, trails, particles).
extern const char kSprite[];
extern const char kParticle[];
// The vertex colour times the halo falloff (the global "_HaloFalloff").
extern const char kHalo[];
// The vertex colour times the flare texture (the global "_FlareTexture").
extern const char kFlare[];
// The vertex colour alone (coloured lines).
extern const char kVertexColour[];
// Every lit built-in pass (forward base, forward add, vertex-lit; diffuse or specular; a
// texture or the terrain's layers), its parts chosen by Specialised: FORWARD_BASE, FORWARD_ADD
// or VERTEX_LIT; SPECULAR; SPLAT; and the engine's light and shadow keywords.
extern const char kLitSurface[];
// Depth only, pushed away from the light by its bias (shadow casters).
extern const char kShadowCaster[];
// A point light's cube map of caster distances (SHADOWS_CUBE).
extern const char kShadowCasterCube[];
// The screen-space shadow collector of the main directional light (cascades 1 to 4).
extern const char kCollectShadows[];
// Terrain: the four layers weighted by the control texture's channels, unlit.
extern const char kSplat[];
// Terrain detail meshes and grass: the atlas texel cut out below _Cutoff.
extern const char kDetail[];
// Far trees as camera-facing quads of the imposter texture.
extern const char kBillboardTree[];
// Skies: one face texture of the six-sided sky, a cube map along the view direction, and a
// procedural gradient from the ground colour through the horizon to the sky tint.
extern const char kSkyFace[];
extern const char kSkyCubemap[];
extern const char kSkyProcedural[];
// Cube-map filters: copy (_MainTex along the direction in the first texture coordinate), blend
// of _TexA and _TexB by _value, and a blur of _Radius around the direction.
extern const char kCubeCopy[];
extern const char kCubeBlend[];
extern const char kCubeBlur[];
// The camera's depth-and-normals texture: view-space normal and linear depth packed in RGBA.
extern const char kDepthNormals[];
// The GI debug view's lightmap layout: the second texture coordinates as positions, in _Color.
extern const char kUV1AsPosition[];

// The program with its conditional blocks on the `decided` macros resolved (those of `defines`
// defined, the others not) and the lines they leave out dropped, so that each variant's text
// holds only what it compiles; blocks on other macros (the stages' VERTEX and FRAGMENT) stay.
std::string Specialised(const std::string& program, const std::vector<std::string>& defines,
                        const std::vector<std::string>& decided);
// The program with fog: the vertex stage passes the view depth on, the fragment stage mixes its
// colour towards the fog colour (or black, for additive passes, which must not add the fog
// again) by the factor of the FOG_LINEAR, FOG_EXP or FOG_EXP2 define, none without one. The
// program must write "colour" in a "void main()" of each stage and read in_POSITION0.
std::string WithFog(const std::string& program, bool towardsBlack);
} // namespace BuiltinPrograms
