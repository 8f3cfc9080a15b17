#pragma once
// The scripting bridge's binding files: the internal calls of the engine-wide classes and of
// those that need nothing above the bridge (Object and its kin, GameObject, Transform,
// MonoBehaviour, Time and Random, Debug's log entries, the log writer with crash reports and
// the profiler, the math structures, Resources with TextAsset and AsyncOperation's state,
// playables, Gizmos, GeometryUtility). Each file adds its parts of the core tables (CoreBindingTables.h).
//
// Two callers add them, each in a fixed order that the core tables' registration order rests
// on: the bridge itself adds the first five files' parts when the runtime starts
// (RegisterAllScriptBindings), and the player adds the others' parts through `add` among its
// own, before the runtime is loaded. Main thread only.

#include "Runtime/Mono/ScriptBindingTable.h"

class AsyncOperation;
struct MonoClass;
struct MonoObject;

// Object, Component, Behaviour, RuntimeUndo and the bridge's names of Resources and Camera;
// GameObject; Transform and RectTransform; MonoBehaviour, Coroutine and ScriptableObject;
// Time and Random. The bridge adds these when the runtime starts.
void AddObjectBindingTables();
void AddGameObjectBindingTables();
void AddTransformBindingTables();
void AddMonoBehaviourBindingTables();
void AddTimeBindingTables();

// Object.DontDestroyOnLoad, which Application.DontDestroyOnLoad shares.
void Object_DontDestroyOnLoad(MonoObject* target);

// Debug: script log entries and logged exceptions, the developer console, the debug flag.
const BindingTable& GetDebugBindingTable();
void AddDebugBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// The log writer, crash reports and the profiler.
const BindingTable& GetZelvaLogWriterBindingTable();
const BindingTable& GetCrashReportBindingTable();
const BindingTable& GetProfilerBindingTable();
void AddDebugScriptBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// Math, colour utility and layer masks.
const BindingTable& GetMathBindingTable();
const BindingTable& GetColorUtilityBindingTable();
const BindingTable& GetLayerMaskBindingTable();
void AddMathBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// Resources loading by path, built-in resources and unloading, text assets and the
// operation state of AsyncOperation.
const BindingTable& GetResourcesBindingTable();
const BindingTable& GetTextAssetBindingTable();
const BindingTable& GetAsyncOperationStateBindingTable();
void AddResourcesBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// Playables and director players.
const BindingTable& GetPlayableBindingTable();
const BindingTable& GetDirectorPlayerBindingTable();
void AddPlayableBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// Gizmos (core table 13), which draw nothing in the player.
const BindingTable& GetGizmoBindingTable();
void AddGizmoBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// GeometryUtility: core table 9, after the trail and line renderers.
const BindingTable& GetGeometryUtilityBindingTable();
void AddGeometryUtilityBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// A new managed operation wrapper of the class holding the operation's reference; without
// the class (or the wrapper) the reference is given back and the result is null.
MonoObject* WrapAsyncOperation(AsyncOperation* operation, MonoClass* klass);
