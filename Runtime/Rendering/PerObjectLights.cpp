/*
 * Sorts the lights that reach an object into a main light, pixel lights, vertex lights and
 * spherical harmonics, then uploads such lights as shader constants and keywords.
 * BuildObjectLightSet and WriteVertexLightList append variable-sized records of light pointers to
 * a byte buffer, and SetupForwardBaseLights reads the first kind back for the base pass.
 * SetupForwardAddLight uploads one further light, and SetupVertexLightParams fills the eight
 * vertex-lit slots. These uploads write to the same global constants and pass keywords, so
 * whichever ran last determines what the next draw sees.
 */
#include "Runtime/Rendering/PerObjectLights.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Index 0 is a real lightmap; only the two top values mean none.
bool ObjectLightHasNoLightmap(uint16_t index)
{
    return index == 0xFFFE || index == 0xFFFF;
}

// Fade of the light at position k between its neighbours' importances, or -1 when the
// neighbours are 1000 or more apart (a forced light next to an automatic one: no fade).
float ObjectLightFadeAt(const LightPair* lights, int k)
{
    // Needs a neighbour on both sides, so callers must keep k between 1 and count - 2. Importances
    // 5, 3, 1 give a spread of 4 and a fade of 2 / 4.001, about 0.5.
    const float spread = lights[k - 1].importance - lights[k + 1].importance;
    // Written as a negated comparison so that a NaN spread also ends up as "no fade".
    if (!(spread < 1000.0f))
        return -1.0f;
    // The small addend prevents a division by zero when both neighbours have equal importance.
    const float h = (lights[k].importance - lights[k + 1].importance) / (spread + 0.001f);
    return std::clamp(h, 0.0f, 1.0f);
}

// Adds one light, scaled by `weight`, to harmonics that already hold other contributions. The
// floats are copied into a SphericalHarmonicsL2 and back because the accumulation is a method of
// that type.
void AddLightToObjectSH(float* sh, const VisibleLight& light, const ObjectLightingInput& object, float weight)
{
    Vector3f direction;
    const ColorRGBAf color = LightColorAtObject(light, object.center, object.extents, direction);
    SphericalHarmonicsL2 harmonics;
    std::memcpy(harmonics.sh, sh, sizeof(harmonics.sh));
    harmonics.AddDirectionalLight(direction, color * weight);
    std::memcpy(sh, harmonics.sh, sizeof(harmonics.sh));
}
} // namespace

// Returns the light's colour as it arrives at the object's centre and sets `direction` to point
// from the object towards the light. Directional lights are not attenuated.
ColorRGBAf LightColorAtObject(const VisibleLight& light, const Vector3f& center, const Vector3f& extents,
                              Vector3f& direction)
{
    if (light.type == kLightDirectional)
    {
        direction = -light.forward;
        return light.color;
    }
    const Vector3f toLight = light.position - center;
    const float length = Magnitude(toLight);
    // A light practically at the centre has no usable direction; the zero vector avoids dividing
    // by a near-zero length.
    direction = length < 1e-5f ? Vector3f(0.0f, 0.0f, 0.0f) : toLight / length;
    const float sqrExtents = SqrMagnitude(extents);
    // Distance is never taken as less than the extents' length, so a light inside a large object
    // does not reach full strength.
    const float sqrDistance = std::max(SqrMagnitude(toLight), sqrExtents);
    const float sqrRange = light.range * light.range;
    // At a distance equal to the range the quotient is 25, giving 1/26 of the colour, about 0.04.
    // The curve never reaches zero by itself.
    float attenuation = 1.0f / (1.0f + 25.0f / sqrRange * sqrDistance);
    // A light smaller than the object reaches only part of it. With squared range 1 and squared
    // extents 4, a light at the centre gets 1/101 and is then scaled by a further 1/4.
    if (sqrRange < sqrExtents)
        attenuation *= sqrRange / sqrExtents;
    return light.color * attenuation;
}

// Appends one ObjectLightSet and its light pointers to `buffer` and returns its byte offset. The
// pointers refer into `visibleLights`, so that list must stay alive and unchanged while the record
// is used. The fade arithmetic expects `lights` ordered by falling importance.
size_t BuildObjectLightSet(std::vector<uint8_t>& buffer, const LightPair* lights, int count,
                           const VisibleLightList& visibleLights, const ObjectLightingInput& object,
                           const ObjectLightSetSettings& settings)
{
    const uint32_t flags = settings.flags;
    const bool noLightmap = ObjectLightHasNoLightmap(object.staticLightmapIndex) &&
                            ObjectLightHasNoLightmap(object.dynamicLightmapIndex);
    const bool useProbes = ((object.lightProbeUsage == 1 && (flags & kObjectLightProbesAvailable)) ||
                            (object.lightProbeUsage == 2 && (flags & kObjectLightIndexedProbesAvailable))) &&
                           noLightmap;
    const bool lightmapped = (flags & kObjectLightUsesLightmap) != 0;
    const bool vertexLit = (flags & kObjectLightVertexLitPass) != 0;

    // Declared outside the block below because `lights` may be redirected to its storage and is
    // read until the end. From then on, positions and `count` refer to the filtered list.
    std::vector<LightPair> inViewOnly;
    if (!vertexLit && object.inViewLightsOnly)
    {
        for (int i = 0; i < count; ++i)
            if (!visibleLights.lights[lights[i].lightIndex].offView)
                inViewOnly.push_back(lights[i]);
        lights = inViewOnly.data();
        count = static_cast<int>(inViewOnly.size());
    }

    ObjectLightSet header;
    std::fill(std::begin(header.sh), std::end(header.sh), 0.0f);
    header.mainLight = nullptr;
    header.pixelLightCount = 0;
    header.vertexLightCount = 0;
    header.lastPixelLightFade = 1.0f;
    header.lastVertexLightFade = 1.0f;

    std::vector<const VisibleLight*> pixel, vertex;
    // Vertex-lit objects take the first lights in list order. Main light, harmonics and fades keep
    // their initial values.
    if (vertexLit)
    {
        for (int i = 0; i < std::min<int>(count, kMaxVertexLitLights); ++i)
            vertex.push_back(&visibleLights.lights[lights[i].lightIndex]);
    }
    else
    {
        // Entry 0 of the visible lights is the main light when the flag is set. This object
        // accepts it only if its layer bit is in the culling mask (layer 8 tests 0x100), it has no
        // cookie, and it is not a bake type 1 light on a probe-lit object.
        if (visibleLights.hasMainLight && !visibleLights.lights.empty())
        {
            const VisibleLight& main = visibleLights.lights[0];
            if ((main.cullingMask & (1u << (object.layer & 31))) != 0 && !main.hasCookie &&
                !(useProbes && main.lightmapBakeType == 1))
                header.mainLight = &main;
        }
        // Ambient is the starting value only for objects without probes. Probe-lit ones start from
        // zero and have their probe values added at the end.
        if (!useProbes && settings.ambientSH != nullptr)
            std::memcpy(header.sh, settings.ambientSH, sizeof(header.sh));

        const bool noAdditive = (flags & kObjectLightNoAdditivePass) != 0;
        int rememberedK = -1;
        for (int i = 0; i < count; ++i)
        {
            const VisibleLight& light = visibleLights.lights[lights[i].lightIndex];
            const bool realtimeOnLightmapped = lightmapped && light.lightmapBakeType == 0;
            // Light 0 has already been taken as main light, so it is passed over here. With bake
            // type 0 on a lightmapped object it is not skipped and is sorted by the branches
            // below.
            if (header.mainLight != nullptr && lights[i].lightIndex == 0 && !realtimeOnLightmapped)
                continue;
            // While no main light is set, the first suitable directional light takes the role,
            // which makes list order decide between several.
            if (header.mainLight == nullptr && light.type == kLightDirectional && light.renderMode != 2 &&
                !light.hasCookie && !realtimeOnLightmapped)
            {
                header.mainLight = &light;
            }
            else if (noAdditive || light.renderMode == 2 ||
                     (light.renderMode != 1 && int(pixel.size()) >= settings.pixelLightLimit))
            {
                // A lightmapped object gets neither vertex lights nor light harmonics, so a light
                // that did not qualify for a pixel pass is left out.
                if (lightmapped)
                    continue;
                // The four-light constants carry positions and no directions, so directional
                // lights go to the harmonics, as do lights beyond the vertex limit.
                if (light.type == kLightDirectional || vertex.size() >= kMaxForwardVertexLights)
                    AddLightToObjectSH(header.sh, light, object, 1.0f);
                else
                    vertex.push_back(&light);
            }
            else
            {
                pixel.push_back(&light);
                // Remembers the list position of the light that exactly fills the limit, since it
                // is the one to fade as its rank changes. A mode 1 light is not remembered because
                // the limit does not apply to it.
                if (int(pixel.size()) == settings.pixelLightLimit && light.renderMode != 1)
                    rememberedK = i;
            }
        }

        bool capDropped = false;
        // The first and last positions are excluded because the fade reads the entries on both
        // sides.
        if (rememberedK > 0 && rememberedK < count - 1)
        {
            const float h = ObjectLightFadeAt(lights, rememberedK);
            if (h >= 0.0f)
            {
                // The pixel share of this light is h, and the remaining 1 - h is moved to a
                // cheaper path below. That keeps its total steady, so it does not pop when it
                // loses its pixel slot.
                header.lastPixelLightFade = h;
                if (!lightmapped)
                {
                    const VisibleLight& faded = visibleLights.lights[lights[rememberedK].lightIndex];
                    if (faded.type == kLightDirectional)
                        AddLightToObjectSH(header.sh, faded, object, 1.0f - h);
                    else
                    {
                        // The faded light goes to the front because SetupForwardBaseLights gives
                        // slot 0 the weight 1 - lastPixelLightFade. It is now in both the pixel
                        // and the vertex list.
                        vertex.insert(vertex.begin(), &faded);
                        if (vertex.size() > kMaxForwardVertexLights)
                        {
                            // The insertion can exceed the limit by one, so the last vertex light
                            // gives way.
                            vertex.pop_back();
                            capDropped = true;
                        }
                    }
                }
            }
        }
        if (!vertex.empty())
        {
            // Estimates the list position of the last vertex light. With 2 pixel lights and 4
            // vertex lights after a drop, the faded light counts twice, so 2 + 4 - 1 - 1 = 4:
            // positions 0 and 1 are pixel lights and 2 to 4 vertex lights.
            const int d = int(pixel.size() + vertex.size()) - 1 - (capDropped ? 1 : 0);
            // Keeps both neighbours inside the list. When the last vertex light is also the last
            // light, nothing competes for its slot and the fade stays 1.
            if (d > 0 && d < count - 1)
            {
                const float fade = ObjectLightFadeAt(lights, d);
                if (fade >= 0.0f)
                    header.lastVertexLightFade = fade;
            }
        }
        // Added rather than copied, because `header.sh` may already hold lights that were turned
        // into harmonics above.
        if (useProbes && object.probeSH != nullptr)
            for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
                header.sh[i] += object.probeSH->sh[i];
    }

    // The counts must be set before GetTotalSize, which sizes the record.
    header.pixelLightCount = static_cast<int32_t>(pixel.size());
    header.vertexLightCount = static_cast<int32_t>(vertex.size());
    const size_t offset = buffer.size();
    // Growing the buffer may move it, which invalidates earlier pointers into it. This is why an
    // offset is returned instead of a pointer.
    buffer.resize(offset + header.GetTotalSize());
    uint8_t* out = buffer.data() + offset;
    std::memcpy(out, &header, sizeof(header));
    out += sizeof(header);
    // Pixel pointers directly follow the header and vertex pointers follow them. The empty checks
    // avoid handing memcpy a null pointer, which is undefined even for zero bytes.
    if (!pixel.empty())
        std::memcpy(out, pixel.data(), pixel.size() * sizeof(const VisibleLight*));
    out += pixel.size() * sizeof(const VisibleLight*);
    if (!vertex.empty())
        std::memcpy(out, vertex.data(), vertex.size() * sizeof(const VisibleLight*));
    return offset;
}

// Appends a count followed by that many light pointers and returns the byte offset. A zero or
// negative count still produces a valid record that holds only the header.
size_t WriteVertexLightList(std::vector<uint8_t>& buffer, const LightPair* lights, int count,
                            const VisibleLightList& visibleLights)
{
    const int kept = std::clamp(count, 0, int(kMaxVertexLitLights));
    const size_t offset = buffer.size();
    buffer.resize(offset + sizeof(VertexLightList) + kept * sizeof(const VisibleLight*));
    VertexLightList header;
    header.count = kept;
    header.padding = 0;
    std::memcpy(buffer.data() + offset, &header, sizeof(header));
    for (int i = 0; i < kept; ++i)
    {
        const VisibleLight* light = &visibleLights.lights[lights[i].lightIndex];
        // Copies the pointer itself, not the light, so `visibleLights` must outlive the record.
        std::memcpy(buffer.data() + offset + sizeof(header) + i * sizeof(light), &light, sizeof(light));
    }
    return offset;
}

namespace
{
// Does nothing without a graphics device or when the name has no built-in slot.
void PerObjectSetBuiltinMatrix(const BuiltinParamName& name, const Matrix4x4f& value)
{
    int slot = -1;
    if (IsGfxDevice() && name.Find(&slot))
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(slot, value);
}

// The names set for every object and every light.
constexpr BuiltinParamName::Kind kVec = BuiltinParamName::kVector;
const BuiltinParamName kLightColor0Name(kVec, "_LightColor0");
const BuiltinParamName kWorldSpaceLightPos0Name(kVec, "_WorldSpaceLightPos0");
const BuiltinParamName kLightMatrix0Name(BuiltinParamName::kMatrix, "_LightMatrix0");
// The order X, Y, Z, attenuation is relied on by index in SetupForwardBaseLights.
const BuiltinParamName kFourLightNames[4] = {{kVec, "zelva_4LightPosX0"},
                                             {kVec, "zelva_4LightPosY0"},
                                             {kVec, "zelva_4LightPosZ0"},
                                             {kVec, "zelva_4LightAtten0"}};

Vector4f PerObjectColorVector(const ColorRGBAf& color)
{
    return Vector4f(color.r, color.g, color.b, color.a);
}

// Null means no receiver is installed; SetupVertexLights then only records its lights.
VertexLightSetupFunction s_VertexLightSetup = nullptr;
int s_LastVertexLightCount = 0;
VertexLightData s_LastVertexLights[kMaxVertexLights];

// The one writer of a light's constants for the passes drawn next: "_LightColor0" = the final
// colour x fade and, for a light with a record, the attenuation texture's matrix, the
// light-type keyword and the projected texture as "_LightTexture0".
void PerObjectApplyLight(const VisibleLight& light, float fade)
{
    SetDeviceBuiltinVector(kLightColor0Name, PerObjectColorVector(light.color * fade));
    // Without a record only the colour changes; matrix, keyword and texture stay as last set.
    if (light.data == nullptr)
        return;
    PerObjectSetBuiltinMatrix(kLightMatrix0Name, light.data->lightTextureMatrix);
    ApplyLightTypeKeyword(light.data->keyword);
    if (Texture* texture = LightTexture(light.data->attenuationTextureID))
        if (ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet())
            sheet->SetTexture(PropertyNameToID("_LightTexture0"), texture);
}

// The eight vertex lights' colour, position, spot direction and attenuation names.
const BuiltinParamName kPerObjectVertexLightNames[4][8] = {
    {{kVec, "zelva_LightColor0"},
     {kVec, "zelva_LightColor1"},
     {kVec, "zelva_LightColor2"},
     {kVec, "zelva_LightColor3"},
     {kVec, "zelva_LightColor4"},
     {kVec, "zelva_LightColor5"},
     {kVec, "zelva_LightColor6"},
     {kVec, "zelva_LightColor7"}},
    {{kVec, "zelva_LightPosition0"},
     {kVec, "zelva_LightPosition1"},
     {kVec, "zelva_LightPosition2"},
     {kVec, "zelva_LightPosition3"},
     {kVec, "zelva_LightPosition4"},
     {kVec, "zelva_LightPosition5"},
     {kVec, "zelva_LightPosition6"},
     {kVec, "zelva_LightPosition7"}},
    {{kVec, "zelva_SpotDirection0"},
     {kVec, "zelva_SpotDirection1"},
     {kVec, "zelva_SpotDirection2"},
     {kVec, "zelva_SpotDirection3"},
     {kVec, "zelva_SpotDirection4"},
     {kVec, "zelva_SpotDirection5"},
     {kVec, "zelva_SpotDirection6"},
     {kVec, "zelva_SpotDirection7"}},
    {{kVec, "zelva_LightAtten0"},
     {kVec, "zelva_LightAtten1"},
     {kVec, "zelva_LightAtten2"},
     {kVec, "zelva_LightAtten3"},
     {kVec, "zelva_LightAtten4"},
     {kVec, "zelva_LightAtten5"},
     {kVec, "zelva_LightAtten6"},
     {kVec, "zelva_LightAtten7"}},
};
} // namespace

// Uploads the base pass: up to four vertex lights packed by component, the VERTEXLIGHT_ON keyword
// and the main light. Unused slots are written with black, so lights of the previous object do not
// remain.
void SetupForwardBaseLights(const ObjectLightSet& set)
{
    const int count = std::min<int>(set.vertexLightCount, kMaxForwardVertexLights);
    const VisibleLight* const* vertex = set.GetVertexLights();
    // There are four rows and four vector components, so kMaxForwardVertexLights must not exceed
    // 4.
    float colors[4][4] = {};
    Vector4f posX(0.0f, 0.0f, 0.0f, 0.0f), posY = posX, posZ = posX, atten(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        const VisibleLight& light = *vertex[i];
        float weight = 1.0f;
        // A pixel fade of 0.25 gives slot 0 the weight 0.75. This test comes first, so a single
        // vertex light that is both first and last takes the pixel complement and not the vertex
        // fade.
        if (i == 0 && set.lastPixelLightFade != 1.0f)
            weight = 1.0f - set.lastPixelLightFade;
        else if (i == count - 1)
            weight = set.lastVertexLightFade;
        const ColorRGBAf color = light.color * weight;
        colors[i][0] = color.r;
        colors[i][1] = color.g;
        colors[i][2] = color.b;
        colors[i][3] = color.a;
        // Component i of each vector belongs to light i, so four positions take three vectors.
        posX[i] = light.position.x;
        posY[i] = light.position.y;
        posZ[i] = light.position.z;
        atten[i] = LightQuadraticAttenuation(light.range);
    }
    for (int i = 0; i < 4; ++i)
        SetDeviceBuiltinVector(kPerObjectVertexLightNames[0][i],
                               Vector4f(colors[i][0], colors[i][1], colors[i][2], colors[i][3]));
    SetDeviceBuiltinVector(kFourLightNames[0], posX);
    SetDeviceBuiltinVector(kFourLightNames[1], posY);
    SetDeviceBuiltinVector(kFourLightNames[2], posZ);
    SetDeviceBuiltinVector(kFourLightNames[3], atten);
    // The keyword is looked up by name once, on the first call, and its index is reused
    // afterwards.
    static const int vertexLightKeyword = FindOrCreateShaderKeyword("VERTEXLIGHT_ON");
    // Pass keywords are global and persist between objects, so the off case has to be set
    // explicitly.
    if (count > 0)
        GetGlobalPassKeywords().Enable(vertexLightKeyword);
    else
        GetGlobalPassKeywords().Disable(vertexLightKeyword);

    if (set.mainLight != nullptr)
    {
        const Vector3f toLight = -set.mainLight->forward;
        // A w of 0 marks the vector as a direction; SetupForwardAddLight uses 1 for positions.
        SetDeviceBuiltinVector(kWorldSpaceLightPos0Name, Vector4f(toLight.x, toLight.y, toLight.z, 0.0f));
        PerObjectApplyLight(*set.mainLight, 1.0f);
    }
    else
    {
        // Black keeps the previous object's main light from shining on this one.
        SetDeviceBuiltinVector(kLightColor0Name, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
}

// `fade` scales only the colour. Pass 1 for a light at full strength.
void SetupForwardAddLight(const VisibleLight& light, float fade)
{
    if (light.type == kLightDirectional)
    {
        const Vector3f toLight = -light.forward;
        SetDeviceBuiltinVector(kWorldSpaceLightPos0Name, Vector4f(toLight.x, toLight.y, toLight.z, 0.0f));
    }
    else
    {
        SetDeviceBuiltinVector(kWorldSpaceLightPos0Name,
                               Vector4f(light.position.x, light.position.y, light.position.z, 1.0f));
    }
    PerObjectApplyLight(light, fade);
}

// Fills all eight vertex-lit slots in view space, so the device's view matrix must be current
// before the call. Without a device the identity is used and values stay in world space.
void SetupVertexLightParams(int count, const VisibleLight* const* lights)
{
    count = std::clamp(count, 0, int(kMaxVertexLitLights));
    Matrix4x4f view;
    view.SetIdentity();
    if (IsGfxDevice())
        view = GetGfxDevice().GetViewMatrix();
    bool anySpot = false, anyPoint = false;
    // Runs over every slot, not just `count`, so that unused ones are reset to black.
    for (int i = 0; i < kMaxVertexLitLights; ++i)
    {
        Vector4f color(0.0f, 0.0f, 0.0f, 0.0f), position(0.0f, 0.0f, 1.0f, 0.0f);
        Vector4f spotDirection(0.0f, 0.0f, 1.0f, 0.0f), atten(-1.0f, 1.0f, 0.0f, 0.0f);
        if (i < count)
        {
            const VisibleLight& light = *lights[i];
            color = PerObjectColorVector(light.color * light.fade);
            const float quadratic = LightQuadraticAttenuation(light.range);
            if (light.type == kLightDirectional)
            {
                // Directions are transformed without the view's translation, unlike the positions
                // below.
                const Vector3f direction = view.MultiplyVector3(-light.forward);
                position = Vector4f(direction.x, direction.y, direction.z, 0.0f);
            }
            else
            {
                const Vector3f p = view.MultiplyPoint3(light.position);
                position = Vector4f(p.x, p.y, p.z, 1.0f);
            }
            atten = Vector4f(-1.0f, 1.0f, quadratic, light.range * light.range);
            if (light.type == kLightSpot)
            {
                anySpot = true;
                const Vector3f direction = view.MultiplyVector3(-light.forward);
                spotDirection = Vector4f(direction.x, direction.y, direction.z, 0.0f);
                // The angle is in degrees. For 60, cosHalf is cos 30° = 0.866 and the inner cosine
                // is cos 15° = 0.966, so the second component is 1 / 0.0999, about 10. An angle of
                // 0 makes the difference zero, and 1 is used instead.
                const float radians = light.spotAngle * 0.017453292519943295f;
                const float cosHalf = std::cos(radians * 0.5f);
                const float difference = std::cos(radians * 0.25f) - cosHalf;
                atten = Vector4f(cosHalf, difference != 0.0f ? 1.0f / difference : 1.0f, quadratic,
                                 light.range * light.range);
            }
            else if (light.type == kLightPoint)
                anyPoint = true;
        }
        SetDeviceBuiltinVector(kPerObjectVertexLightNames[0][i], color);
        SetDeviceBuiltinVector(kPerObjectVertexLightNames[1][i], position);
        SetDeviceBuiltinVector(kPerObjectVertexLightNames[2][i], spotDirection);
        SetDeviceBuiltinVector(kPerObjectVertexLightNames[3][i], atten);
    }
    SetDeviceBuiltinVector("zelva_VertexLightParams", Vector4f(float(count), 0.0f, 1.0f, 0.0f));
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    // Clears the whole light keyword range first; this relies on those keywords having consecutive
    // values.
    for (int bit = kLightKeywordSpot; bit <= kLightKeywordPointCookie; ++bit)
        keywords.Disable(bit);
    // One spot light is enough to select the spot keyword, even when point lights are present.
    // With only directional lights, neither is enabled.
    if (anySpot)
        keywords.Enable(kLightKeywordSpot);
    else if (anyPoint)
        keywords.Enable(kLightKeywordPoint);
}

void SetupVertexLightsForLights(int count, const VisibleLight* const* lights)
{
    SetupVertexLightParams(std::clamp(count, 0, int(kMaxVertexLitLights)), lights);
}

// Leaves one keyword of the light-type range enabled. `keyword` should lie within that range,
// since a later call clears only those bits.
void ApplyLightTypeKeyword(int keyword)
{
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    for (int bit = kLightKeywordSpot; bit <= kLightKeywordPointCookie; ++bit)
        keywords.Disable(bit);
    keywords.Enable(keyword);
}

void SetVertexLightSetupFunction(VertexLightSetupFunction function)
{
    s_VertexLightSetup = function;
}

// Copies the whole array, but only entries below the returned count come from lights.
int GetLastVertexLights(VertexLightData out[kMaxVertexLights])
{
    for (int i = 0; i < kMaxVertexLights; ++i)
        out[i] = s_LastVertexLights[i];
    return s_LastVertexLightCount;
}

// Uploads the ambient colour, packs the light records, keeps a copy for GetLastVertexLights and
// passes them to the installed function.
void SetupVertexLights(const ColorRGBAf& ambient, const LightRenderData* const* lights, int count)
{
    SetDeviceBuiltinVector("glstate_lightmodel_ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    VertexLightData records[kMaxVertexLights];
    int loaded = 0;
    for (int i = 0; i < count && loaded < kMaxVertexLights; ++i)
        if (lights[i] != nullptr)
            records[loaded++] = lights[i]->vertexLight;
    // The copy is stored before the function runs, so GetLastVertexLights called from inside it
    // already returns this set.
    s_LastVertexLightCount = loaded;
    for (int i = 0; i < kMaxVertexLights; ++i)
        s_LastVertexLights[i] = records[i];
    if (s_VertexLightSetup != nullptr)
        s_VertexLightSetup(loaded, records);
}
