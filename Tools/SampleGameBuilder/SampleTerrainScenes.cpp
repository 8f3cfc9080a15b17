// The terrain scenes: the scripted terrain, the splat terrain and the picture terrain with
// its trees.
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>
#include <cstdio>
#include <vector>

// Colours are red, green, blue and alpha from 0 to 1. The code below reads only the first three
// and writes alpha as opaque itself.
const float kSampleTerrainColor[4] = {0.9f, 0.6f, 0.2f, 1.0f};
const float kSampleTerrainClearColor[4] = {0.05f, 0.1f, 0.4f, 1.0f};
// All the terrains here are on layer 4 and both cameras draw just that layer, so the distance
// between the origins is what keeps one terrain out of the other's picture. Keep them well apart
// when moving one.
const float kSampleTerrainPictureOrigin[3] = {200.0f, 0.0f, 200.0f};
const float kSampleTreeColor[4] = {0.1f, 0.7f, 0.2f, 1.0f};
const float kSampleTreeSize[2] = {4.0f, 6.0f};
// Fractions of the terrain's 32 x 32 units, x then z: the near tree stands at (8, 16), the far one
// at (28, 16) and the LOD tree at (16, 6.4).
const float kSampleTreePicturePosition[2] = {0.25f, 0.5f};
const float kSampleFarTreePicturePosition[2] = {0.875f, 0.5f};
const float kSampleLODTreePicturePosition[2] = {0.5f, 0.2f};
// The camera hangs above (16, 16), so measured along the ground the near tree is 8 units away, the
// LOD tree 9.6 and the far tree 12. Moving a tree or changing this value can change which of them
// is drawn as a billboard.
const float kSampleTreeBillboardDistance = 10.0f;

const float kSampleSplatTerrainOrigin[3] = {600.0f, 0.0f, 600.0f};
const float kSampleSplatTerrainSize = 128.0f;
// Must lie between the camera's nearest and farthest ground for both kinds of patch to appear. The
// camera ends up about 87 units above the ground, and the far corners are about 157 units from it.
const float kSampleSplatBasemapDistance = 100.0f;
// Taken as half the view's height, this shows 120 units; the 128 units of ground, seen at 60
// degrees, take up 128 * sin(60) = about 111 of them.
const float kSampleSplatCameraSize = 60.0f;
const float kSampleSplatCameraPitch = 60.0f;
const float kSampleSplatCameraDistance = 100.0f;
const float kSampleGrassColor[4] = {0.1f, 0.3f, 1.0f, 1.0f};
// Used for the width of the quads as well as their height.
const float kSampleGrassHeight = 6.0f;
// The area's smallest x and z, then its largest x and z, in units from the terrain's corner.
// Multiples of the 2-unit detail sample keep the conversion to samples exact.
const float kSampleGrassArea[4] = {8.0f, 8.0f, 24.0f, 24.0f};

namespace samplebuilder
{
// "Sample Terrain": a 129 x 129 terrain asset rising along x from 0 to 8 (over 64 x 64), a
// Terrain and a Tree (no wind asset) on layer 4 (which the sample camera does not draw, so the
// pictures stay as they are) and the script "SampleTerrainScript", whose serialized field holds
// the asset; the script uses the terrain's script API on its first frame, destroys the asset on
// its second and prints every change message it gets. Without the managed runtime
// (scriptFieldValues off) only the script reference is written and the field stays empty.
bool AddSampleTerrain(FileBuilder& file, MonoManager& scripting, bool scriptFieldValues, std::string& error)
{
    // The classes are registered just once, and before Make needs them; another part of the
    // builder may have done it already.
    if (Object::ClassIDToRTTI(TerrainData::GetClassIDStatic()) == nullptr)
        RegisterTerrainDataClass();
    if (Object::ClassIDToRTTI(Terrain::GetClassIDStatic()) == nullptr)
        RegisterTerrainClass();
    auto* data = Make<TerrainData>();
    data->SetName("Sample Terrain Data");
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(129);
    heightmap.SetSize(Vector3f(64.0f, 8.0f, 64.0f));
    // Heights are fractions of the size's y, stored row by row along z: the sample at (x, z) is at
    // z * 129 + x. Column 128 holds 1.0 and so stands 8 units high, column 64 holds 0.5 and stands
    // 4 high.
    std::vector<float> ramp(size_t(129) * 129);
    for (int x = 0; x < 129; ++x)
        for (int z = 0; z < 129; ++z)
            ramp[size_t(z) * 129 + size_t(x)] = float(x) / 128.0f;
    heightmap.SetHeights(0, 0, 129, 129, ramp.data(), false);
    file.Add(data);

    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Terrain");
    go->SetLayer(4);
    // The transform comes from its own factory instead of Make and is the first component
    // attached, as for the other objects built here.
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    // Centres the 64-unit width on x = 0 and puts the slope's heights between -4 and 4; the
    // terrain reaches from z = 40 to z = 104.
    transform->SetLocalPosition(Vector3f(-32.0f, -4.0f, 40.0f));
    auto* terrain = Make<Terrain>();
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    // The diffuse set is the one the sample ships shaders for.
    terrain->SetMaterialType(kTerrainBuiltinLegacyDiffuse);
    go->AddComponentInternal(terrain);
    // A Tree without wind asset, for the script's tree properties.
    if (Object::ClassIDToRTTI(Tree::GetClassIDStatic()) == nullptr)
        TreeRegisterClass();
    go->AddComponentInternal(Make<Tree>());
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleTerrainScript");
    go->AddComponentInternal(behaviour);
    // The field is set through the script's own code, on its managed instance, where the
    // builder writes script fields at all.
    if (scriptFieldValues && !CallSampleScriptWith(*behaviour, "UseAsset", data, error))
        return false;
    go->SetActiveBitInternal(true);
    file.Add(go);
    // Components are objects of their own in the file, and adding the game object does not stand
    // in for adding them. The loop takes whatever is attached by now, so a new component has to be
    // attached above it.
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
    return true;
}
namespace
{
// Makes an opaque 4 x 4 texture of one colour and adds it to the file. The colour's alpha is
// ignored.
Texture2D* MakeSampleSolidTexture(FileBuilder& file, const char* name, const float colour[4])
{
    Texture2D* texture = Make<Texture2D>();
    texture->SetName(name);
    texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0);
    // Adding 0.5 rounds to the nearest byte where the cast alone would cut off: 0.1 becomes 26,
    // and 1.0 stays 255. Components must lie between 0 and 1, as anything outside does not fit the
    // byte.
    const ColorRGBA32 texel(uint8_t(colour[0] * 255.0f + 0.5f), uint8_t(colour[1] * 255.0f + 0.5f),
                            uint8_t(colour[2] * 255.0f + 0.5f), 255);
    // 16 is 4 * 4 texels; it has to change together with the size given to InitTexture.
    std::vector<ColorRGBA32> pixels(16, texel);
    texture->SetPixels32(0, pixels.data(), 16);
    file.Add(texture);
    return texture;
}

// Adds the shader to the file and also enters it in the script mapper under its name, which is how
// a shader that no material refers to can be found. `name` should be the one the source declares.
void AddSampleTerrainShader(FileBuilder& file, ScriptMapper& map, const std::string& name,
                            const std::string& source)
{
    Shader* shader = Make<Shader>();
    shader->SetName(name.c_str());
    shader->AssignScript(source);
    file.Add(shader);
    map.AddBuiltinShader(name, PPtr<Shader>(shader));
}
} // namespace

// "Sample Splat Terrain" and its camera and script (see SampleGameOptions::splatTerrain).
void AddSampleSplatTerrain(FileBuilder& file, MonoManager& scripting)
{
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // The textures are made first because the splat and detail prototypes below refer to them.
    Texture2D* redTexture = MakeSampleSolidTexture(file, "Sample Splat Red", red);
    Texture2D* greenTexture = MakeSampleSolidTexture(file, "Sample Splat Green", green);
    Texture2D* grassTexture = MakeSampleSolidTexture(file, "Sample Grass", kSampleGrassColor);

    auto* data = Make<TerrainData>();
    data->SetName("Sample Splat Terrain Data");
    const float size = kSampleSplatTerrainSize;
    data->GetHeightmap().SetResolution(129);
    // 129 samples span 128 intervals, so the samples lie exactly one unit apart.
    data->GetHeightmap().SetSize(Vector3f(size, 8.0f, size));
    // Ripples of 0.8 units: the patches refine, so that near patches and patches beyond the
    // base-map distance are both drawn, while the ground stays flat to a pixel.
    std::vector<float> ripples(size_t(129) * 129);
    // The product of sine and cosine stays within -1 and 1, so the values run from 0 to 0.1, which
    // is 0 to 0.8 units of the 8-unit height. The offset equals the amplitude and keeps them from
    // going negative.
    for (int x = 0; x < 129; ++x)
        for (int z = 0; z < 129; ++z)
            ripples[size_t(z) * 129 + size_t(x)] =
                0.05f + 0.05f * std::sin(float(x) * 0.9f) * std::cos(float(z) * 0.7f);
    data->GetHeightmap().SetHeights(0, 0, 129, 129, ripples.data(), false);
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(64);
    std::vector<SplatPrototype> layers(2);
    layers[0].texture = PPtr<Texture2D>(redTexture);
    layers[1].texture = PPtr<Texture2D>(greenTexture);
    // One tile covers the whole terrain.
    layers[0].tileSize = layers[1].tileSize = Vector2f(size, size);
    // The prototypes are set before the alpha maps, whose data below carries one weight for each
    // of these two layers.
    splats.SetSplatPrototypes(layers);
    // Layer 0 over the left half (alpha-map columns below 8), layer 1 over the right.
    std::vector<float> weights(16 * 16 * 2);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
        {
            // The weights of one sample lie side by side. Row 1, column 8 starts at (16 + 8) * 2 =
            // 48, where layer 0 gets 0 and layer 1 gets 1. The two add up to 1 in every sample.
            const size_t at = (size_t(row) * 16 + size_t(column)) * 2;
            weights[at] = column < 8 ? 1.0f : 0.0f;
            weights[at + 1] = column < 8 ? 0.0f : 1.0f;
        }
    splats.SetAlphamaps(0, 0, 16, 16, weights.data());
    // The alpha textures are separate objects that the splat database holds, so they have to be
    // added beside the asset. This comes after SetAlphamaps, when the weights are in place.
    for (int i = 0; i < splats.GetAlphaTextureCount(); ++i)
        file.Add(splats.GetAlphaTexture(i));
    // Grass: 4 x 4 detail patches of 16 samples (2 units each), the area's samples hold one quad.
    DetailDatabase& details = data->GetDetailDatabase();
    details.SetDetailResolution(64, 16);
    DetailPrototype grass;
    grass.prototypeTexture = PPtr<Texture2D>(grassTexture);
    grass.renderMode = kDetailMeshGrass;
    // Equal minimum and maximum leave no room for random sizes, and the equal white colours below
    // none for a varying tint, so the grass looks the same each time.
    grass.minWidth = grass.maxWidth = kSampleGrassHeight;
    grass.minHeight = grass.maxHeight = kSampleGrassHeight;
    grass.healthyColor = grass.dryColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    details.SetDetailPrototypes({grass});
    // 128 units over 64 detail samples give 2 units a sample, so the area from 8 to 24 becomes
    // samples 4 up to, but not including, 12 on both axes.
    const float cell = size / 64.0f;
    const int x0 = int(kSampleGrassArea[0] / cell), z0 = int(kSampleGrassArea[1] / cell);
    const int x1 = int(kSampleGrassArea[2] / cell), z1 = int(kSampleGrassArea[3] / cell);
    // 8 * 8 = 64 samples with a count of 1 each.
    std::vector<int> counts(size_t(x1 - x0) * size_t(z1 - z0), 1);
    // The 0 before the data is the index of the grass prototype, which therefore has to be set
    // first.
    details.SetLayer(x0, z0, x1 - x0, z1 - z0, 0, counts.data());
    file.Add(data);

    const Vector3f origin(kSampleSplatTerrainOrigin[0], kSampleSplatTerrainOrigin[1],
                          kSampleSplatTerrainOrigin[2]);
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Splat Terrain");
    go->SetLayer(4);
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(origin);
    auto* terrain = Make<Terrain>();
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    terrain->SetMaterialType(kTerrainBuiltinLegacyDiffuse);
    terrain->m_SplatMapDistance = kSampleSplatBasemapDistance;
    // A small permitted error, so that the ripples are enough to make the patches refine.
    terrain->m_HeightmapPixelError = 1.0f;
    // Well beyond the camera's distance to the grass, which is a little over 100 units, so the
    // distance does not hide it.
    terrain->m_DetailObjectDistance = 250.0f;
    go->AddComponentInternal(terrain);
    go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleSplatTerrainScript"));
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));

    auto* eye = Make<Zelva::GameObject>();
    eye->SetName("Sample Splat Terrain Camera");
    Transform* eyeTransform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    eyeTransform->Reset();
    eye->AddComponentInternal(eyeTransform);
    // Pitched down about x; the centre lies kSampleSplatCameraDistance along the view.
    const float pitch = kSampleSplatCameraPitch * 3.14159265358979f / 180.0f;
    const Vector3f centre = origin + Vector3f(size * 0.5f, 0.0f, size * 0.5f);
    // For 60 degrees this is (0, -0.866, 0.5), a vector of length 1, so the step back below is
    // exactly kSampleSplatCameraDistance long.
    const Vector3f forward(0.0f, -std::sin(pitch), std::cos(pitch));
    // From the centre (664, 0, 664) the camera comes to about (664, 86.6, 614).
    eyeTransform->SetLocalPosition(centre - forward * kSampleSplatCameraDistance);
    // A quaternion takes half the angle: sin(30) = 0.5 and cos(30) = 0.866. It turns +z onto
    // `forward` above, and the two must agree or the camera looks past the terrain's centre.
    eyeTransform->SetLocalRotation(Quaternionf(std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f)));
    Camera* camera = Make<Camera>();
    // The shared settings go first, so that the calls after it replace them for this camera.
    ApplySampleCameraSettings(*camera);
    camera->SetBackgroundColor(ColorRGBAf(kSampleTerrainClearColor[0], kSampleTerrainClearColor[1],
                                          kSampleTerrainClearColor[2], 1.0f));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(kSampleSplatCameraSize);
    // Bit 4 is the terrain's layer; the mask and SetLayer(4) above have to change together.
    camera->SetCullingMask(1u << 4);
    // Higher than the 5 of the picture terrain's camera, so this one is drawn after it when a game
    // has both.
    camera->SetDepth(6.0f);
    eye->AddComponentInternal(camera);
    eye->SetActiveBitInternal(true);
    file.Add(eye);
    for (int c = 0; c < eye->GetComponentCount(); ++c)
        file.Add(eye->GetComponentPtrAtIndex(c));
}
namespace
{
// The picture terrain's trees: the inactive prefab "Sample Picture Tree" (a box
// kSampleTreeSize wide and high standing on its root, drawn unlit in kSampleTreeColor) as the
// asset's one tree prototype, planted at kSampleTreePicturePosition and
// kSampleFarTreePicturePosition (normalised). Its shader names an imposter shader of the same
// colour, and the terrain's billboard shader is in the map, so the far tree is drawn as a quad.
void AddSamplePictureTree(FileBuilder& file, ScriptMapper& map, TerrainData& data)
{
    // The text takes about 60 characters, and %g writes at most six significant digits, so 128
    // bytes are enough. Both tree shaders get this same block, which keeps mesh and billboard in
    // one colour.
    char properties[128];
    std::snprintf(properties, sizeof(properties),
                  " Properties { _Color (\"Colour\", Color) = (%g, %g, %g, 1) }\n", kSampleTreeColor[0],
                  kSampleTreeColor[1], kSampleTreeColor[2]);
    AddSampleTerrainShader(file, map, "Sample/Tree Colour Imposter",
                           SampleBuiltinShaderSource("Sample/Tree Colour Imposter", properties, "Cull Off",
                                                     kSampleClearShaderProgram));
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Tree Colour");
    // The name in the Dependency line must match the one the imposter was registered under above.
    // This shader itself is reached through the material and is not put in the map.
    shader->AssignScript(SampleShaderSourceWithTags(
        "Sample/Tree Colour", properties, "", "Tags { \"LightMode\" = \"ForwardBase\" } Cull Off",
        kSampleClearShaderProgram, "Dependency \"BillboardShader\" = \"Sample/Tree Colour Imposter\""));
    file.Add(shader);
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName("Sample Tree Colour");
    material->SetShader(shader);
    file.Add(material);

    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Sample Tree Mesh");
    // `w` is half the width, because it scales coordinates from -1 to 1; `h` is the full height,
    // because y is first brought to 0 to 1.
    const float w = kSampleTreeSize[0] * 0.5f, h = kSampleTreeSize[1];
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    // Six faces with four vertices of their own, 24 vertices and 36 indices in all. Corners are
    // not shared between faces, since each face needs its own normal.
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f})
        {
            Vector3f n(0, 0, 0);
            n[axis] = sign;
            const uint16_t base = uint16_t(positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners)
            {
                Vector3f p(0, 0, 0);
                p[axis] = sign;
                // The other two axes follow in cyclic order, so one corner table serves all faces.
                // For axis 1, sign 1 and corner (-1, -1), p is (-1, 1, -1), and the vertex becomes
                // (-2, 6, -2).
                p[(axis + 1) % 3] = corner[0];
                p[(axis + 2) % 3] = corner[1];
                // y goes from -1..1 to 0..h, which puts the bottom face at the root's height and
                // not the box's middle.
                positions.push_back(Vector3f(p.x * w, (p.y + 1.0f) * 0.5f * h, p.z * w));
                normals.push_back(n);
            }
            // Both faces of an axis use the same winding, so one of each pair is wound against its
            // normal. The pass's Cull Off is what lets both be drawn; a culling shader would need
            // the order turned for one of them.
            for (uint16_t i : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(base + i));
        }
    SetMeshTriangles(*mesh, positions.data(), normals.data(), nullptr, int(positions.size()), indices.data(),
                     int(indices.size()));
    file.Add(mesh);

    PPtr<Material> reference;
    reference.SetInstanceID(material->GetInstanceID());
    Zelva::GameObject* prefab = AddMeshRendererObject(file, "Sample Picture Tree", *mesh, reference,
                                                      Vector3f(0, 0, 0), Quaternionf(), false);

    TreePrototype prototype;
    prototype.prefab = prefab;
    // Set before planting, because a tree names its prototype by index in this list.
    data.GetTreeDatabase().SetTreePrototypes({prototype});
    TreeInstance tree;
    tree.position = Vector3f(kSampleTreePicturePosition[0], 0.0f, kSampleTreePicturePosition[1]);
    tree.index = 0;
    data.GetTreeDatabase().AddTree(tree);
    // The same instance is used again with only its position changed, so the far tree keeps index
    // 0.
    tree.position = Vector3f(kSampleFarTreePicturePosition[0], 0.0f, kSampleFarTreePicturePosition[1]);
    data.GetTreeDatabase().AddTree(tree);

    // A second prototype, "Sample Picture LOD Tree": the same box as the only renderer of LOD 0
    // of an LOD group, shown down to a thousandth of the screen's height.
    auto* lodPrefab = Make<Zelva::GameObject>();
    lodPrefab->SetName("Sample Picture LOD Tree");
    Transform* lodTransform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    lodTransform->Reset();
    lodPrefab->AddComponentInternal(lodTransform);
    MeshFilter* lodFilter = Make<MeshFilter>();
    lodPrefab->AddComponentInternal(lodFilter);
    lodFilter->SetSharedMesh(PPtr<Mesh>(mesh));
    MeshRenderer* lodRenderer = Make<MeshRenderer>();
    lodPrefab->AddComponentInternal(lodRenderer);
    // Makes the slot that the next line fills.
    lodRenderer->SetMaterialCount(1);
    lodRenderer->SetMaterial(reference, 0);
    LODGroup* group = Make<LODGroup>();
    lodPrefab->AddComponentInternal(group);
    std::vector<LOD> lods(1);
    lods[0].screenRelativeHeight = 0.001f;
    // The group refers to the renderer on its own prefab, which therefore has to exist before the
    // LODs are set.
    lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(lodRenderer)});
    group->SetLODs(lods);
    // Inactive like the first prefab: it serves as a model for the planted trees and is not to
    // appear in the scene itself.
    lodPrefab->SetActiveBitInternal(false);
    file.Add(lodPrefab);
    for (int c = 0; c < lodPrefab->GetComponentCount(); ++c)
        file.Add(lodPrefab->GetComponentPtrAtIndex(c));
    TreePrototype lodPrototype;
    lodPrototype.prefab = lodPrefab;
    // This replaces the whole list, so the first prototype is passed again and keeps index 0, on
    // which the two trees already planted depend. The LOD prototype becomes index 1.
    data.GetTreeDatabase().SetTreePrototypes({prototype, lodPrototype});
    tree.position = Vector3f(kSampleLODTreePicturePosition[0], 0.0f, kSampleLODTreePicturePosition[1]);
    tree.index = 1;
    data.GetTreeDatabase().AddTree(tree);
}
} // namespace

// "Sample Picture Terrain" and "Sample Terrain Camera" (see SampleGameOptions::terrainPicture).
void AddSampleTerrainPicture(FileBuilder& file, ScriptMapper& map)
{
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Terrain Colour");
    char properties[128];
    std::snprintf(properties, sizeof(properties),
                  " Properties { _Color (\"Colour\", Color) = (%g, %g, %g, 1) }\n", kSampleTerrainColor[0],
                  kSampleTerrainColor[1], kSampleTerrainColor[2]);
    shader->AssignScript(SampleBuiltinShaderSource("Sample/Terrain Colour", properties,
                                                   "Tags { \"LightMode\" = \"ForwardBase\" } Cull Off",
                                                   kSampleClearShaderProgram));
    file.Add(shader);
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName("Sample Terrain Colour");
    material->SetShader(shader);
    file.Add(material);

    auto* data = Make<TerrainData>();
    data->SetName("Sample Picture Terrain Data");
    Heightmap& heightmap = data->GetHeightmap();
    // 33 samples over 32 units lie one unit apart; the ramp rises along x from 0 to 4 units.
    heightmap.SetResolution(33);
    heightmap.SetSize(Vector3f(32.0f, 4.0f, 32.0f));
    std::vector<float> ramp(size_t(33) * 33);
    for (int x = 0; x < 33; ++x)
        for (int z = 0; z < 33; ++z)
            ramp[size_t(z) * 33 + size_t(x)] = float(x) / 32.0f;
    heightmap.SetHeights(0, 0, 33, 33, ramp.data(), false);
    file.Add(data);

    const Vector3f origin(kSampleTerrainPictureOrigin[0], kSampleTerrainPictureOrigin[1],
                          kSampleTerrainPictureOrigin[2]);
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Picture Terrain");
    go->SetLayer(4);
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(origin);
    auto* terrain = Make<Terrain>();
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    terrain->SetMaterialType(kTerrainCustomMaterial);
    // The template gives the custom material type chosen above its material; the terrain is drawn
    // in kSampleTerrainColor through it.
    terrain->SetMaterialTemplate(PPtr<Zelva::Material>(material));
    // The near tree stays within the billboard distance, the far one lies beyond it.
    terrain->m_TreeBillboardDistance = kSampleTreeBillboardDistance;
    // With no cross-fade length there is no band in which a tree is partly mesh and partly
    // billboard, so each tree is plainly one or the other.
    terrain->m_TreeCrossFadeLength = 0.0f;
    go->AddComponentInternal(terrain);
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));

    // The asset is in the file already and is still being changed here, so the code relies on the
    // file taking an object's contents when it is written and not when it is added.
    AddSamplePictureTree(file, map, *data);

    auto* eye = Make<Zelva::GameObject>();
    eye->SetName("Sample Terrain Camera");
    Transform* eyeTransform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    eyeTransform->Reset();
    eye->AddComponentInternal(eyeTransform);
    // Above the middle of the 32 x 32 terrain, and well over the highest tree top, which is at 3.5
    // + 6 = 9.5 units.
    eyeTransform->SetLocalPosition(origin + Vector3f(16.0f, 50.0f, 16.0f));
    // Looking down: forward (+z) turned 90 degrees about x onto -y.
    const float half = 0.25f * 3.14159265358979f;
    eyeTransform->SetLocalRotation(Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
    Camera* camera = Make<Camera>();
    ApplySampleCameraSettings(*camera);
    camera->SetBackgroundColor(ColorRGBAf(kSampleTerrainClearColor[0], kSampleTerrainClearColor[1],
                                          kSampleTerrainClearColor[2], 1.0f));
    camera->SetOrthographic(true);
    // As half the view's height this shows 40 units, which leaves a border of 4 units of
    // background on both sides of the terrain's 32.
    camera->SetOrthographicSize(20.0f);
    camera->SetCullingMask(1u << 4);
    camera->SetDepth(5.0f);
    eye->AddComponentInternal(camera);
    eye->SetActiveBitInternal(true);
    file.Add(eye);
    for (int c = 0; c < eye->GetComponentCount(); ++c)
        file.Add(eye->GetComponentPtrAtIndex(c));
}
} // namespace samplebuilder
