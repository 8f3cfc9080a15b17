/*
 * Builds a texture object that owns no pixels and just reports a size, and offers it to the screen
 * manager through two function pointers. A file-level object queues the class registration during
 * static initialization; CreateScreenTexture registers the class itself if the class table still
 * lacks it. After InstallScreenTextureHooks has run, the manager can have the object made and
 * resized through those pointers.
 */
#include "Runtime/WindowsPlayer/Display/ScreenTexture.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

namespace
{
void RegisterScreenTextureClass()
{
    ScreenTexture::RegisterClass();
}

// The class enters the class table with the engine's other classes.
struct ScreenTextureClassHooks
{
    ScreenTextureClassHooks()
    {
        RegisterInitializeClassCallback(ScreenTexture::GetClassIDStatic(), &RegisterScreenTextureClass,
                                        nullptr, nullptr, nullptr);
    }
} s_ScreenTextureClassHooks;
} // namespace

ScreenTexture::ScreenTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

ScreenTexture::~ScreenTexture() = default;

void ScreenTexture::SetSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
    SetTexelSize(width > 0 ? 1.0f / float(width) : 1.0f, height > 0 ? 1.0f / float(height) : 1.0f);
}

Object* CreateScreenTexture()
{
    if (Object::ClassIDToRTTI(ScreenTexture::GetClassIDStatic()) == nullptr)
        ScreenTexture::RegisterClass();
    Object* texture =
        Object::Produce(ScreenTexture::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    if (texture == nullptr)
        return nullptr;
    // An object that already carries an instance ID keeps it; a zero ID is replaced before Reset
    // and AwakeFromLoad run.
    if (texture->GetInstanceID() == 0)
        Object::AllocateAndAssignInstanceID(texture);
    texture->Reset();
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    texture->SetHideFlags(kScreenTextureHideFlags);
    return texture;
}

void SetScreenTextureSize(Object* texture, int width, int height)
{
    // static_cast checks nothing at run time, so the exact class ID is compared first.
    if (texture != nullptr && texture->GetClassID() == ScreenTexture::GetClassIDStatic())
        static_cast<ScreenTexture*>(texture)->SetSize(width, height);
}

void InstallScreenTextureHooks()
{
    ScreenTextureHooks hooks;
    hooks.create = &CreateScreenTexture;
    hooks.setSize = &SetScreenTextureSize;
    SetScreenTextureHooks(hooks);
}
