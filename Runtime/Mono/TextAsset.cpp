/*
 * Stores an asset's text, reduced to plain bytes if the running runtime refuses it, and registers
 * the class through a static object. SetScript passes to SetScriptText, which asks
 * RuntimeAcceptsText unless told to keep the text as it is.
 */
#include "Runtime/Mono/TextAsset.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

namespace
{
// True when the started runtime makes a managed string of the text; without a runtime
// every text is accepted.
bool RuntimeAcceptsText(const std::string& text)
{
    // The function pointers are tested before one is called; a null domain means that no runtime
    // is started.
    if (gMonoFunctions.mono_string_new_wrapper == nullptr || gMonoFunctions.mono_domain_get == nullptr ||
        gMonoFunctions.mono_domain_get() == nullptr)
        return true;
    return gMonoFunctions.mono_string_new_wrapper(text.c_str()) != nullptr;
}

void RegisterTextAssetClass()
{
    TextAsset::RegisterClass();
}

struct TextAssetClassHooks
{
    TextAssetClassHooks()
    {
        RegisterInitializeClassCallback(TextAsset::GetClassIDStatic(), &RegisterTextAssetClass, nullptr,
                                        nullptr, nullptr);
    }
} s_TextAssetClassHooks;
} // namespace

TextAsset::TextAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

TextAsset::~TextAsset() = default;

bool TextAsset::SetScript(const std::string& text)
{
    return SetScriptText(text, false);
}

bool TextAsset::SetScriptText(const std::string& text, bool keepInvalidText)
{
    if (keepInvalidText || RuntimeAcceptsText(text))
    {
        m_Script = text;
        return true;
    }
    m_Script.clear();
    // The bytes 'a', 0xFF, 'b' become "ab". Without the cast, a signed char would make 0xFF
    // negative and keep it.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x7F)
            m_Script.push_back(c);
    // True on both paths, so callers cannot tell from it whether bytes were dropped.
    return true;
}

std::string TextAsset::GetScriptClassName() const
{
    return std::string();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(TextAsset)
