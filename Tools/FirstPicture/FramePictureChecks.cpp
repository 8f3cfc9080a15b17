/*
 * Judges pictures captured from the frames of a running scene and prints what it finds, so that a
 * failing run can be read from its output. RunFramePictureCheck picks one check by name. Some
 * checks compare the pictures with each other or with a reference PNG named by an environment
 * variable. The others look up live scene objects, project their positions through the camera and
 * test the pixels found there, so they need the scene still loaded and standing as it did when the
 * pictures were taken. Several take pixel (0, 0) for the background, so nothing may be drawn in
 * that corner. No state is kept between calls.
 */
#include "Tools/FirstPicture/FramePictureChecks.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

// Puts each pixel's packed value in a set, so equal colours collapse to one entry and the set's
// size is the answer. A picture of a single flat colour gives 1, a picture without pixels gives 0.
int CountPictureColours(const CapturedPicture& picture)
{
    std::unordered_set<uint32_t> colours;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            colours.insert(picture.Packed(x, y));
    return static_cast<int>(colours.size());
}

// Finds the smallest rectangle holding all pixels that differ from pixel (0, 0). Both corners are
// inclusive: a single differing pixel at (5, 7) gives (5, 7)-(5, 7). The match is exact, so a
// background that varies by even one step counts as foreground.
bool FindPictureForeground(const CapturedPicture& picture, int& x0, int& y0, int& x1, int& y1)
{
    // Pixel (0, 0) must exist before it is read below. On this path the four outputs keep the
    // caller's values, which is why callers initialise them.
    if (picture.width <= 0 || picture.height <= 0)
        return false;
    const uint32_t background = picture.Packed(0, 0);
    // Starts inside out, so the first differing pixel sets all four edges through min and max. If
    // no pixel differs, the outputs stay at (width, height)-(-1, -1).
    x0 = picture.width, y0 = picture.height, x1 = -1, y1 = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.Packed(x, y) != background)
            {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // x1 leaves -1 only when a differing pixel was found, so this one edge tells whether anything
    // was drawn.
    return x1 >= 0;
}

namespace
{
// Every picture has the reference's size, and the rectangle of its pixels that differ from its
// corner is the reference's.
bool CheckReference(const std::vector<FramePicture>& pictures)
{
    const char* path = std::getenv("ZELVA_FRAME_PICTURE_REFERENCE");
    CapturedPicture reference;
    // An unset variable and a file that cannot be decoded fail alike, with the same message.
    if (path == nullptr || !DecodeCapturedPicture(path, reference))
    {
        std::printf("frame pictures: no reference picture (ZELVA_FRAME_PICTURE_REFERENCE)\n");
        return false;
    }
    int rx0 = 0, ry0 = 0, rx1 = -1, ry1 = -1;
    // A reference of one flat colour makes the whole check fail, but the loop still runs so that
    // each frame's figures are printed.
    bool ok = FindPictureForeground(reference, rx0, ry0, rx1, ry1);
    for (const FramePicture& frame : pictures)
    {
        const CapturedPicture& p = frame.picture;
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
        const bool drawn = FindPictureForeground(p, x0, y0, x1, y1);
        std::printf(
            "frame pictures: frame %d is %d x %d, drawn (%d, %d)-(%d, %d); the reference %d x %d, drawn "
            "(%d, %d)-(%d, %d)\n",
            frame.frame, p.width, p.height, x0, y0, x1, y1, reference.width, reference.height, rx0, ry0, rx1,
            ry1);
        // Only the size and the drawn rectangle are compared. Different colours or shapes inside
        // the same rectangle pass here; the check "matches-reference" compares the pixels
        // themselves.
        ok = ok && drawn && p.width == reference.width && p.height == reference.height && x0 == rx0 &&
             y0 == ry0 && x1 == rx1 && y1 == ry1;
    }
    return ok;
}

// Every picture has the size of the reference (ZELVA_FRAME_PICTURE_REFERENCE) and its pixels,
// channel by channel, within ZELVA_FRAME_PICTURE_TOLERANCE ("D N": at most N channel values
// differ and none by more than D; unset, "0 0": byte for byte).
bool CheckMatchesReference(const std::vector<FramePicture>& pictures)
{
    const char* path = std::getenv("ZELVA_FRAME_PICTURE_REFERENCE");
    CapturedPicture reference;
    if (path == nullptr || !DecodeCapturedPicture(path, reference))
    {
        std::printf("frame pictures: no reference picture (ZELVA_FRAME_PICTURE_REFERENCE)\n");
        return false;
    }
    // These zeros are the limits when no tolerance is set: a single differing channel value then
    // fails the check.
    int maxDifference = 0;
    long maxCount = 0;
    // Both numbers must parse and neither may be negative. "2 500" allows 500 values to be off by
    // up to 2, while "2" alone is refused instead of leaving the count at 0.
    if (const char* tolerance = std::getenv("ZELVA_FRAME_PICTURE_TOLERANCE"))
        if (std::sscanf(tolerance, "%d %ld", &maxDifference, &maxCount) != 2 || maxDifference < 0 ||
            maxCount < 0)
        {
            std::printf("frame pictures: ZELVA_FRAME_PICTURE_TOLERANCE is \"%s\", not two whole numbers\n",
                        tolerance);
            return false;
        }
    bool ok = true;
    for (const FramePicture& frame : pictures)
    {
        const CapturedPicture& p = frame.picture;
        // Pixels are read from both pictures at the same x and y below, so the sizes must agree
        // first. A mismatch fails the check but lets the remaining frames be reported.
        if (p.width != reference.width || p.height != reference.height)
        {
            std::printf("frame pictures: frame %d is %d x %d, the reference %d x %d\n", frame.frame, p.width,
                        p.height, reference.width, reference.height);
            ok = false;
            continue;
        }
        // Counts channel values, not pixels: a 320 x 240 picture has 230400 of them, and one pixel
        // wrong in all three channels adds 3 to the differing ones.
        long differing = 0, channels = 0;
        int largest = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
            {
                const PictureRgb a = p.At(x, y), b = reference.At(x, y);
                for (const int d : {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)})
                {
                    ++channels;
                    differing += d != 0 ? 1 : 0;
                    largest = std::max(largest, d);
                }
            }
        std::printf(
            "frame pictures: frame %d: %ld of %ld channel values differ from the reference, by at most %d "
            "(allowed: %ld, by %d)\n",
            frame.frame, differing, channels, largest, maxCount, maxDifference);
        // The two limits hold together. With "2 500", 400 values off by 2 pass, but a single value
        // off by 3 fails, and so do 501 values off by 1.
        ok = ok && differing <= maxCount && largest <= maxDifference;
    }
    return ok;
}

// Holds when every picture equals the first, pixel for pixel. The first is also compared with
// itself, which cannot fail, so a lone picture passes. The list must not be empty, which
// RunFramePictureCheck ensures before calling.
bool CheckStatic(const std::vector<FramePicture>& pictures)
{
    bool ok = true;
    const FramePicture& first = pictures.front();
    for (const FramePicture& other : pictures)
    {
        const CapturedPicture& a = first.picture;
        const CapturedPicture& b = other.picture;
        if (a.width != b.width || a.height != b.height)
        {
            std::printf("frame pictures: frame %d is %d x %d, frame %d %d x %d\n", other.frame, b.width,
                        b.height, first.frame, a.width, a.height);
            ok = false;
            // Packed is read at the same x and y in both pictures, so pictures of different size
            // cannot be counted against each other.
            continue;
        }
        int differing = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                differing += a.Packed(x, y) != b.Packed(x, y) ? 1 : 0;
        if (differing != 0)
        {
            std::printf("frame pictures: frame %d differs from frame %d in %d pixels\n", other.frame,
                        first.frame, differing);
            ok = false;
        }
    }
    return ok;
}

// The world position of the first game object of that name, or false.
bool FindObjectPosition(const char* name, Vector3f& position)
{
    std::vector<Object*> objects;
    // Takes the first object in the order the search returns them. One without a transform is
    // passed over even if its name matches, and position is left untouched when the result is
    // false.
    Object::FindObjectsOfType(Zelva::GameObject::GetClassIDStatic(), objects);
    for (Object* object : objects)
    {
        Zelva::GameObject* go = static_cast<Zelva::GameObject*>(object);
        if (std::strcmp(go->GetName(), name) == 0 && go->QueryComponentTransform() != nullptr)
        {
            position = go->QueryComponentTransform()->GetPosition();
            return true;
        }
    }
    return false;
}

// Adds the channels into a rough brightness from 0 to 765, so that a gain in light can be tested
// whatever its tint.
int Sum(const PictureRgb& p)
{
    return p.r + p.g + p.b;
}

// The effects scene: the halo ("Sample Halo", orange, drawn additively) shows its colour over
// the clear colour at its centre, and both images of the lens flare ("Sample Lens Flare": one
// at the source, one halfway to the centre of the view) brighten what lies under them.
bool CheckEffectsPictures(const std::vector<FramePicture>& pictures)
{
    Camera* camera = FindFirstObjectOfType<Camera>();
    Vector3f halo, flare;
    if (camera == nullptr || !FindObjectPosition("Sample Halo", halo) ||
        !FindObjectPosition("Sample Lens Flare", flare))
    {
        std::printf("frame pictures: the scene has no camera, halo or lens flare\n");
        return false;
    }
    // Both points are projected once, from where the camera and the objects stand now, and used
    // for every picture. They are right only if nothing has moved between the captured frames.
    const Vector3f haloPoint = camera->WorldToScreenPoint(halo);
    const Vector3f flarePoint = camera->WorldToScreenPoint(flare);
    bool ok = true;
    for (const FramePicture& frame : pictures)
    {
        const CapturedPicture& p = frame.picture;
        const int cx = p.width / 2, cy = p.height / 2;
        // Floor, not a plain cast: a cast would turn -0.4 into 0 and let a point just outside the
        // picture pass as its first pixel.
        const int hx = int(std::floor(haloPoint.x)), hy = int(std::floor(haloPoint.y));
        const int fx = int(std::floor(flarePoint.x)), fy = int(std::floor(flarePoint.y));
        // The second image sits halfway between the source and the centre of the view.
        const int gx = cx + (fx - cx) / 2, gy = cy + (fy - cy) / 2;
        // The second image needs no test of its own, since a point halfway between a pixel inside
        // the picture and its centre is inside too. With a width of 320 and fx 250, gx is 160 + 90
        // / 2 = 205.
        auto inside = [&p](int x, int y) { return x >= 0 && y >= 0 && x < p.width && y < p.height; };
        if (!inside(hx, hy) || !inside(fx, fy))
        {
            std::printf("frame pictures: the halo (%d, %d) or the flare (%d, %d) lies outside the picture\n",
                        hx, hy, fx, fy);
            ok = false;
            continue;
        }
        const PictureRgb clear = p.At(0, 0);
        const PictureRgb haloSeen = p.At(hx, hy);
        // Additive drawing sums the halo's (255, 160, 64) with the background, and each channel
        // stops at 255. Over a clear colour of (26, 51, 76) the wanted colour is (255, 211, 140).
        const PictureRgb haloWanted{std::min(255, clear.r + 255), std::min(255, clear.g + 160),
                                    std::min(255, clear.b + 64)};
        const bool haloOk = std::abs(haloSeen.r - haloWanted.r) <= 2 &&
                            std::abs(haloSeen.g - haloWanted.g) <= 2 &&
                            std::abs(haloSeen.b - haloWanted.b) <= 2;
        // The flare adds light: every channel at least what lies under it, clearly brighter.
        const PictureRgb source = p.At(fx, fy), second = p.At(gx, gy);
        // A comparison sample 40 pixels to the right of the source on the same row, or to the left
        // when the right one would leave the picture: at width 320, fx 290 samples x 250.
        const PictureRgb under = p.At(fx + 40 < p.width ? fx + 40 : fx - 40, fy);
        // The 30 is spread over the three channels, about 10 each. The separate channel tests also
        // refuse a pixel that gained in one channel but fell below the clear colour in another.
        const bool sourceOk = source.r >= clear.r && source.g >= clear.g && source.b >= clear.b &&
                              Sum(source) >= Sum(clear) + 30;
        // Gaining 30 over either the sample or the clear colour is enough.
        const bool secondOk = Sum(second) >= Sum(under) + 30 || Sum(second) >= Sum(clear) + 30;
        std::printf(
            "frame pictures: frame %d halo at (%d, %d) is (%d, %d, %d), wanted (%d, %d, %d); flare at (%d, "
            "%d) is (%d, %d, %d), its second image at (%d, %d) is (%d, %d, %d); clear (%d, %d, %d)\n",
            frame.frame, hx, hy, haloSeen.r, haloSeen.g, haloSeen.b, haloWanted.r, haloWanted.g, haloWanted.b,
            fx, fy, source.r, source.g, source.b, gx, gy, second.r, second.g, second.b, clear.r, clear.g,
            clear.b);
        ok = ok && haloOk && sourceOk && secondOk;
    }
    return ok;
}
// The primitive scene: every game object "GameObject.CreatePrimitive" made has its built-in
// mesh, its collider (the capsule's and the cylinder's 2 high) and the default material, and
// the cube, facing the camera, shows the default material's white lit by the sun and the
// scene's ambient at its centre (the scene's render settings: the skybox mode without a skybox,
// so the flat sky colour, in gamma colour space).
bool CheckPrimitivePictures(const std::vector<FramePicture>& pictures)
{
    // One row per primitive: the object's name, the name its mesh must carry and the class name of
    // its collider. The capsule and the cylinder share a collider class, so the height test below
    // applies to both.
    struct Kind
    {
        const char* name;
        const char* mesh;
        const char* collider;
    };
    const Kind kinds[] = {{"Sphere", "New-Sphere.fbx", "SphereCollider"},
                          {"Capsule", "New-Capsule.fbx", "CapsuleCollider"},
                          {"Cylinder", "New-Cylinder.fbx", "CapsuleCollider"},
                          {"Cube", "Cube.fbx", "BoxCollider"},
                          {"Plane", "New-Plane.fbx", "MeshCollider"},
                          {"Quad", "Quad.fbx", "MeshCollider"}};
    Zelva::Material* standard = Zelva::Material::GetDefaultDiffuseMaterial();
    std::vector<Object*> objects;
    Object::FindObjectsOfType(Zelva::GameObject::GetClassIDStatic(), objects);
    // Without a default material the check has already failed, but the loop still reports on every
    // primitive.
    bool ok = standard != nullptr;
    Zelva::GameObject* cube = nullptr;
    for (const Kind& kind : kinds)
    {
        Zelva::GameObject* go = nullptr;
        // There is no break, so among several objects of one name the last one found is tested,
        // unlike in FindObjectPosition.
        for (Object* object : objects)
            if (std::strcmp(static_cast<Zelva::GameObject*>(object)->GetName(), kind.name) == 0)
                go = static_cast<Zelva::GameObject*>(object);
        if (go == nullptr)
        {
            std::printf("frame pictures: no game object \"%s\"\n", kind.name);
            ok = false;
            continue;
        }
        // Kept for the picture test after the loop, which needs the cube's position.
        if (std::strcmp(kind.name, "Cube") == 0)
            cube = go;
        MeshFilter* filter = go->QueryComponent<MeshFilter>();
        Mesh* mesh = filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMesh()) : nullptr;
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        // 0 stands for a missing renderer or a renderer without materials, so neither is
        // dereferenced and the report can say "not the default".
        const int32_t material = renderer != nullptr && renderer->GetMaterialCount() > 0
                                     ? renderer->GetMaterial(0).GetInstanceID()
                                     : 0;
        // Stays "none" unless a component of the wanted class turns up. A collider of another
        // class is therefore also reported as "none".
        const char* collider = "none";
        float height = 0.0f;
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            Zelva::Component& component = go->GetComponentAtIndex(i);
            if (std::strcmp(component.GetClassName(), kind.collider) == 0)
                collider = kind.collider;
            // Read from any capsule collider on the object; it stays 0 without one, which fails
            // the height test where a capsule is wanted.
            if (CapsuleCollider* capsule = dynamic_zelva_object_cast<CapsuleCollider>(&component))
                height = capsule->GetHeight();
        }
        const bool capsule = std::strcmp(kind.collider, "CapsuleCollider") == 0;
        // The exact comparison with 2.0f works because 2 has an exact float value. The height
        // counts only for kinds that want a capsule collider.
        const bool kindOk = go->IsActive() && mesh != nullptr &&
                            std::strcmp(mesh->GetName(), kind.mesh) == 0 &&
                            std::strcmp(collider, kind.collider) == 0 && (!capsule || height == 2.0f) &&
                            standard != nullptr && material == standard->GetInstanceID();
        std::printf("frame pictures: %s: mesh %s, collider %s%s, material %s: %s\n", kind.name,
                    mesh != nullptr ? mesh->GetName() : "none", collider,
                    capsule ? (height == 2.0f ? " 2 high" : " of another height") : "",
                    material != 0 && standard != nullptr && material == standard->GetInstanceID()
                        ? standard->GetName()
                        : "not the default",
                    kindOk ? "ok" : "WRONG");
        ok = ok && kindOk;
    }
    Camera* camera = FindFirstObjectOfType<Camera>();
    // Without these there is no point to look at in the pictures, so the check ends here whatever
    // the loop found.
    if (cube == nullptr || camera == nullptr || cube->QueryComponentTransform() == nullptr)
        return false;
    // The cube's face towards the camera lies half a unit in front of its centre.
    const Vector3f face = cube->QueryComponentTransform()->GetPosition() - Vector3f(0.0f, 0.0f, 0.5f);
    // The face's centre is projected, not the cube's, because the two can land on different pixels
    // in a perspective view. The half unit along z holds for an unrotated cube of size 1 seen from
    // its negative z side.
    const Vector3f point = camera->WorldToScreenPoint(face);
    // The cosine of the sun's angle, converted from degrees, is the share of light the face
    // receives: 60 degrees would give 0.5. The light's own colour and intensity are not read, so
    // this stands for a white sun of intensity 1.
    const float lit = std::cos(kSampleSunAngle * 3.14159265358979f / 180.0f);
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return false;
    const ColorRGBAf ambient = settings->GetFlatAmbientColor();
    // Sun and ambient are added before the clamp, so together they saturate at white. A lit of 0.5
    // with an ambient of 0.3 gives 0.8 * 255 = 204; 0.9 with 0.3 gives 255.
    const auto channel = [lit](float fromAmbient)
    { return int(std::lround(std::clamp(lit + fromAmbient, 0.0f, 1.0f) * 255.0f)); };
    const int expected[3] = {channel(ambient.r), channel(ambient.g), channel(ambient.b)};
    for (const FramePicture& frame : pictures)
    {
        const CapturedPicture& p = frame.picture;
        const int x = int(std::floor(point.x)), y = int(std::floor(point.y));
        // Ends the check at the first picture that does not contain the point, where the effects
        // check would go on to the next frame.
        if (x < 0 || y < 0 || x >= p.width || y >= p.height)
        {
            std::printf("frame pictures: the cube (%d, %d) lies outside the picture\n", x, y);
            return false;
        }
        const PictureRgb seen = p.At(x, y);
        const bool cubeOk = std::abs(seen.r - expected[0]) <= 2 && std::abs(seen.g - expected[1]) <= 2 &&
                            std::abs(seen.b - expected[2]) <= 2;
        std::printf(
            "frame pictures: frame %d cube face at (%d, %d) is (%d, %d, %d), white lit by the sun and "
            "the ambient (%d, %d, %d)\n",
            frame.frame, x, y, seen.r, seen.g, seen.b, expected[0], expected[1], expected[2]);
        ok = ok && cubeOk;
    }
    return ok;
}
// The features scene: at the places the builder gives them, the line shows red, the screen the
// magenta its render texture was cleared to, the particle system yellow, the sprite green and
// the trail blue, in the last picture (the particles and the trail need a few frames).
bool CheckFeaturesPictures(const std::vector<FramePicture>& pictures)
{
    Camera* camera = nullptr;
    std::vector<Object*> cameras;
    Object::FindObjectsOfType(Camera::GetClassIDStatic(), cameras);
    // A camera with a target texture draws there and not to the screen, so its projection would
    // not match the captured picture. Instance ID 0 means no target; if several cameras qualify,
    // the last one found is used.
    for (Object* object : cameras)
        if (static_cast<Camera*>(object)->GetTargetTexture().GetInstanceID() == 0)
            camera = static_cast<Camera*>(object);
    if (camera == nullptr)
    {
        std::printf("frame pictures: the scene has no camera drawing to the screen\n");
        return false;
    }
    const float z = kSampleQuadDistance;
    // Pairs a world position with the pure colour expected there. All places share the depth z,
    // and the line is sampled at the middle between its two ends.
    struct Part
    {
        const char* name;
        Vector3f place;
        PictureRgb colour;
    } parts[] = {
        {"line",
         Vector3f((kSampleFeatureLine[0] + kSampleFeatureLine[2]) * 0.5f, kSampleFeatureLine[1], z),
         {255, 0, 0}},
        {"render texture screen",
         Vector3f(kSampleFeatureScreen[0], kSampleFeatureScreen[1], z),
         {255, 0, 255}},
        {"particles", Vector3f(kSampleFeatureParticles[0], kSampleFeatureParticles[1], z), {255, 255, 0}},
        {"sprite", Vector3f(kSampleFeatureSprite[0], kSampleFeatureSprite[1], z), {0, 255, 0}},
        {"trail", Vector3f(0.0f, kSampleFeatureTrailY, z), {0, 0, 255}},
    };
    // Reading back() relies on the caller having refused an empty list. Earlier pictures are not
    // looked at.
    const CapturedPicture& p = pictures.back().picture;
    bool ok = true;
    for (const Part& part : parts)
    {
        const Vector3f point = camera->WorldToScreenPoint(part.place);
        const int x = int(std::floor(point.x)), y = int(std::floor(point.y));
        // The particles are a cloud: any pixel of the 9 x 9 square round the centre will do.
        const int reach = std::strcmp(part.name, "particles") == 0 ? 4 : 0;
        bool seen = false;
        // Colours no pixel can have: the report shows (-1, -1, -1) when every place looked at lies
        // outside the picture, and the part then fails.
        PictureRgb found{-1, -1, -1};
        // Both loops stop at the first match, so found holds the matching pixel. If none matches,
        // it holds the last one tried inside the picture. With a reach of 0 only the centre pixel
        // is tested.
        for (int dy = -reach; dy <= reach && !seen; ++dy)
            for (int dx = -reach; dx <= reach && !seen; ++dx)
            {
                // Skips just this pixel, so a particle cloud near the edge is still judged by the
                // part of its square inside the picture.
                if (x + dx < 0 || y + dy < 0 || x + dx >= p.width || y + dy >= p.height)
                    continue;
                found = p.At(x + dx, y + dy);
                seen = std::abs(found.r - part.colour.r) <= 2 && std::abs(found.g - part.colour.g) <= 2 &&
                       std::abs(found.b - part.colour.b) <= 2;
            }
        std::printf("frame pictures: frame %d %s at (%d, %d) is (%d, %d, %d), wanted (%d, %d, %d): %s\n",
                    pictures.back().frame, part.name, x, y, found.r, found.g, found.b, part.colour.r,
                    part.colour.g, part.colour.b, seen ? "ok" : "WRONG");
        ok = ok && seen;
    }
    return ok;
}
} // namespace

// Maps the check's name to its function and returns that function's verdict. Names must match
// exactly, including case.
bool RunFramePictureCheck(const std::string& name, const std::vector<FramePicture>& pictures)
{
    // No pictures means failure, not a pass by default. It also guards the front() and back()
    // calls in the checks.
    if (pictures.empty())
        return false;
    if (name == "static")
        return CheckStatic(pictures);
    if (name == "reference")
        return CheckReference(pictures);
    if (name == "matches-reference")
        return CheckMatchesReference(pictures);
    if (name == "effects")
        return CheckEffectsPictures(pictures);
    if (name == "primitives")
        return CheckPrimitivePictures(pictures);
    if (name == "features")
        return CheckFeaturesPictures(pictures);
    // A misspelt name is reported and fails, so it cannot be mistaken for a check that held.
    std::printf("frame pictures: unknown check \"%s\"\n", name.c_str());
    return false;
}
