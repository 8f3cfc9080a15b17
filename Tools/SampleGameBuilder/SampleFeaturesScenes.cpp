// The primitive scene and the drawing-features scene.
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"

#include <vector>

namespace samplebuilder
{
// The primitive scene (see SampleGameOptions::primitiveScene).
void AddSamplePrimitiveScene(FileBuilder& file, MonoManager& scripting)
{
    // The stored object carries only its transform and the script component; this function adds no
    // mesh or renderer, so what the scene shows is left to the script.
    Zelva::GameObject* go = MakeSampleEffectObject("Sample Primitives", Vector3f(0.0f, 0.0f, 0.0f));
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SamplePrimitives");
    // Attached before the object is handed over for storing: MakeSampleEffectObject does not set
    // the active bit, and a component added to an active object would join the running managers
    // and run its script in the builder.
    go->AddComponentInternal(behaviour);
    AddActiveSampleObjects(file, {go});
}
namespace
{
// The features' shaders, drawn from both sides: "Sample/Flat" paints the material's _Color,
// "Sample/Textured" shows _MainTex at the first texture coordinate.
const char kSampleFlatShaderProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nout vec4 colour;\n"
    "void main() { colour = vec4(_Color.rgb, 1.0); }\n#endif\n";

// Makes a material, stores it in the file at once and returns it so that the caller can refer to
// it. The file builder destroys it with its other objects, so callers must not delete it. The
// alpha of the colour has no effect with "Sample/Flat", whose fragment program writes 1.0.
Zelva::Material* MakeSampleFlatMaterial(FileBuilder& file, Shader& shader, const char* name,
                                        const ColorRGBAf& color)
{
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName(name);
    material->SetShader(&shader);
    // Saved directly: the builder does not parse shaders, so the material has no live sheet.
    material->GetSavedProperties().m_Colors[ShaderLab::FastPropertyName("_Color")] = color;
    file.Add(material);
    return material;
}

// Builds the reference from the instance ID, the way renderers name their materials. The material
// must not be null, and it must already have its ID.
PPtr<Material> MaterialReference(const Zelva::Material* material)
{
    PPtr<Material> reference;
    reference.SetInstanceID(material->GetInstanceID());
    return reference;
}
} // namespace

// The drawing-features scene (see SampleGameOptions::featuresScene).
void AddSampleFeaturesScene(FileBuilder& file, Mesh& quad, MonoManager& scripting)
{
    // Both shaders are made and stored first, since the materials below point at them. Local IDs
    // follow from the order of the Add calls, so moving one changes the bytes written for what
    // comes after it.
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Flat");
    shader->AssignScript(SampleBuiltinShaderSource(
        "Sample/Flat", " Properties { _Color (\"Colour\", Color) = (1, 1, 1, 1) }\n", "Cull Off",
        kSampleFlatShaderProgram));
    file.Add(shader);
    Shader* textured = Make<Shader>();
    textured->SetName("Sample/Textured");
    textured->AssignScript(SampleBuiltinShaderSource(
        "Sample/Textured", " Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n", "Cull Off",
        kSampleBlitCopyProgram));
    file.Add(textured);
    // Assets go into the file as they are made, while game objects are gathered here and stored
    // together at the end, once their components are complete.
    std::vector<Zelva::GameObject*> objects;

    // "Sample Line": a red line 0.12 wide across the top left.
    Zelva::GameObject* lineObject = MakeSampleEffectObject("Sample Line", Vector3f(0.0f, 0.0f, 0.0f));
    LineRenderer* line = Make<LineRenderer>();
    // In world space the two points are absolute, and the object's own position does not shift
    // them. The constant holds start x, the shared y and end x, so the line runs from (-2.2, 1.3)
    // to (-0.9, 1.3) at the quad's distance, 1.3 units long.
    line->SetUseWorldSpace(true);
    line->SetVertexCount(2);
    line->SetPosition(0, Vector3f(kSampleFeatureLine[0], kSampleFeatureLine[1], kSampleQuadDistance));
    line->SetPosition(1, Vector3f(kSampleFeatureLine[2], kSampleFeatureLine[1], kSampleQuadDistance));
    line->SetWidth(0.12f, 0.12f);
    // The slot count comes first, so that slot 0 exists when the material is set. The other
    // renderers below keep the same order.
    line->SetMaterialCount(1);
    line->SetMaterial(MaterialReference(MakeSampleFlatMaterial(file, *shader, "Sample Line Material",
                                                               ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f))),
                      0);
    lineObject->AddComponentInternal(line);
    objects.push_back(lineObject);

    // "Sample Target Camera" renders nothing but its clear colour (magenta) into "Sample
    // Target", which "Sample Screen", a quad, shows at the top right.
    RenderTexture* target = Make<RenderTexture>();
    target->SetName("Sample Target");
    target->SetWidth(64);
    target->SetHeight(64);
    file.Add(target);
    Zelva::GameObject* targetCameraObject =
        MakeSampleEffectObject("Sample Target Camera", Vector3f(0.0f, 0.0f, 0.0f));
    Camera* targetCamera = Make<Camera>();
    // The shared settings come first because the next lines override three of them: the background
    // colour, the culling mask and the depth. Called later, it would put back the dark blue, the
    // layers and depth -1.
    ApplySampleCameraSettings(*targetCamera);
    targetCamera->SetBackgroundColor(ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f));
    targetCamera->SetCullingMask(0);
    // Lower than the -1 of the shared settings, so this camera draws before the main one and the
    // target is already magenta when the screen quad samples it in the same frame.
    targetCamera->SetDepth(-2.0f);
    targetCamera->SetTargetTexture(RenderTextureRef::FromInstanceID(target->GetInstanceID()));
    targetCameraObject->AddComponentInternal(targetCamera);
    objects.push_back(targetCameraObject);
    // The white colour is only there because the helper takes one: "Sample/Textured" declares no
    // _Color property.
    Zelva::Material* screenMaterial =
        MakeSampleFlatMaterial(file, *textured, "Sample Screen Material", ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    // Written into the saved properties for the same reason as _Color; it replaces the shader's
    // default "white" texture with the render target.
    screenMaterial->GetSavedProperties().m_TexEnvs[ShaderLab::FastPropertyName("_MainTex")].m_Texture =
        PPtr<Texture>(target);
    Zelva::GameObject* screen = MakeSampleEffectObject(
        "Sample Screen", Vector3f(kSampleFeatureScreen[0], kSampleFeatureScreen[1], kSampleQuadDistance));
    // The quad mesh reaches 1 unit to each side, so half scale makes the screen 1 unit across: x
    // from 1.1 to 2.1 and y from 0.6 to 1.6.
    screen->QueryComponentTransform()->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    MeshFilter* screenFilter = Make<MeshFilter>();
    // The first scene's mesh is shared. AddSampleQuadMeshes has already stored it, so it is not
    // added to the file again here.
    screenFilter->SetSharedMesh(PPtr<Mesh>(&quad));
    screen->AddComponentInternal(screenFilter);
    MeshRenderer* screenRenderer = Make<MeshRenderer>();
    screenRenderer->SetMaterialCount(1);
    screenRenderer->SetMaterial(MaterialReference(screenMaterial), 0);
    screen->AddComponentInternal(screenRenderer);
    objects.push_back(screen);

    // "Sample Feature Particles": a yellow cloud of still particles at the bottom right.
    Zelva::GameObject* particlesObject = MakeSampleEffectObject(
        "Sample Feature Particles",
        Vector3f(kSampleFeatureParticles[0], kSampleFeatureParticles[1], kSampleQuadDistance));
    auto* system = Make<ParticleSystem>();
    // At 50 particles a second, each living 5 seconds, the cloud levels off at about 250 once the
    // first ones expire.
    system->GetEmissionModule().rate.SetScalar(50.0f);
    system->GetInitialModule().startLifetime.SetScalar(5.0f);
    system->GetInitialModule().startSpeed.SetScalar(0.0f);
    system->GetInitialModule().startSize.SetScalar(0.3f);
    // With a start speed of 0 the particles stay where they are born, so the cloud's spread comes
    // from emitting throughout the sphere's volume.
    system->GetShapeModule().type = kShapeSphereVolume;
    particlesObject->AddComponentInternal(system);
    auto* particleRenderer = Make<ParticleSystemRenderer>();
    particleRenderer->SetMaterialCount(1);
    particleRenderer->SetMaterial(
        MaterialReference(MakeSampleFlatMaterial(file, *shader, "Sample Particle Material",
                                                 ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f))),
        0);
    particlesObject->AddComponentInternal(particleRenderer);
    objects.push_back(particlesObject);

    // "Sample Sprite": a green sprite, a 16 x 16 texture at 32 pixels a unit (half a unit
    // across), at the bottom left.
    Texture2D* spriteTexture = Make<Texture2D>();
    spriteTexture->SetName("Sample Sprite Texture");
    spriteTexture->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, -1, 0);
    // The pixels are plain white; the green comes from the material's _Color, as the flat shader
    // does not sample the texture.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            spriteTexture->SetPixel(0, x, y, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    file.Add(spriteTexture);
    Sprite* sprite = Make<Sprite>();
    sprite->SetName("Sample Sprite");
    // The rectangle takes in the whole texture and the pivot is its middle, so the 16 / 32 = 0.5
    // unit sprite is centred on its object: x from -1.85 to -1.35.
    sprite->Initialize(spriteTexture, Rectf(0.0f, 0.0f, 16.0f, 16.0f), Vector2f(0.5f, 0.5f), 32.0f, 0, 0,
                       Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    file.Add(sprite);
    Zelva::GameObject* spriteObject = MakeSampleEffectObject(
        "Sample Sprite", Vector3f(kSampleFeatureSprite[0], kSampleFeatureSprite[1], kSampleQuadDistance));
    SpriteRenderer* spriteRenderer = Make<SpriteRenderer>();
    spriteRenderer->SetSprite(PPtr<Sprite>(sprite));
    spriteRenderer->SetMaterialCount(1);
    spriteRenderer->SetMaterial(
        MaterialReference(MakeSampleFlatMaterial(file, *shader, "Sample Sprite Material",
                                                 ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f))),
        0);
    spriteObject->AddComponentInternal(spriteRenderer);
    objects.push_back(spriteObject);

    // "Sample Trail": a blue trail 0.15 wide, kept 100 s, left by its game object as the script
    // "SampleTrailMover" slides it along the bottom during the first second.
    Zelva::GameObject* trailObject =
        MakeSampleEffectObject("Sample Trail", Vector3f(-0.9f, kSampleFeatureTrailY, kSampleQuadDistance));
    // No points are stored for the trail: it forms in the player as the object moves away from x =
    // -0.9. Equal widths at both ends keep it from tapering.
    TrailRenderer* trail = Make<TrailRenderer>();
    trail->SetTime(100.0f);
    trail->SetWidths(0.15f, 0.15f);
    trail->SetMaterialCount(1);
    trail->SetMaterial(MaterialReference(MakeSampleFlatMaterial(file, *shader, "Sample Trail Material",
                                                                ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f))),
                       0);
    trailObject->AddComponentInternal(trail);
    MonoBehaviour* moverBehaviour = MakeSampleScriptBehaviour(file, scripting, "SampleTrailMover");
    trailObject->AddComponentInternal(moverBehaviour);
    objects.push_back(trailObject);

    // Comes last, after every component is attached, and stores the six objects in the order they
    // were gathered.
    AddActiveSampleObjects(file, objects);
}
} // namespace samplebuilder
