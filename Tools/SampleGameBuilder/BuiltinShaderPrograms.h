#pragma once
// The GLSL programs of the built-in shaders, for the OpenGL core and ES devices: each is one
// "!!GL3x" text holding its vertex and fragment stages (between "#ifdef VERTEX" and
// "#ifdef FRAGMENT"), which BuiltinShaderPass puts into both of a pass's programs. The inputs
// are the device's channel names (in_POSITION0, in_NORMAL0, in_COLOR0, in_TEXCOORD0/1), the
// uniforms the engine's built-in shader parameters and each shader's properties.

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
// Lit surfaces of the main directional light: _Color times _MainTex, times ambient plus the
// light's colour by N.L (by its shadow where collected into the screen, SHADOWS_SCREEN).
extern const char kLitDiffuse[];
extern const char kLitDiffuseScreenShadow[];
// The default material's look ("Standard"): the same without the ambient term, so an unlit side
// is dark (the sample's first picture draws its quad so).
extern const char kStandard[];
extern const char kStandardScreenShadow[];
// The same with a Blinn-Phong highlight of _SpecColor and _Shininess.
extern const char kLitSpecular[];
extern const char kLitSpecularScreenShadow[];
// Depth only, pushed away from the light by its bias (shadow casters).
extern const char kShadowCaster[];
// The screen-space shadow collector of the main directional light (cascades 1 to 4).
extern const char kCollectShadows[];
// Terrain: the four layers weighted by the control texture's channels, unlit and lit.
extern const char kSplat[];
extern const char kSplatLit[];
extern const char kSplatLitScreenShadow[];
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
} // namespace BuiltinPrograms
