// The effects scene: a halo, a lens flare and a projector.
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Runtime/LightingEffects/Halo.h"
#include "Runtime/LightingEffects/LensFlare.h"
#include "Runtime/LightingEffects/Projector.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"

#include <vector>

namespace samplebuilder
{
namespace
{
// The effects' shaders: vertex colour times the texture's alpha (halo, flare) and the
// projector's flat tint, blended over the picture.
const char kSampleEffectShaderProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\nout vec4 tint;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; tint = in_COLOR0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nin vec4 tint;\nout vec4 colour;\n"
    "void main() { colour = tint; }\n#endif\n";

template <typename T> void EnsureSampleClass()
{
    if (Object::ClassIDToRTTI(T::GetClassIDStatic()) == nullptr)
        T::RegisterClass();
    if (Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic()); record->factory == nullptr)
        record->factory = &T::PRODUCE;
}
} // namespace

Zelva::GameObject* MakeSampleEffectObject(const char* name, const Vector3f& position)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName(name);
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(position);
    return go;
}

// The effects scene (see SampleGameOptions::effectsScene).
void AddSampleEffectsScene(FileBuilder& file, Zelva::GameObject& cameraObject, MonoManager& scripting,
                           bool missingResources)
{
    EnsureSampleClass<Halo>();
    EnsureSampleClass<HaloLayer>();
    EnsureSampleClass<Flare>();
    EnsureSampleClass<LensFlare>();
    EnsureSampleClass<FlareLayer>();
    EnsureSampleClass<Projector>();

    // The halo and flare shaders are the built-in ones (left out of the set for the scene of
    // missing resources).

    // The camera draws halos and flares through its layers.
    for (Behaviour* layer :
         {static_cast<Behaviour*>(Make<HaloLayer>()), static_cast<Behaviour*>(Make<FlareLayer>())})
    {
        cameraObject.AddComponentInternal(layer);
        file.Add(layer);
    }

    std::vector<Zelva::GameObject*> objects;
    // "Sample Halo": an orange glow of size 1 up and left of the quad.
    Zelva::GameObject* haloObject =
        MakeSampleEffectObject("Sample Halo", Vector3f(-1.0f, 1.0f, kSampleQuadDistance - 0.5f));
    Halo* halo = Make<Halo>();
    halo->SetColor(ColorRGBA32(255, 160, 64, 255));
    halo->SetSize(1.0f);
    haloObject->AddComponentInternal(halo);
    objects.push_back(haloObject);

    // "Sample Flare": one 32 x 32 image (layout 0) drawn at the source and one halfway to the
    // centre of the view; "Sample Lens Flare" shows it right of the quad.
    Texture2D* flareTexture = Make<Texture2D>();
    flareTexture->SetName("Sample Flare Texture");
    flareTexture->InitTexture(32, 32, kTexFormatRGBA32, 0, 1, -1, 0);
    file.Add(flareTexture);
    Flare* flare = Make<Flare>();
    flare->SetName("Sample Flare");
    if (!missingResources)
        flare->m_FlareTexture = PPtr<Texture>(flareTexture);
    flare->m_TextureLayout = 0;
    // Sizes are hundredths of the source's distance (0.45 and 0.225 units at 4.5), not scaled
    // by the brightness, so both images are a few pixels across from the first frame on.
    flare->m_Elements.resize(2);
    flare->m_Elements[0].m_Size = 10.0f;
    flare->m_Elements[0].m_Zoom = false;
    flare->m_Elements[1].m_Position = 0.5f;
    flare->m_Elements[1].m_Size = 5.0f;
    flare->m_Elements[1].m_Zoom = false;
    file.Add(flare);
    Zelva::GameObject* flareObject =
        MakeSampleEffectObject("Sample Lens Flare", Vector3f(1.5f, 0.5f, kSampleQuadDistance - 0.5f));
    LensFlare* lensFlare = Make<LensFlare>();
    lensFlare->SetFlare(PPtr<Flare>(flare));
    lensFlare->SetBrightness(0.8f);
    lensFlare->SetColor(ColorRGBAf(1.0f, 0.9f, 0.7f, 1.0f));
    flareObject->AddComponentInternal(lensFlare);
    objects.push_back(flareObject);

    // "Sample Projector": a tinted material (queue 2000) projected onto the quad, stored with
    // clip planes the player must lift to 0.01 and 0.02.
    Shader* projectorShader = Make<Shader>();
    projectorShader->SetName("Sample/Projector");
    projectorShader->AssignScript(SampleBuiltinShaderSource(
        "Sample/Projector", "", "ZWrite Off Blend DstColor Zero Cull Off", kSampleEffectShaderProgram));
    file.Add(projectorShader);
    Zelva::Material* projectorMaterial = Make<Zelva::Material>();
    projectorMaterial->SetName("Sample Projector Material");
    projectorMaterial->SetShader(projectorShader);
    projectorMaterial->SetCustomRenderQueue(2000);
    file.Add(projectorMaterial);
    Zelva::GameObject* projectorObject =
        MakeSampleEffectObject("Sample Projector", Vector3f(0.0f, 0.0f, 0.0f));
    Projector* projector = Make<Projector>();
    projector->m_NearClipPlane = 0.0f;
    projector->m_FarClipPlane = 0.005f;
    projector->m_Material = PPtr<Zelva::Material>(projectorMaterial);
    projectorObject->AddComponentInternal(projector);
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleEffectsReport");
    projectorObject->AddComponentInternal(behaviour);
    objects.push_back(projectorObject);

    AddActiveSampleObjects(file, objects);
}
} // namespace samplebuilder
