#pragma once
// The script API's binding tables beyond the player's own services: log writer, crash
// reports and profiler, screen and cursor, system information, math and layers, playables
// and director players, shaders and materials, textures and cameras. PlayerScriptBindings
// adds them to the core tables with the player's parts.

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
// Resources loading by path, built-in resources and unloading; text assets; the operation
// state of AsyncOperation; Application's quitting, scenes, identity, log callback and
// authorization.
const BindingTable& GetResourcesBindingTable();
const BindingTable& GetTextAssetBindingTable();
const BindingTable& GetAsyncOperationStateBindingTable();
const BindingTable& GetApplicationStateBindingTable();

class AsyncOperation;
struct MonoClass;
struct MonoObject;
// A new managed operation wrapper of the class holding the operation's reference; without
// the class (or the wrapper) the reference is given back and the result is null.
MonoObject* WrapAsyncOperation(AsyncOperation* operation, MonoClass* klass);
