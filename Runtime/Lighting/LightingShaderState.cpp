/*
 * Holds one keyword set for the whole process and reads or writes the device's built-in vectors by
 * name, turning the name into a slot on the way.
 */
#include "Runtime/Lighting/LightingShaderState.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"

ShaderKeywordSet& GetGlobalPassKeywords()
{
    static ShaderKeywordSet s_GlobalPassKeywords;
    return s_GlobalPassKeywords;
}

void SetDeviceBuiltinVector(const char* name, const Vector4f& value)
{
    int slot = -1;
    // The device test comes first, so the name lookup and GetGfxDevice are reached only when a
    // device exists.
    if (!IsGfxDevice() || !FindBuiltinVectorParam(name, &slot))
        return;
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(slot, value);
}

void SetDeviceBuiltinVector(const BuiltinParamName& name, const Vector4f& value)
{
    int slot = -1;
    if (!IsGfxDevice() || !name.Find(&slot))
        return;
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(slot, value);
}

Vector4f GetDeviceBuiltinVector(const char* name)
{
    int slot = -1;
    if (!IsGfxDevice() || !FindBuiltinVectorParam(name, &slot))
        return Vector4f();
    return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(slot);
}
