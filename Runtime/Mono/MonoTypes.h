#pragma once
// Opaque handles of the managed runtime and the few plain records the engine passes to it.
// The runtime owns every object behind these pointers.

#include <cstddef>
#include <cstdint>

struct MonoDomain;
struct MonoAssembly;
struct MonoAssemblyName;
struct MonoImage;
struct MonoClass;
struct MonoObject;
struct MonoString;
struct MonoArray;
struct MonoMethod;
struct MonoMethodSignature;
struct MonoType;
struct MonoClassField;
struct MonoProperty;
struct MonoVTable;
struct MonoThread;
struct MonoJitInfo;
struct MonoCustomAttrInfo;
struct MonoDebugSourceLocation;
struct MonoLoaderError;
struct MonoDebugMethodInfo;
struct MonoLivenessState;
typedef MonoObject MonoException;
typedef MonoObject MonoReflectionType;
typedef MonoObject MonoReflectionMethod;
typedef MonoObject MonoReflectionAssembly;

typedef int32_t mono_bool;
typedef char16_t mono_unichar2;

// Status of the image and assembly loaders: 0 is success.
typedef int32_t MonoImageOpenStatus;

typedef mono_bool (*MonoStackWalk)(MonoMethod* method, int32_t nativeOffset, int32_t ilOffset,
                                   mono_bool managed, void* data);
typedef void (*MonoFunc)(void* data, void* userData);
typedef const char* (*MonoFindPluginCallback)(const char* name);
typedef mono_bool (*MonoCoreClrPlatformCB)(const char* imageName);
typedef void* (*MonoDlFallbackLoad)(const char* name, int flags, char** error, void* userData);
typedef void* (*MonoDlFallbackSymbol)(void* handle, const char* name, char** error, void* userData);
typedef void* (*MonoDlFallbackClose)(void* handle, void* userData);
struct MonoDlFallbackHandler;
typedef void (*MonoLivenessRegisterCallback)(MonoObject** objects, int count, void* userData);
typedef void (*MonoUnhandledExceptionHandler)(MonoObject* exception, void* userData);
