#pragma once
// The script API's binding tables beyond the player's own services: log writer, crash
// reports and profiler, screen and cursor, system information, math and layers, playables
// and director players, shaders and materials, textures and cameras. PlayerScriptBindings
// adds them to the core tables with the player's parts.

#include <cstdint>

struct BindingTable;
struct CommonScriptingClasses;

// The scripting manager's frequently used managed classes; null without a scripting manager.
const CommonScriptingClasses* GetScriptApiCommonClasses();

const BindingTable& GetZelvaLogWriterBindingTable();
const BindingTable& GetCrashReportBindingTable();
const BindingTable& GetProfilerBindingTable();
const BindingTable& GetScreenBindingTable();
const BindingTable& GetCursorBindingTable();
const BindingTable& GetSystemInfoBindingTable();
const BindingTable& GetMathBindingTable();
const BindingTable& GetColorUtilityBindingTable();
const BindingTable& GetLayerMaskBindingTable();
const BindingTable& GetPlayableBindingTable();
const BindingTable& GetDirectorPlayerBindingTable();
const BindingTable& GetShaderMaterialBindingTable();
const BindingTable& GetTextureBindingTable();
const BindingTable& GetCameraBindingTable();
const BindingTable& GetMeshBindingTable();
const BindingTable& GetCombineInstanceBindingTable();
const BindingTable& GetStaticBatchingUtilityBindingTable();
const BindingTable& GetMaterialPropertyBlockBindingTable();
// The native block behind a managed MaterialPropertyBlock, null when it has none.
class MaterialPropertyBlock;
struct MonoObject;
const MaterialPropertyBlock* GetScriptPropertyBlock(MonoObject* block);
// The same block for the bindings that write into it (GetPropertyBlock's destination).
MaterialPropertyBlock* GetScriptPropertyBlockForWriting(MonoObject* block);
const BindingTable& GetRendererBindingTable();
const BindingTable& GetMeshFilterBindingTable();
const BindingTable& GetSkinnedMeshRendererBindingTable();
const BindingTable& GetComputeBindingTable();
const BindingTable& GetGraphicsBindingTable();
const BindingTable& GetGLBindingTable();
const BindingTable& GetCommandBufferBindingTable();
const BindingTable& GetQualitySettingsBindingTable();
const BindingTable& GetLightBindingTable();
// The current quality level's pixel light count, shared by QualitySettings and Light.
int32_t QualitySettings_get_pixelLightCount();
void QualitySettings_set_pixelLightCount(int32_t value);
