#include "Tools/SampleGameBuilder/BuiltinShaderPrograms.h"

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

#define BUILTIN_LIT_VERTEX                                                                                   \
    "#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"           \
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nin vec4 in_TEXCOORD0;\n"                                    \
    "out vec3 worldNormal;\nout vec3 worldPos;\nout vec2 uv;\n"                                              \
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0;\n"                                       \
    " worldNormal = mat3(_Object2World) * in_NORMAL0; worldPos = (_Object2World * in_POSITION0).xyz;\n"      \
    " uv = in_TEXCOORD0.xy; }\n#endif\n"
#define BUILTIN_LIT_FRAGMENT_HEAD                                                                            \
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nuniform vec4 _Color;\n"                     \
    "uniform vec4 _WorldSpaceLightPos0;\nuniform vec4 _LightColor0;\n"                                       \
    "uniform vec4 glstate_lightmodel_ambient;\nuniform vec4 _WorldSpaceCameraPos;\n"                         \
    "uniform vec4 _SpecColor;\nuniform float _Shininess;\n"                                                  \
    "uniform vec4 _ScreenParams;\nuniform sampler2D _ShadowMapTexture;\n"                                    \
    "in vec3 worldNormal;\nin vec3 worldPos;\nin vec2 uv;\nout vec4 colour;\n"
#define BUILTIN_SCREEN_SHADOW "texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r"
#define BUILTIN_DIFFUSE_BODY(shadow, ambient)                                                                \
    "void main() { vec3 n = normalize(worldNormal);\n"                                                       \
    " float lit = max(0.0, dot(n, _WorldSpaceLightPos0.xyz)) * " shadow ";\n"                                \
    " vec4 albedo = texture(_MainTex, uv) * _Color;\n"                                                       \
    " colour = vec4(albedo.rgb * (" ambient " + _LightColor0.rgb * lit), albedo.a); "                         \
    "}\n#endif\n"
#define BUILTIN_LEGACY_AMBIENT "glstate_lightmodel_ambient.rgb"
#define BUILTIN_NO_AMBIENT "vec3(0.0)"
#define BUILTIN_SPECULAR_BODY(shadow)                                                                        \
    "void main() { vec3 n = normalize(worldNormal); vec3 l = _WorldSpaceLightPos0.xyz;\n"                    \
    " float s = " shadow ";\n"                                                                               \
    " float lit = max(0.0, dot(n, l)) * s;\n"                                                                \
    " vec3 h = normalize(l + normalize(_WorldSpaceCameraPos.xyz - worldPos));\n"                             \
    " float spec = lit > 0.0 ? pow(max(0.0, dot(n, h)), max(_Shininess, 0.01) * 128.0) * s : 0.0;\n"         \
    " vec4 albedo = texture(_MainTex, uv) * _Color;\n"                                                       \
    " colour = vec4(albedo.rgb * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * lit)\n"                \
    "  + _LightColor0.rgb * _SpecColor.rgb * spec * albedo.a, albedo.a); }\n#endif\n"

const char kLitDiffuse[] =
    "!!GL3x\n" BUILTIN_LIT_VERTEX BUILTIN_LIT_FRAGMENT_HEAD BUILTIN_DIFFUSE_BODY("1.0", BUILTIN_LEGACY_AMBIENT);
const char kLitDiffuseScreenShadow[] = "!!GL3x\n" BUILTIN_LIT_VERTEX BUILTIN_LIT_FRAGMENT_HEAD
    BUILTIN_DIFFUSE_BODY(BUILTIN_SCREEN_SHADOW, BUILTIN_LEGACY_AMBIENT);
const char kStandard[] =
    "!!GL3x\n" BUILTIN_LIT_VERTEX BUILTIN_LIT_FRAGMENT_HEAD BUILTIN_DIFFUSE_BODY("1.0", BUILTIN_NO_AMBIENT);
const char kStandardScreenShadow[] = "!!GL3x\n" BUILTIN_LIT_VERTEX BUILTIN_LIT_FRAGMENT_HEAD
    BUILTIN_DIFFUSE_BODY(BUILTIN_SCREEN_SHADOW, BUILTIN_NO_AMBIENT);
const char kLitSpecular[] =
    "!!GL3x\n" BUILTIN_LIT_VERTEX BUILTIN_LIT_FRAGMENT_HEAD BUILTIN_SPECULAR_BODY("1.0");
const char kLitSpecularScreenShadow[] =
    "!!GL3x\n" BUILTIN_LIT_VERTEX BUILTIN_LIT_FRAGMENT_HEAD BUILTIN_SPECULAR_BODY(BUILTIN_SCREEN_SHADOW);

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

const char kSplatLit[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec4 in_TEXCOORD0;
out vec2 uv;
out vec3 worldNormal;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy;
 worldNormal = mat3(_Object2World) * in_NORMAL0; }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 glstate_lightmodel_ambient;
in vec2 uv;
in vec3 worldNormal;
out vec4 colour;
void main() { vec4 c = texture(_Control, uv);
vec3 mixed = c.r * texture(_Splat0, uv).rgb + c.g * texture(_Splat1, uv).rgb + c.b * texture(_Splat2, uv).rgb + c.a * texture(_Splat3, uv).rgb;
float lit = max(0.0, dot(normalize(worldNormal), _WorldSpaceLightPos0.xyz));
colour = vec4(mixed * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * lit), 1.0); }
#endif
)";
const char kSplatLitScreenShadow[] = R"(!!GL3x
#ifdef VERTEX
#version 330
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec4 in_TEXCOORD0;
out vec2 uv;
out vec3 worldNormal;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy;
 worldNormal = mat3(_Object2World) * in_NORMAL0; }
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 glstate_lightmodel_ambient;
uniform vec4 _ScreenParams;
uniform sampler2D _ShadowMapTexture;
in vec2 uv;
in vec3 worldNormal;
out vec4 colour;
void main() { vec4 c = texture(_Control, uv);
vec3 mixed = c.r * texture(_Splat0, uv).rgb + c.g * texture(_Splat1, uv).rgb + c.b * texture(_Splat2, uv).rgb + c.a * texture(_Splat3, uv).rgb;
float lit = max(0.0, dot(normalize(worldNormal), _WorldSpaceLightPos0.xyz)) * texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
colour = vec4(mixed * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * lit), 1.0); }
#endif
)";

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
} // namespace BuiltinPrograms
