// The UI scenes: canvases, the text mesh, the GUI scripts, the legacy GUI and the GUI text.
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Objects/UI/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"

#include <vector>

// Written into the text mesh by AddSampleTextScene. The size note there, about 110 font pixels
// wide, holds for this word at kSampleTextFontSize, so a longer word or a larger size needs that
// sum done again.
const char* const kSampleTextInitial = "Text";
// Red, green and blue as integers. AddSampleGUITextScene narrows each one to a uint8_t and adds an
// alpha of 255, so the values have to stay within 0 to 255.
const int kSampleGUITextureColor[3] = {40, 200, 80};
const int kSampleTextFontSize = 32;

namespace samplebuilder
{
namespace
{
// The text scene's shader: the font texture's coverage (its alpha) times the vertex colour,
// blended over what is drawn.
const char kSampleTextShaderProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\nout vec4 tint;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; "
    "}\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nin vec4 tint;\nout vec4 "
    "colour;\n"
    "void main() { colour = vec4(tint.rgb, tint.a * texture(_MainTex, uv).a); }\n#endif\n";

// An active game object with a RectTransform (under `parent` when given) and the components.
Zelva::GameObject* MakeSampleCanvasObject(FileBuilder& file, const char* name, Transform* parent,
                                          std::initializer_list<Zelva::Component*> components)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName(name);
    // The transform is produced by hand, and goes on before the caller's components, so it has
    // component index 0. Reset gives it its defaults before a parent is set.
    RectTransform* transform = static_cast<RectTransform*>(
        Object::AllocateAndAssignInstanceID(RectTransform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    // Keeps the local values Reset has just set, so the child starts at its parent's origin;
    // keeping the world place instead would give it an offset whenever the parent is not at the
    // origin.
    if (parent != nullptr)
        transform->SetParent(parent, Transform::kKeepLocalValues);
    // The list order is the component order: {overlay, behaviour} gives transform 0, canvas 1,
    // script 2. An empty list leaves an object with its RectTransform alone.
    for (Zelva::Component* component : components)
        go->AddComponentInternal(component);
    go->SetActiveBitInternal(true);
    file.Add(go);
    // Walks the finished object and not the caller's list, so the transform is written too. A
    // component attached after this loop has to be added to the file by whoever attaches it.
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
    return go;
}
} // namespace

// Builds two separate hierarchies: an overlay canvas with two plain elements and a faded group,
// and a canvas tied to `camera` with one element. Each parent object is made before its children,
// because a child needs its parent's transform when it is created.
void AddSampleCanvasScene(FileBuilder& file, MonoManager& scripting, Camera& camera, MeshRenderer& quad)
{
    quad.SetEnabled(false);
    // Registered before the first object of these classes is made; MakeSampleCanvasObject produces
    // a RectTransform for each object.
    RegisterSampleClass<RectTransform>();
    RegisterSampleClass<Canvas>();
    RegisterSampleClass<CanvasGroup>();
    RegisterSampleClass<CanvasRenderer>();
    // The canvases draw with the built-in "UI/Default".

    Canvas* overlay = Make<Canvas>();
    overlay->SetOwnRenderModeInternal(kCanvasScreenSpaceOverlay);
    Zelva::GameObject* overlayObject =
        MakeSampleCanvasObject(file, "Sample Overlay Canvas", nullptr,
                               {overlay, MakeSampleScriptBehaviour(file, scripting, "SampleCanvasReport")});
    Transform* overlayTransform = overlayObject->QueryComponentTransform();
    MakeSampleCanvasObject(file, "Sample Overlay A", overlayTransform, {Make<CanvasRenderer>()});
    MakeSampleCanvasObject(file, "Sample Overlay B", overlayTransform, {Make<CanvasRenderer>()});
    // The group holds no renderer itself. The one to be faded sits on a child object, so the 0.5
    // has to come down through the hierarchy, while Overlay A and B are siblings of the group and
    // lie outside it.
    CanvasGroup* group = Make<CanvasGroup>();
    group->SetAlpha(0.5f);
    Zelva::GameObject* groupObject =
        MakeSampleCanvasObject(file, "Sample Faded Group", overlayTransform, {group});
    MakeSampleCanvasObject(file, "Sample Faded", groupObject->QueryComponentTransform(),
                           {Make<CanvasRenderer>()});

    Canvas* cameraCanvas = Make<Canvas>();
    cameraCanvas->SetOwnRenderModeInternal(kCanvasScreenSpaceCamera);
    // This mode needs a camera to draw through, and the plane distance is measured from that
    // camera: the canvas stands 3 units in front of it.
    cameraCanvas->SetCamera(PPtr<Camera>(&camera));
    cameraCanvas->SetPlaneDistance(3.0f);
    Zelva::GameObject* cameraObject =
        MakeSampleCanvasObject(file, "Sample Camera Canvas", nullptr, {cameraCanvas});
    MakeSampleCanvasObject(file, "Sample Camera Element", cameraObject->QueryComponentTransform(),
                           {Make<CanvasRenderer>()});
}

// The text scene (see SampleGameOptions::textScene).
void AddSampleTextScene(FileBuilder& file, MonoManager& scripting, MeshRenderer& quad)
{
    quad.SetEnabled(false);
    // Registers the class only when it has no type record yet, since AddSampleGUIScene registers
    // the font class as well and either scene may be built first.
    if (Object::ClassIDToRTTI(Font::GetClassIDStatic()) == nullptr)
        RegisterFontClass();
    if (Object::ClassIDToRTTI(TextMesh::GetClassIDStatic()) == nullptr)
        TextMesh::RegisterClass();
    // The objects are made in the order of their references: the material needs the shader and the
    // texture, the font needs the texture and the material, and the renderer needs the material.
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Text");
    // With this blend a texel of coverage 0.5 under a vertex alpha of 0.5 adds a quarter of the
    // text colour and keeps three quarters of what is behind it. Depth writes are off so that the
    // empty parts of a letter's quad do not hide things drawn later, and culling is off so that
    // the text shows from both sides.
    shader->AssignScript(SampleBuiltinShaderSource(
        "Sample/Text", " Properties { _MainTex (\"Font Texture\", 2D) = \"white\" {} }\n",
        "Tags { \"LightMode\" = \"ForwardBase\" } Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha",
        kSampleTextShaderProgram));
    file.Add(shader);
    Texture2D* texture = Make<Texture2D>();
    texture->SetName("DejaVu Sans Texture");
    // One alpha byte per pixel is enough, because the shader takes its colour from the vertices
    // and reads only the texture's alpha. No glyphs are put in here; the font that uses the
    // texture is marked dynamic.
    texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, 1, 0);
    file.Add(texture);
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName("DejaVu Sans Material");
    material->SetShader(shader);
    // The name must match the property in the shader source above. Under another name the shader
    // would fall back to its default "white", whose full alpha would turn each letter into a solid
    // box.
    material->GetSavedProperties().m_TexEnvs[ShaderLab::FastPropertyName("_MainTex")].m_Texture =
        PPtr<Texture>(texture);
    file.Add(material);
    Font* font = Make<Font>();
    font->SetName("DejaVu Sans");
    // The character case setting also carries the mark for a dynamic font, so this assignment does
    // not change the case of any text.
    font->m_ConvertCase = kFontDynamic;
    font->m_FontSize = kSampleTextFontSize;
    font->m_FontNames = {"DejaVu Sans"};
    font->m_Texture = PPtr<Texture>(texture);
    font->m_DefaultMaterial = PPtr<Zelva::Material>(material);
    file.Add(font);

    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Text");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    // One unit nearer than kSampleQuadDistance. The width worked out below for the word depends on
    // this distance.
    transform->SetLocalPosition(Vector3f(0.0f, 0.0f, kSampleQuadDistance - 1.0f));
    MeshRenderer* renderer = Make<MeshRenderer>();
    // The slot has to exist before SetMaterial can fill index 0.
    renderer->SetMaterialCount(1);
    // Filled in by instance ID, so it names the very material the font holds as its default; the
    // mesh therefore draws with the texture the font uses.
    PPtr<Material> rendererMaterial;
    rendererMaterial.SetInstanceID(material->GetInstanceID());
    renderer->SetMaterial(rendererMaterial, 0);
    go->AddComponentInternal(renderer);
    TextMesh* text = Make<TextMesh>();
    // Defaults first: a Reset after AssignForWriting would undo the text, font and size.
    text->Reset();
    // At the default pixel scale of 0.1 and a character size of 0.25 a font pixel is 0.025
    // world units: the word, about 110 font pixels wide, spans about 2.7 of the view's 6 at 4
    // units from the camera.
    text->AssignForWriting(kSampleTextInitial, PPtr<Font>(font), 4, 1, 0.25f);
    go->AddComponentInternal(text);
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleText");
    go->AddComponentInternal(behaviour);
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
}

// The GUI scene (see SampleGameOptions::guiScene): the report's script keeps the font
// "Sample GUI Font" (line spacing 18.9, size 16, no texture) in its field "font", set through
// its own UseFont at build time.
bool AddSampleGUIScene(FileBuilder& file, MonoManager& scripting, std::string& error)
{
    AddSampleScriptObject(file, scripting, "Sample GUI A", "SampleGUIPrinter");
    AddSampleScriptObject(file, scripting, "Sample GUI B", "SampleGUIThrowing");
    if (Object::ClassIDToRTTI(Font::GetClassIDStatic()) == nullptr)
        RegisterFontClass();
    Font* font = Make<Font>();
    font->SetName("Sample GUI Font");
    font->m_LineSpacing = 18.9f;
    font->m_FontSize = 16;
    // The font is no component, so the loop at the end would not reach it; it is added here for
    // the script's reference to have a target in the file.
    file.Add(font);

    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample GUI Report");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleGUIReport");
    go->AddComponentInternal(behaviour);
    // Runs the script's own method during the build, so the font must exist by now. On failure the
    // report object is not added, but the font and the two objects before it already are, so the
    // caller should give up the file.
    if (!CallSampleScriptWith(*behaviour, "UseFont", font, error))
        return false;
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
    return true;
}

// The legacy GUI scene (see SampleGameOptions::legacyGUIScene).
void AddSampleLegacyGUIScene(FileBuilder& file, MonoManager& scripting)
{
    RegisterSampleClass<RectTransform>();
    Zelva::GameObject* go = MakeSampleCanvasObject(
        file, "Sample Legacy GUI", nullptr, {MakeSampleScriptBehaviour(file, scripting, "SampleLegacyGUI")});
    // The cast holds because MakeSampleCanvasObject gives each object a RectTransform, never a
    // plain Transform.
    auto* transform = static_cast<RectTransform*>(go->QueryComponentTransform());
    transform->SetSizeDelta(Vector2f(120.0f, 40.0f));
    MakeSampleCanvasObject(file, "Sample Legacy GUI Rect", transform, {});
}

// The GUI text scene (see SampleGameOptions::guiTextScene).
void AddSampleGUITextScene(FileBuilder& file, MonoManager& scripting, Camera& camera, MeshRenderer& quad)
{
    quad.SetEnabled(false);
    if (Object::ClassIDToRTTI(GUIElement::GetClassIDStatic()) == nullptr)
        RegisterGUIElementClasses();
    RegisterSampleClass<GUILayer>();
    RegisterSampleClass<GUITexture>();
    RegisterSampleClass<GUIText>();
    GUILayer* layer = Make<GUILayer>();
    // The camera's object is built elsewhere, so no component loop here covers the layer and it
    // goes into the file by itself.
    camera.GetGameObject().AddComponentInternal(layer);
    file.Add(layer);

    Texture2D* texture = Make<Texture2D>();
    texture->SetName("Sample GUI Texture");
    texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1, 0);
    const ColorRGBA32 colour{static_cast<uint8_t>(kSampleGUITextureColor[0]),
                             static_cast<uint8_t>(kSampleGUITextureColor[1]),
                             static_cast<uint8_t>(kSampleGUITextureColor[2]), 255};
    // 64 is the 8 by 8 of InitTexture; the two must change together.
    std::vector<ColorRGBA32> pixels(64, colour);
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    file.Add(texture);
    // Does for a plain Transform what MakeSampleCanvasObject does for a RectTransform. Position
    // and scale are set after Reset, which would otherwise overwrite them, and a null `script` is
    // left out.
    auto place = [&](const char* name, const Vector3f& position, const Vector3f& scale, Zelva::Component* element,
                     Zelva::Component* script)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(position);
        transform->SetLocalScale(scale);
        go->AddComponentInternal(element);
        if (script != nullptr)
            go->AddComponentInternal(script);
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));
    };
    GUITexture* shown = Make<GUITexture>();
    shown->Reset();
    shown->SetTexture(texture);
    // The GUI texture shader doubles the colour: grey 0.5 shows the texture as it is.
    shown->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    place("Sample GUI Texture", Vector3f(0.25f, 0.5f, 0.0f), Vector3f(0.2f, 0.2f, 1.0f), shown, nullptr);
    GUIText* text = Make<GUIText>();
    text->Reset();
    text->m_Text = "GUI";
    text->m_Anchor = 4;
    // A greater local z draws later, over the texture.
    place("Sample GUI Text", Vector3f(0.5f, 0.5f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), text,
          MakeSampleScriptBehaviour(file, scripting, "SampleGUIText"));
}
} // namespace samplebuilder
