/*
 * Keeps the built-in shader programs as GLSL text and derives further programs by editing that
 * text. Every program is one string that opens with "!!GL3x" and holds a VERTEX section, then a
 * FRAGMENT section. Specialised walks a text line by line and settles the conditionals whose
 * macros the caller has decided, leaving the others for the GLSL preprocessor. WithFog wraps the
 * main function of both stages and brings in conditionals on the FOG_ macros, so it has to run
 * before a Specialised call that decides those macros or the section markers it searches for. Both
 * return new strings and share no state.
 */
#include "Tools/SampleGameBuilder/BuiltinShaderPrograms.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace BuiltinPrograms
{
// Each program's vertex stage comes first, then its fragment stage; both are compiled from
// the same text with VERTEX or FRAGMENT defined.

const char kError[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }
#endif
#ifdef FRAGMENT
#version 330
out vec4 colour;
void main() { colour = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
)";

// Reads nothing but positions, so it draws a mesh that has no normals, colours or texture
// coordinates. _Color's alpha is written as it is; whether it makes the surface transparent
// depends on the blend state of the pass around the program.
const char kFlatColour[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }
#endif
#ifdef FRAGMENT
#version 330
uniform vec4 _Color;
out vec4 colour;
void main() { colour = _Color; }
#endif
)";

// Writes the sampled texel as it is, alpha included. The texture coordinates go straight through:
// no scale and offset uniform is read, so a material's tiling has no effect here.
const char kCopy[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
out vec2 uv;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(_MainTex, uv); }
#endif
)";

// Only the texture's alpha is read, as the glyph's coverage; the colour comes from the vertices. A
// vertex alpha of 0.5 over a coverage of 0.5 gives 0.25. A font texture that kept its coverage in
// another channel and read alpha 1 would show solid rectangles instead of letters.
const char kText[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec4 in_TEXCOORD0;
out vec2 uv;
out vec4 tint;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
in vec2 uv;
in vec4 tint;
out vec4 colour;
void main() { colour = vec4(tint.rgb, tint.a * texture(_MainTex, uv).a); }
#endif
)";

// The position before projection (the GUI's own coordinates, a text mesh moved by its view
// matrix) goes through the clip-texture matrix, which maps the visible rectangle onto the
// texture's opaque inside; outside it the clamped border reads alpha 0.
#define BUILTIN_GUI_CLIP_VERTEX                                                                              \
    "#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\n"                                        \
    "uniform mat4 glstate_matrix_modelview0;\nuniform mat4 _GUIClipTextureMatrix;\n"                         \
    "in vec4 in_POSITION0;\nin vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\n"                                     \
    "out vec2 uv;\nout vec2 clipUV;\nout vec4 tint;\n"                                                       \
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy;\n"                 \
    " tint = in_COLOR0;\n"                                                                                   \
    " clipUV = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * in_POSITION0)).xy; }\n#endif\n"

// The clip texture scales the alpha alone and leaves the rgb as it was, so a clipped pixel
// disappears only under a blend state that uses the source alpha. The string is joined from
// adjacent literals: the shared vertex part must end in a newline, because "#ifdef FRAGMENT" is a
// directive only at the start of its own line.
const char kGUIClip[] = "!!GL3x\n" BUILTIN_GUI_CLIP_VERTEX R"(#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
in vec2 uv;
in vec2 clipUV;
in vec4 tint;
out vec4 colour;
void main() { colour = texture(_MainTex, uv) * tint; colour.a *= texture(_GUIClipTexture, clipUV).a; }
#endif
)";

// Shares the vertex stage with kGUIClip but treats _MainTex as glyph coverage, as kText does. Four
// alphas multiply: vertex 1.0, _Color 0.5, glyph 0.8 and clip 1.0 give 0.4. The macro with the
// vertex stage is undefined after this string, so another program that needs it has to stand above
// that line.
const char kGUIClipText[] = "!!GL3x\n" BUILTIN_GUI_CLIP_VERTEX R"(#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
uniform vec4 _Color;
in vec2 uv;
in vec2 clipUV;
in vec4 tint;
out vec4 colour;
void main() { colour = tint * _Color;
 colour.a *= texture(_MainTex, uv).a * texture(_GUIClipTexture, clipUV).a; }
#endif
)";
#undef BUILTIN_GUI_CLIP_VERTEX

// The clip rectangle is (left, bottom, right, top) in the canvas's own coordinates, where
// the canvas renderers' vertices lie.
const char kCanvas[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec4 in_TEXCOORD0;
out vec2 uv;
out vec4 tint;
out vec2 canvasPos;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0;
 canvasPos = in_POSITION0.xy; }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _TextureSampleAdd;
uniform vec4 _ClipRect;
uniform float _UseClipRect;
in vec2 uv;
in vec4 tint;
in vec2 canvasPos;
out vec4 colour;
void main() { colour = (texture(_MainTex, uv) + _TextureSampleAdd) * tint * _Color;
 if (_UseClipRect > 0.5) {
  vec2 inside = step(_ClipRect.xy, canvasPos) * step(canvasPos, _ClipRect.zw);
  colour.a *= inside.x * inside.y;
 }
}
#endif
)";

// White vertices and a white _Color leave the texture as it is; either one can tint or fade it.
// The rgb is not multiplied by the alpha here, so the pass needs a blend state for straight alpha.
// Unlike kCanvas it has no clip rectangle and no value added to the sample.
const char kSprite[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec4 in_TEXCOORD0;
out vec2 uv;
out vec4 tint;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
uniform vec4 _Color;
in vec2 uv;
in vec4 tint;
out vec4 colour;
void main() { colour = texture(_MainTex, uv) * tint * _Color; }
#endif
)";

// Particles take twice the tint, so the default grey tint (0.5) leaves the texture as it is.
const char kParticle[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec4 in_TEXCOORD0;
out vec2 uv;
out vec4 tint;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
uniform vec4 _TintColor;
in vec2 uv;
in vec4 tint;
out vec4 colour;
void main() { colour = 2.0 * tint * _TintColor * texture(_MainTex, uv); }
#endif
)";

// A halo's square: the vertex colour times the global halo falloff at the square's (u, v).
const char kHalo[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec4 in_TEXCOORD0;
out vec2 uv;
out vec4 tint;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _HaloFalloff;
in vec2 uv;
in vec4 tint;
out vec4 colour;
void main() { colour = tint * texture(_HaloFalloff, uv).a; }
#endif
)";

// A lens flare's element: the vertex colour times the flare's texture (the global
// "_FlareTexture") at the element's (u, v), added to the picture.
const char kFlare[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec4 in_TEXCOORD0;
out vec2 uv;
out vec4 tint;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _FlareTexture;
in vec2 uv;
in vec4 tint;
out vec4 colour;
void main() { colour = tint * texture(_FlareTexture, uv); }
#endif
)";

// The fragment stage reads no uniform or texture: the picture depends on the mesh's colours and
// the matrix alone. Colours are interpolated, so a line or triangle whose vertices differ shades
// gradually between them.
const char kVertexColour[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 tint;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; tint = in_COLOR0; }
#endif
#ifdef FRAGMENT
#version 330
in vec4 tint;
out vec4 colour;
void main() { colour = tint; }
#endif
)";

// The lit surface of every lit built-in shader, its parts chosen by defines: the pass
// (FORWARD_BASE: the main directional light, the four vertex lights and the spherical-harmonics
// ambient; FORWARD_ADD: one more light of the kind its keyword names, with its attenuation,
// cookie and shadow; VERTEX_LIT: the eight lights of the vertex-lit path and the ambient, per
// vertex), the look (SPECULAR: a Blinn-Phong highlight of _SpecColor and _Shininess;
// LEGACY_AMBIENT: the flat ambient term of the legacy looks in place of the harmonics) and the
// surface (SPLAT: the terrain's four layers weighted by the control texture, else _MainTex by
// _Color). Distance falloff is the attenuation texture's curve, computed here so that it reads
// the same whatever format the texture got.
const char kLitSurface[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
uniform mat4 glstate_matrix_modelview0;
uniform mat4 _Object2World;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec4 in_TEXCOORD0;
out vec3 worldNormal;
out vec3 worldPos;
out vec2 uv;
out vec3 vertexLight;
#if defined(FORWARD_ADD)
// An additive pass's light reaches the fragment stage through this stage, unchanged (flat):
// its fragment stage then reads the material's values alone, which stay the same from one
// light's draw to the next. A driver snapshots a stage's state at each draw that changed its
// constants (Mesa's software rasteriser copies some 33 KB for the fragment stage); the vertex
// stage's matrices change at every object anyway.
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
flat out vec4 lightPosition;
flat out vec4 lightColour;
#if defined(POINT) || defined(POINT_COOKIE) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform mat4 _LightMatrix0;
flat out mat4 lightMatrix;
#endif
#endif
#if defined(FORWARD_BASE)
uniform vec4 glstate_lightmodel_ambient;
uniform vec4 zelva_4LightPosX0;
uniform vec4 zelva_4LightPosY0;
uniform vec4 zelva_4LightPosZ0;
uniform vec4 zelva_4LightAtten0;
uniform vec4 zelva_LightColor0;
uniform vec4 zelva_LightColor1;
uniform vec4 zelva_LightColor2;
uniform vec4 zelva_LightColor3;
uniform vec4 zelva_SHAr;
uniform vec4 zelva_SHAg;
uniform vec4 zelva_SHAb;
uniform vec4 zelva_SHBr;
uniform vec4 zelva_SHBg;
uniform vec4 zelva_SHBb;
uniform vec4 zelva_SHC;
vec3 ShadeSH(vec3 n) { vec4 a = vec4(n, 1.0); vec4 b = n.xyzz * n.yzzx;
 vec3 sh = vec3(dot(zelva_SHAr, a), dot(zelva_SHAg, a), dot(zelva_SHAb, a));
 sh += vec3(dot(zelva_SHBr, b), dot(zelva_SHBg, b), dot(zelva_SHBb, b));
 return max(sh + zelva_SHC.rgb * (n.x * n.x - n.y * n.y), vec3(0.0)); }
vec3 FourLights(vec3 p, vec3 n) { vec4 dx = zelva_4LightPosX0 - p.x; vec4 dy = zelva_4LightPosY0 - p.y;
 vec4 dz = zelva_4LightPosZ0 - p.z;
 vec4 lengthSq = max(dx * dx + dy * dy + dz * dz, vec4(1e-6));
 vec4 ndotl = max(vec4(0.0), (dx * n.x + dy * n.y + dz * n.z) * inversesqrt(lengthSq));
 vec4 d = ndotl / (1.0 + lengthSq * max(zelva_4LightAtten0, vec4(0.0)));
 return zelva_LightColor0.rgb * d.x + zelva_LightColor1.rgb * d.y + zelva_LightColor2.rgb * d.z + zelva_LightColor3.rgb * d.w; }
#elif defined(VERTEX_LIT)
uniform mat4 glstate_matrix_invtrans_modelview0;
uniform vec4 glstate_lightmodel_ambient;
uniform vec4 zelva_LightColor0;
uniform vec4 zelva_LightPosition0;
uniform vec4 zelva_SpotDirection0;
uniform vec4 zelva_LightAtten0;
uniform vec4 zelva_LightColor1;
uniform vec4 zelva_LightPosition1;
uniform vec4 zelva_SpotDirection1;
uniform vec4 zelva_LightAtten1;
uniform vec4 zelva_LightColor2;
uniform vec4 zelva_LightPosition2;
uniform vec4 zelva_SpotDirection2;
uniform vec4 zelva_LightAtten2;
uniform vec4 zelva_LightColor3;
uniform vec4 zelva_LightPosition3;
uniform vec4 zelva_SpotDirection3;
uniform vec4 zelva_LightAtten3;
uniform vec4 zelva_LightColor4;
uniform vec4 zelva_LightPosition4;
uniform vec4 zelva_SpotDirection4;
uniform vec4 zelva_LightAtten4;
uniform vec4 zelva_LightColor5;
uniform vec4 zelva_LightPosition5;
uniform vec4 zelva_SpotDirection5;
uniform vec4 zelva_LightAtten5;
uniform vec4 zelva_LightColor6;
uniform vec4 zelva_LightPosition6;
uniform vec4 zelva_SpotDirection6;
uniform vec4 zelva_LightAtten6;
uniform vec4 zelva_LightColor7;
uniform vec4 zelva_LightPosition7;
uniform vec4 zelva_SpotDirection7;
uniform vec4 zelva_LightAtten7;
// One light in view space: a directional one (w 0) by its direction, a point or spot one by
// its distance, cut beyond its range (atten.w, the squared range), a spot one also by its cone.
vec3 OneLight(vec3 p, vec3 n, vec4 colour, vec4 position, vec4 spot, vec4 atten) {
 vec3 toLight = position.xyz - p * position.w; float lengthSq = max(dot(toLight, toLight), 1e-6);
 vec3 l = toLight * inversesqrt(lengthSq);
 float a = position.w == 0.0 ? 1.0 : 1.0 / (1.0 + lengthSq * max(atten.z, 0.0));
 if (position.w != 0.0 && lengthSq > atten.w) a = 0.0;
 if (atten.x >= 0.0) a *= clamp((max(0.0, dot(l, spot.xyz)) - atten.x) * atten.y, 0.0, 1.0);
 return colour.rgb * max(0.0, dot(n, l)) * a; }
#endif
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0;
 worldNormal = mat3(_Object2World) * in_NORMAL0; worldPos = (_Object2World * in_POSITION0).xyz;
 uv = in_TEXCOORD0.xy; vertexLight = vec3(0.0);
#if defined(FORWARD_ADD)
 lightPosition = _WorldSpaceLightPos0; lightColour = _LightColor0;
#if defined(POINT) || defined(POINT_COOKIE) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
 lightMatrix = _LightMatrix0;
#endif
#endif
#if defined(FORWARD_BASE)
#ifdef LEGACY_AMBIENT
 vertexLight = glstate_lightmodel_ambient.rgb + FourLights(worldPos, normalize(worldNormal));
#else
 vertexLight = ShadeSH(normalize(worldNormal)) + FourLights(worldPos, normalize(worldNormal));
#endif
#elif defined(VERTEX_LIT)
 vec3 p = (glstate_matrix_modelview0 * in_POSITION0).xyz;
 vec3 n = normalize(mat3(glstate_matrix_invtrans_modelview0) * in_NORMAL0);
 vec3 sum = glstate_lightmodel_ambient.rgb;
 sum += OneLight(p, n, zelva_LightColor0, zelva_LightPosition0, zelva_SpotDirection0, zelva_LightAtten0);
 sum += OneLight(p, n, zelva_LightColor1, zelva_LightPosition1, zelva_SpotDirection1, zelva_LightAtten1);
 sum += OneLight(p, n, zelva_LightColor2, zelva_LightPosition2, zelva_SpotDirection2, zelva_LightAtten2);
 sum += OneLight(p, n, zelva_LightColor3, zelva_LightPosition3, zelva_SpotDirection3, zelva_LightAtten3);
 sum += OneLight(p, n, zelva_LightColor4, zelva_LightPosition4, zelva_SpotDirection4, zelva_LightAtten4);
 sum += OneLight(p, n, zelva_LightColor5, zelva_LightPosition5, zelva_SpotDirection5, zelva_LightAtten5);
 sum += OneLight(p, n, zelva_LightColor6, zelva_LightPosition6, zelva_SpotDirection6, zelva_LightAtten6);
 sum += OneLight(p, n, zelva_LightColor7, zelva_LightPosition7, zelva_SpotDirection7, zelva_LightAtten7);
 vertexLight = sum;
#endif
}
#endif
#ifdef FRAGMENT
#version 330
uniform vec4 _Color;
#ifdef SPLAT
uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
#else
uniform sampler2D _MainTex;
#endif
#if defined(FORWARD_ADD)
flat in vec4 lightPosition;
flat in vec4 lightColour;
#else
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
#define lightPosition _WorldSpaceLightPos0
#define lightColour _LightColor0
#endif
uniform vec4 _WorldSpaceCameraPos;
uniform vec4 _SpecColor;
uniform float _Shininess;
#if defined(SHADOWS_SCREEN)
uniform vec4 _ScreenParams;
uniform sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
uniform sampler2DShadow _ShadowMapTexture;
#elif defined(SHADOWS_CUBE)
uniform vec4 _LightPositionRange;
uniform vec4 _LightShadowData;
uniform samplerCube _ShadowMapTexture;
#endif
#if defined(POINT) || defined(POINT_COOKIE) || defined(SPOT) || defined(DIRECTIONAL_COOKIE)
#if defined(FORWARD_ADD)
flat in mat4 lightMatrix;
#else
uniform mat4 _LightMatrix0;
#define lightMatrix _LightMatrix0
#endif
#endif
#if defined(POINT_COOKIE)
uniform samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
in vec3 worldNormal;
in vec3 worldPos;
in vec2 uv;
in vec3 vertexLight;
out vec4 colour;
float Falloff(float t) { float v = 1.0 / (25.0 * t + 1.0);
 if (t >= 0.64) v *= 1.0 - (t - 0.64) / 0.36;
 return t > 1.0 ? 0.0 : v; }
vec4 Albedo() {
#ifdef SPLAT
 vec4 c = texture(_Control, uv);
 return vec4(c.r * texture(_Splat0, uv).rgb + c.g * texture(_Splat1, uv).rgb + c.b * texture(_Splat2, uv).rgb + c.a * texture(_Splat3, uv).rgb, 1.0);
#else
 return texture(_MainTex, uv) * _Color;
#endif
}
void main() { vec4 albedo = Albedo();
#if defined(VERTEX_LIT)
 colour = vec4(albedo.rgb * vertexLight, albedo.a);
#else
 vec3 n = normalize(worldNormal); float atten = 1.0;
#if defined(FORWARD_ADD) && !defined(DIRECTIONAL) && !defined(DIRECTIONAL_COOKIE)
 vec3 l = normalize(lightPosition.xyz - worldPos);
#else
 vec3 l = lightPosition.xyz;
#endif
#if defined(POINT)
 vec3 lc = (lightMatrix * vec4(worldPos, 1.0)).xyz; atten = Falloff(dot(lc, lc));
#elif defined(POINT_COOKIE)
 vec3 lc = (lightMatrix * vec4(worldPos, 1.0)).xyz; atten = Falloff(dot(lc, lc)) * texture(_LightTexture0, lc).a;
#elif defined(SPOT)
 // The cookie spans the cone: none of it repeats beyond the cone's square, nor behind the light.
 // Where a surface crosses the light's own plane the projected coordinate and its derivatives
 // run to millions; sampled there, an anisotropic filter walks the whole footprint. The sample
 // is taken at the coordinate clamped to the cookie (where `inside` holds it is unchanged).
 vec4 lc = lightMatrix * vec4(worldPos, 1.0); vec2 cookie = lc.xy / max(lc.w, 1e-6) + 0.5;
 bool inside = lc.z > 0.0 && all(greaterThanEqual(cookie, vec2(0.0))) && all(lessThanEqual(cookie, vec2(1.0)));
 atten = inside ? Falloff(dot(lc.xyz, lc.xyz)) * texture(_LightTexture0, clamp(cookie, 0.0, 1.0)).a : 0.0;
#elif defined(DIRECTIONAL_COOKIE)
 atten = texture(_LightTexture0, (lightMatrix * vec4(worldPos, 1.0)).xy).a;
#endif
#if defined(SHADOWS_SCREEN)
 atten *= texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
#elif defined(SHADOWS_DEPTH)
 // A spot light's map, projected as its cookie is: clamped to the map for the same reason (the
 // cone's square lies inside it, and beyond the cone the light adds nothing).
 vec4 s = _World2Shadow * vec4(worldPos, 1.0);
 atten *= max(texture(_ShadowMapTexture, vec3(clamp(s.xy / max(s.w, 1e-6), 0.0, 1.0), s.z / s.w)), _LightShadowData.x);
#elif defined(SHADOWS_CUBE)
 // The map holds each direction's nearest caster as a fraction of the range; a little
 // further still counts as the same surface.
 vec3 fromLight = worldPos - _LightPositionRange.xyz;
 float nearest = texture(_ShadowMapTexture, fromLight).r;
 atten *= nearest + 0.015 < length(fromLight) * _LightPositionRange.w ? _LightShadowData.x : 1.0;
#endif
 float diffuse = max(0.0, dot(n, l)) * atten;
 vec3 highlight = vec3(0.0);
#ifdef SPECULAR
 vec3 h = normalize(l + normalize(_WorldSpaceCameraPos.xyz - worldPos));
 float spec = diffuse > 0.0 ? pow(max(0.0, dot(n, h)), max(_Shininess, 0.01) * 128.0) * atten : 0.0;
 highlight = lightColour.rgb * _SpecColor.rgb * spec * albedo.a;
#endif
 colour = vec4(albedo.rgb * (vertexLight + lightColour.rgb * diffuse) + highlight, albedo.a);
#endif
}
#endif
)";

// What counts here is the depth, which the hardware takes from gl_Position; the white output
// carries no information. The bias is multiplied by w so that the perspective divide turns it into
// a constant shift: with z 2, w 5 and a bias of 0.01, z becomes 2.05 and z / w goes from 0.40 to
// 0.41. Without the multiplication the shift would shrink as w grows. Pushing casters away a
// little keeps a lit surface from shadowing itself through rounding.
const char kShadowCaster[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
uniform vec4 zelva_LightShadowBias;
in vec4 in_POSITION0;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; gl_Position.z += zelva_LightShadowBias.x * gl_Position.w; }
#endif
#ifdef FRAGMENT
#version 330
out vec4 colour;
void main() { colour = vec4(1.0); }
#endif
)";

// A point light's cube map: each face holds the distance from the light, as a fraction of its
// range, of the nearest caster.
const char kShadowCasterCube[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
in vec4 in_POSITION0;
out vec3 worldPos;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldPos = (_Object2World * in_POSITION0).xyz; }
#endif
#ifdef FRAGMENT
#version 330
uniform vec4 _LightPositionRange;
in vec3 worldPos;
out vec4 colour;
void main() { colour = vec4(length(worldPos - _LightPositionRange.xyz) * _LightPositionRange.w); }
#endif
)";

// The camera's depth texture gives each pixel's view-space position along the far-plane ray
// carried in the quad's normal; the cascade whose split range holds its depth maps it into the
// shadow map. Beyond the last split it is lit.
const char kCollectShadows[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
in vec3 in_NORMAL0;
out vec2 uv;
out vec3 ray;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; ray = in_NORMAL0; }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _CameraDepthTexture;
uniform vec4 _ZBufferParams;
uniform mat4 _CameraToWorld;
uniform mat4 _World2Shadow;
uniform mat4 zelva_World2Shadow1;
uniform mat4 zelva_World2Shadow2;
uniform mat4 zelva_World2Shadow3;
uniform vec4 _LightSplitsNear;
uniform vec4 _LightSplitsFar;
uniform vec4 _LightShadowData;
uniform sampler2DShadow _ShadowMapTexture;
in vec2 uv;
in vec3 ray;
out vec4 colour;
void main() { float d = texture(_CameraDepthTexture, uv).r;
vec4 viewPos = vec4(ray / (_ZBufferParams.x * d + _ZBufferParams.y), 1.0);
vec4 worldPos = _CameraToWorld * viewPos; vec4 z = vec4(viewPos.z);
vec4 w = vec4(greaterThanEqual(z, _LightSplitsNear)) * vec4(lessThan(z, _LightSplitsFar));
vec4 s = (_World2Shadow * worldPos) * w.x + (zelva_World2Shadow1 * worldPos) * w.y + (zelva_World2Shadow2 * worldPos) * w.z + (zelva_World2Shadow3 * worldPos) * w.w;
float shadow = dot(w, vec4(1.0)) > 0.0 ? texture(_ShadowMapTexture, s.xyz / s.w) : 1.0;
colour = vec4(max(shadow, _LightShadowData.x)); }
#endif
)";

// The unlit counterpart of the SPLAT branch of Albedo in kLitSurface; a change to the mixing
// belongs in both, or lit and unlit terrain will differ. The weights are not normalised: control
// values (0.5, 0.5, 0, 0) average the first two layers, while weights adding up to less than 1
// darken the result. The control texture and the layers are sampled at the same coordinates, and
// the control's alpha is the fourth weight, so the output alpha is set to 1.
const char kSplat[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
out vec2 uv;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
in vec2 uv;
out vec4 colour;
void main() { vec4 c = texture(_Control, uv);
vec3 mixed = c.r * texture(_Splat0, uv).rgb + c.g * texture(_Splat1, uv).rgb + c.b * texture(_Splat2, uv).rgb + c.a * texture(_Splat3, uv).rgb;
colour = vec4(mixed, 1.0); }
#endif
)";

// A cut-out rather than a blend: with _Cutoff 0.5 a texel of alpha 0.49 is discarded and one of
// exactly 0.5 stays. What stays is written with alpha 1, and a discarded pixel writes no depth
// either, so the surfaces need no sorting from back to front.
const char kDetail[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
out vec2 uv;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
uniform float _Cutoff;
in vec2 uv;
out vec4 colour;
void main() { vec4 t = texture(_MainTex, uv); if (t.a < _Cutoff) discard; colour = vec4(t.rgb, 1.0); }
#endif
)";

// Each vertex is the tree's root moved along the billboard camera's right and up vectors by its
// second texture coordinate; the first gives the imposter texture's u and, by its sign, the
// bottom or top edge. Seen from steeply above, a quad facing the camera lies almost flat on the
// ground, which would cut it where the ground rises: the quad is moved towards the camera by its
// radius (the size of the first coordinate's second half) times the offset factor in the up
// vector's w. Texels the imposter left clear are cut out.
const char kBillboardTree[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
uniform vec4 _TreeBillboardCameraRight;
uniform vec4 _TreeBillboardCameraUp;
uniform vec4 _TreeBillboardCameraFront;
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
in vec4 in_TEXCOORD1;
out vec2 uv;
void main() { vec3 p = in_POSITION0.xyz + _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x + _TreeBillboardCameraUp.xyz * in_TEXCOORD1.y - _TreeBillboardCameraFront.xyz * abs(in_TEXCOORD0.y) * _TreeBillboardCameraUp.w;
gl_Position = glstate_matrix_mvp * vec4(p, 1.0); uv = vec2(in_TEXCOORD0.x, in_TEXCOORD0.y > 0.0 ? 1.0 : 0.0); }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
in vec2 uv;
out vec4 colour;
void main() { vec4 t = texture(_MainTex, uv); if (t.a < 0.5) discard; colour = vec4(t.rgb, 1.0); }
#endif
)";

// Draws one flat sky picture at the mesh's own texture coordinates. The factor 2 makes a _Tint of
// 0.5 the neutral value, as in kParticle; a tint of 1 doubles the brightness. The texture's alpha
// is ignored and the sky is written opaque.
const char kSkyFace[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
out vec2 uv;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
uniform vec4 _Tint;
in vec2 uv;
out vec4 colour;
void main() { colour = vec4(texture(_MainTex, uv).rgb * _Tint.rgb * 2.0, 1.0); }
#endif
)";

// The vertex position itself is the look-up direction, so the mesh must surround its own origin. A
// cube map look-up ignores the vector's length, hence no normalisation. Brightness is texel * tint
// * 2 * exposure: tint 0.5 with exposure 1 is neutral, and with exposure 1.5 it gives 1.5 times
// the texel.
const char kSkyCubemap[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
out vec3 direction;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; direction = in_POSITION0.xyz; }
#endif
#ifdef FRAGMENT
#version 330
uniform samplerCube _Tex;
uniform vec4 _Tint;
uniform float _Exposure;
in vec3 direction;
out vec4 colour;
void main() { colour = vec4(texture(_Tex, direction).rgb * _Tint.rgb * 2.0 * _Exposure, 1.0); }
#endif
)";

// The sky is a gradient on the height d.y of the normalised view direction. Both branches start
// from the horizon colour at d.y 0, so no seam shows there, and both reach their end colour at a
// height of 0.5, which is 30 degrees. The exponents set the speed: at a height of 0.125 the zenith
// colour has a share of about 0.44, at -0.125 the ground colour about 0.62. The sun term takes
// _WorldSpaceLightPos0 as a unit direction, which holds for a directional light; its power of 400
// falls to half about 3.4 degrees from the centre.
const char kSkyProcedural[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
out vec3 direction;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; direction = in_POSITION0.xyz; }
#endif
#ifdef FRAGMENT
#version 330
uniform vec4 _SkyTint;
uniform vec4 _GroundColor;
uniform float _Exposure;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
in vec3 direction;
out vec4 colour;
void main() { vec3 d = normalize(direction);
 vec3 horizon = vec3(0.62, 0.7, 0.8);
 vec3 zenith = _SkyTint.rgb * vec3(0.4, 0.7, 1.6);
 vec3 sky = d.y >= 0.0 ? mix(horizon, zenith, pow(min(d.y * 2.0, 1.0), 0.6)) : mix(horizon, _GroundColor.rgb, pow(min(-d.y * 2.0, 1.0), 0.35));
 float sun = pow(max(0.0, dot(d, _WorldSpaceLightPos0.xyz)), 400.0);
 colour = vec4((sky + _LightColor0.rgb * sun) * _Exposure, 1.0); }
#endif
)";

// The look-up direction comes from the texture coordinates, three components per vertex, so the
// mesh decides which part of the cube is copied. textureLod reads exactly the mip level in _Level;
// a plain texture call would choose a level from the size on screen and could copy the wrong one.
const char kCubeCopy[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
out vec3 direction;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; direction = in_TEXCOORD0.xyz; }
#endif
#ifdef FRAGMENT
#version 330
uniform samplerCube _MainTex;
uniform float _Level;
in vec3 direction;
out vec4 colour;
void main() { colour = textureLod(_MainTex, direction, _Level); }
#endif
)";

// _value 0 gives _TexA, 1 gives _TexB, and 0.25 three quarters of the first and one quarter of the
// second. The value is not clamped, so one outside 0 to 1 extrapolates. Both cubes are read at the
// same _Level, which matches in detail only when they have the same size and mip chain.
const char kCubeBlend[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
out vec3 direction;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; direction = in_TEXCOORD0.xyz; }
#endif
#ifdef FRAGMENT
#version 330
uniform samplerCube _TexA;
uniform samplerCube _TexB;
uniform float _value;
uniform float _Level;
in vec3 direction;
out vec4 colour;
void main() { colour = mix(textureLod(_TexA, direction, _Level), textureLod(_TexB, direction, _Level), _value); }
#endif
)";

// Eight taps on a cone of _Radius around the direction and the centre, weighted evenly.
const char kCubeBlur[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
out vec3 direction;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; direction = in_TEXCOORD0.xyz; }
#endif
#ifdef FRAGMENT
#version 330
uniform samplerCube _MainTex;
uniform float _Level;
uniform float _Radius;
in vec3 direction;
out vec4 colour;
void main() { vec3 d = normalize(direction);
 vec3 up = abs(d.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
 vec3 t = normalize(cross(up, d)); vec3 b = cross(d, t);
 vec4 sum = textureLod(_MainTex, d, _Level);
 for (int i = 0; i < 8; ++i) { float a = float(i) * 0.785398;
  sum += textureLod(_MainTex, normalize(d + _Radius * (cos(a) * t + sin(a) * b)), _Level); }
 colour = sum / 9.0; }
#endif
)";

// Packs a view-space normal into red and green and a depth into blue and alpha; whoever reads the
// texture must undo exactly these formulas. A normal towards the camera, (0, 0, 1), becomes (0.5,
// 0.5). The scale of 1.7777 lets normals up to about 121 degrees from the view axis fit into 0 to
// 1, as perspective can show surfaces turned slightly away. Depth 0.5 gives fract (0.5, 0.5), then
// blue 0.5 - 0.5 / 255 = 127 / 255, a value an 8-bit channel holds exactly; blue + alpha / 255
// restores 0.5.
const char kDepthNormals[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
uniform mat4 glstate_matrix_modelview0;
uniform mat4 glstate_matrix_invtrans_modelview0;
uniform vec4 _ProjectionParams;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 viewNormal;
out float depth;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0;
 viewNormal = mat3(glstate_matrix_invtrans_modelview0) * in_NORMAL0;
 depth = -(glstate_matrix_modelview0 * in_POSITION0).z * _ProjectionParams.w; }
#endif
#ifdef FRAGMENT
#version 330
in vec3 viewNormal;
in float depth;
out vec4 colour;
void main() { vec3 n = normalize(viewNormal);
 vec2 enc = n.xy / (n.z + 1.0) * (1.0 / 1.7777) * 0.5 + 0.5;
 vec2 d = fract(vec2(1.0, 255.0) * clamp(depth, 0.0, 1.0)); d.x -= d.y / 255.0;
 colour = vec4(enc, d); }
#endif
)";
// The second texture coordinates taken as positions in the debug view's plane (a renderer's
// real-time lightmap layout), in _Color.
const char kUV1AsPosition[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
in vec4 in_TEXCOORD1;
void main() { gl_Position = glstate_matrix_mvp * vec4(in_TEXCOORD1.xy, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
#version 330
uniform vec4 _Color;
out vec4 colour;
void main() { colour = _Color; }
#endif
)";

namespace
{
bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The value of a condition made of "defined(NAME)" or "defined NAME" terms, each perhaps
// negated, joined by "&&" and "||" ("&&" binding closer); -1 when it names a macro outside
// `decided` or holds anything else.
int ConditionValue(const std::string& condition, const std::vector<std::string>& defines,
                   const std::vector<std::string>& decided)
{
    // Two flags are enough because "&&" binds closer: `all` gathers the group being read and `any`
    // the groups already closed by "||". With only B defined, "defined(A) || defined(B) &&
    // !defined(C)" closes the first group as false, then reads a group that is true, and the
    // result is 1.
    bool any = false, all = true; // the "||" so far, and the "&&" group being read
    size_t at = 0;
    const auto skipSpace = [&]
    {
        // The cast matters: the character tests are undefined for negative values, which a plain
        // char can hold for bytes above 127.
        while (at < condition.size() && std::isspace(uint8_t(condition[at])))
            ++at;
    };
    for (;;)
    {
        // Each turn of the loop reads one term and then the operator after it.
        skipSpace();
        bool negated = false;
        if (at < condition.size() && condition[at] == '!')
        {
            negated = true;
            ++at;
            skipSpace();
        }
        // An empty condition, one that ends in an operator, a doubled "!", a number or a grouping
        // parenthesis all end up here and count as unreadable. `at` can equal the length at this
        // point, which compare accepts; only a larger position would throw.
        if (condition.compare(at, 7, "defined") != 0)
            return -1;
        at += 7;
        skipSpace();
        // Remembered so that a closing parenthesis is demanded only where one was opened; "defined
        // NAME" has none.
        const bool parenthesised = at < condition.size() && condition[at] == '(';
        if (parenthesised)
            ++at;
        skipSpace();
        const size_t start = at;
        while (at < condition.size() && (std::isalnum(uint8_t(condition[at])) || condition[at] == '_'))
            ++at;
        const std::string name = condition.substr(start, at - start);
        skipSpace();
        // The `at++` inside the test also steps over the closing parenthesis. It is reached only
        // when a character is left, so `at` never passes the end.
        if (parenthesised && (at >= condition.size() || condition[at++] != ')'))
            return -1;
        // There is no short cut: "defined(A) || defined(B)" with A defined but B outside `decided`
        // is still -1, although its value could be told already. The whole directive is then left
        // in the text, to be settled when the shader is compiled.
        if (name.empty() || !Contains(decided, name))
            return -1;
        // The comparison with `negated` flips the term: an undefined name after "!" gives false !=
        // true, which is true.
        all = all && (Contains(defines, name) != negated);
        skipSpace();
        // The end of the text is the only successful way out. The last "&&" group has not been
        // folded into `any` yet, so both flags are looked at.
        if (at >= condition.size())
            return any || all ? 1 : 0;
        if (condition.compare(at, 2, "||") == 0)
        {
            // Closes the group before the operator. `all` starts again at true, the neutral value
            // for "&&"; starting from false would make every later group fail.
            any = any || all;
            all = true;
        }
        else if (condition.compare(at, 2, "&&") != 0)
            return -1;
        at += 2;
    }
}

// One conditional block being read: whether its directives are decided here (and so dropped),
// whether the lines of the branch being read are kept, and whether a branch was taken.
struct ConditionalFrame
{
    // Fixed by the opening directive for the whole chain, so that its #elif, #else and #endif are
    // all dropped or all copied. Dropping just some of them would leave the text with unbalanced
    // conditionals.
    bool decided;
    // Already includes the enclosing blocks' state, so looking at the innermost frame is enough to
    // know whether a line is kept.
    bool keeping;
    // Read only for decided chains, where it stops a later #elif or #else from being kept after an
    // earlier branch was true.
    bool taken;
};
} // namespace

// Copies the program line by line while a stack of frames follows the nesting of its conditionals.
// With POINT and SPOT decided and only POINT defined, "#if defined(POINT)", a, "#elif
// defined(SPOT)", b, "#endif" becomes just a. A name in `defines` that is not in `decided` has no
// effect, and a #define inside the text is copied but not taken into account. All the macros of
// one #if chain belong in `decided` together.
std::string Specialised(const std::string& program, const std::vector<std::string>& defines,
                        const std::vector<std::string>& decided)
{
    std::string out;
    std::vector<ConditionalFrame> frames;
    // With no open block the text is at its top level, where lines are kept.
    const auto keeping = [&frames] { return frames.empty() || frames.back().keeping; };
    size_t lineStart = 0;
    while (lineStart < program.size())
    {
        size_t lineEnd = program.find('\n', lineStart);
        // The line keeps its newline, so copied lines come out byte for byte. A last line without
        // a newline ends at the end of the text, which also ends the loop.
        lineEnd = lineEnd == std::string::npos ? program.size() : lineEnd + 1;
        const std::string line = program.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd;
        const size_t first = line.find_first_not_of(" \t");
        std::string directive, rest;
        // Only a line whose first visible character is '#' can be a directive. Others, such as
        // "!!GL3x", leave `directive` empty and go to the plain copy at the end of the loop.
        if (first != std::string::npos && line[first] == '#')
        {
            // Blanks between '#' and the word are allowed. The word ends at a blank or the line's
            // end, and the remainder becomes `rest`, the condition. A '#' with nothing after it
            // gives an empty word.
            size_t word = line.find_first_not_of(" \t", first + 1);
            size_t wordEnd = word == std::string::npos ? line.size() : line.find_first_of(" \t\n", word);
            directive = word == std::string::npos ? "" : line.substr(word, wordEnd - word);
            rest = wordEnd < line.size() ? line.substr(wordEnd) : "";
            while (!rest.empty() && (rest.back() == '\n' || rest.back() == ' '))
                rest.pop_back();
        }
        // Taken before the stack changes, since an opening directive belongs to the block around
        // it and not to the one it opens.
        const bool outerKeeping = keeping();
        if (directive == "if" || directive == "ifdef" || directive == "ifndef")
        {
            // #ifdef and #ifndef are rewritten as "defined(NAME)" and "!defined(NAME)", so one
            // evaluator serves all three forms. The blank still in front of the name in `rest` is
            // skipped there.
            const std::string condition = directive == "if"      ? rest
                                          : directive == "ifdef" ? "defined(" + rest + ")"
                                                                 : "!defined(" + rest + ")";
            const int value = ConditionValue(condition, defines, decided);
            // A true condition pushes a kept and taken branch. A false one pushes a dropped branch
            // that a later #elif or #else may still replace. An undecided one (-1) keeps its
            // lines, as both outcomes must survive. Blocks inside a dropped branch are pushed as
            // well, though nothing of them is copied; otherwise their #endif would close the wrong
            // frame.
            frames.push_back({value >= 0, outerKeeping && value != 0, value == 1});
            if (value < 0 && outerKeeping)
                out += line;
            continue;
        }
        // The test for an empty stack guards back(). A stray #else or #endif with no block open is
        // copied like an ordinary line.
        if ((directive == "elif" || directive == "else" || directive == "endif") && !frames.empty())
        {
            ConditionalFrame& frame = frames.back();
            // The state around this chain, read from the frame below the top one. It has to be
            // found before a pop, which shifts the frames' positions and ends the life of `frame`.
            const bool parentKeeping = frames.size() < 2 || frames[frames.size() - 2].keeping;
            if (!frame.decided)
            {
                // In an undecided chain each branch is kept whenever the surroundings are, and its
                // directives are copied with it, even an #elif whose own condition could be
                // decided.
                frame.keeping = parentKeeping;
                if (directive == "endif")
                    frames.pop_back();
                if (parentKeeping)
                    out += line;
                continue;
            }
            if (directive == "endif")
                frames.pop_back();
            else if (directive == "else")
            {
                // An #else is kept only if no branch before it was true; marking the chain as
                // taken then keeps out anything that might follow.
                frame.keeping = parentKeeping && !frame.taken;
                frame.taken = true;
            }
            else
            {
                // A decided chain stays decided: its other conditions name decided macros too.
                const bool value = ConditionValue(rest, defines, decided) == 1;
                // The first true branch wins, as in the preprocessor: with POINT and SPOT both
                // defined, "#if defined(POINT)" is kept and "#elif defined(SPOT)" is dropped.
                // `taken` is updated after `keeping` has used it; the other way round a true
                // branch would shut itself out.
                frame.keeping = parentKeeping && !frame.taken && value;
                frame.taken = frame.taken || value;
            }
            continue;
        }
        // Ordinary lines and other directives, such as #version and #define, arrive here. For them
        // the stack did not change, so the state read earlier still holds.
        if (outerKeeping)
            out += line;
    }
    return out;
}

namespace
{
// Renames the last "void main()" of text[begin, end) to `renamed` and inserts `declarations`
// before it and `newMain` before the section's closing "#endif"; false when the section has no
// main or no closing line.
bool WrapMain(std::string& text, size_t begin, size_t end, const std::string& renamed,
              const std::string& declarations, const std::string& newMain)
{
    // The search is for this exact spelling; a stage that writes its main with other spacing or a
    // void parameter is not found and the wrap fails.
    const std::string main = "void main()";
    // Both searches run backwards from `end`. The last "#endif" before it closes the section
    // itself, not a conditional inside it, and the last main is the one that runs, whatever helper
    // functions stand before it.
    const size_t at = text.rfind(main, end);
    const size_t close = text.rfind("#endif", end);
    // A hit before `begin` belongs to the section before this one, so it counts as none. The text
    // has not been touched yet when false is returned.
    if (at == std::string::npos || at < begin || close == std::string::npos || close < at)
        return false;
    // The edits go from the back to the front, so each leaves the offsets still needed in place;
    // inserting the declarations first would make `close` point into the wrong spot. In the result
    // the declarations come first, then the renamed main, then the new main that calls it, which
    // suits GLSL's rule that a name is declared before its use.
    text.insert(close, newMain);
    text.replace(at, main.size(), "void " + renamed + "()");
    text.insert(at, declarations);
    return true;
}
} // namespace

// Adds fog by renaming each stage's main and giving it a new one that calls the old one and then
// does the fog part. The vertex stage must have an input in_POSITION0 and the fragment stage an
// output called colour. Apply it once to a text: a second pass would define the renamed functions
// twice and the shader would not compile. With none of the FOG_ macros defined the factor is 1 and
// the picture stays as it was.
std::string WithFog(const std::string& program, bool towardsBlack)
{
    std::string text = program;
    // Also the border between the stages: everything before it is treated as the vertex section. A
    // text without this exact marker comes back without fog.
    const size_t fragment = text.find("#ifdef FRAGMENT");
    if (fragment == std::string::npos)
        return text;
    // The fragment stage first, so that the vertex stage's offsets stay as found.
    const std::string target = towardsBlack ? "vec3(0.0)" : "zelva_FogColor.rgb";
    // For the linear form z must hold -1 / (end - start) and w end / (end - start): a start of 10
    // and an end of 50 give -0.025 and 1.25, so depth 30 has a factor of 0.5. exp2 works in base
    // 2, so the exponential forms match the formulas in the text when y holds density / ln 2 and x
    // density / sqrt(ln 2).
    const std::string fragmentDeclarations =
        "uniform vec4 zelva_FogParams;\nuniform vec4 zelva_FogColor;\nin float zelva_FogDepth;\n"
        "// Linear: (end - depth) / (end - start); exponential: e^-(density depth); squared: "
        "e^-(density depth)^2.\n"
        "// Clamped, so that start beyond end, a zero range or a negative density give a colour.\n"
        "float zelva_FogFactor(float z) {\n"
        "#if defined(FOG_LINEAR)\n return clamp(z * zelva_FogParams.z + zelva_FogParams.w, 0.0, 1.0);\n"
        "#elif defined(FOG_EXP)\n return clamp(exp2(-zelva_FogParams.y * z), 0.0, 1.0);\n"
        "#elif defined(FOG_EXP2)\n float d = zelva_FogParams.x * z; return clamp(exp2(-d * d), 0.0, 1.0);\n"
        "#else\n return 1.0;\n#endif\n}\n";
    // A factor of 1 keeps the computed colour and 0 gives the target; alpha is left alone. Fading
    // to black suits a pass that is added to the picture: black adds nothing, while the fog colour
    // would be added once more with each such pass.
    const std::string fragmentMain = "void main() { zelva_FragmentMain();\n colour.rgb = mix(" + target +
                                     ", colour.rgb, zelva_FogFactor(zelva_FogDepth)); }\n";
    // Nothing half done is handed back: if either stage cannot be wrapped, the caller gets the
    // program as it came in. A fragment stage reading zelva_FogDepth with no vertex stage writing
    // it would not link.
    if (!WrapMain(text, fragment, text.size(), "zelva_FragmentMain", fragmentDeclarations, fragmentMain))
        return program;
    // The fragment edits all lie behind `fragment`, so this offset still marks the end of the
    // vertex section.
    const std::string vertexPart = text.substr(0, fragment);
    std::string vertexDeclarations = "out float zelva_FogDepth;\n";
    // Some programs, such as kLitSurface and kGUIClip, declare this matrix already, so it is added
    // only where it is absent. The search needs the declaration spelled exactly like this.
    if (vertexPart.find("uniform mat4 glstate_matrix_modelview0;") == std::string::npos)
        vertexDeclarations = "uniform mat4 glstate_matrix_modelview0;\n" + vertexDeclarations;
    // The distance along the view direction, as a perspective or an orthographic camera sees it.
    const std::string vertexMain = "void main() { zelva_VertexMain();\n"
                                   " zelva_FogDepth = -(glstate_matrix_modelview0 * in_POSITION0).z; }\n";
    // The depth is taken from in_POSITION0, not from what the old main made of it. A program that
    // moves its vertices, as kBillboardTree does, would get the depth of the unmoved point, there
    // the tree's root, for the whole quad.
    if (!WrapMain(text, 0, fragment, "zelva_VertexMain", vertexDeclarations, vertexMain))
        return program;
    return text;
}
} // namespace BuiltinPrograms
