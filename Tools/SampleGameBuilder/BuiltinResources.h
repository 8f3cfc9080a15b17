#pragma once
// The player's built-in resource set, the same in every data folder the builder writes: the
// shaders, materials, textures and font the engine and scripts look up by a built-in name.
// One table (BuiltinResources.cpp) lists every row once: the rows of the built-in resource
// table go into "Resources/zelva default resources" at their fixed local IDs, every other
// shader into "Resources/zelva_builtin_extra"; each shader a caller finds by its ShaderLab name
// (Shader.Find, the shader map's look-ups) is also entered in the data folder's shader map.
// The primitive and volume meshes and the splash screen's resources have makers of their own
// (PrimitiveMeshes.h, SplashResources.h, the builder's volume meshes), whose objects the table's
// rows take. The game GUI skin and the script rows need the managed runtime with the engine
// assembly: a builder without it leaves them out.
// Main thread of the builder only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Object;
class Shader;

struct BuiltinResourceSet
{
    // Objects of "zelva default resources" with their local IDs.
    std::vector<std::pair<Object*, int64_t>> defaultResources;
    // Objects of "zelva_builtin_extra", stored from local ID 1 in this order.
    std::vector<Object*> extra;
    // The shader map's entries: ShaderLab name and shader (in either file).
    std::vector<std::pair<std::string, Shader*>> mapped;
};

// Makes the whole set, row by row of the one table. The rows of objects that other makers of
// the builder make (the splash screen's resources, the primitive and volume meshes) are taken
// out of `premade` by their local IDs; what is left there belongs to no row. Names in
// `leaveOut` (ShaderLab names or resource names) are not made: the sample's scene of missing
// effect resources leaves out the halo and flare shaders. With `withManagedRuntime` (the engine
// assembly loaded) the script rows and the game skin are made too; false with `error` set when
// the engine assembly cannot make the skin.
bool MakeBuiltinResourceSet(BuiltinResourceSet& set, const std::vector<std::string>& leaveOut,
                            std::vector<std::pair<Object*, int64_t>>& premade, bool withManagedRuntime,
                            std::string& error);

// ShaderLab text of one sub-shader (tags may be empty) holding the given passes, each made by
// BuiltinShaderPass; `after` holds statements after the sub-shader (dependencies, fallback).
std::string BuiltinShaderSource(const std::string& name, const std::string& properties,
                                const std::string& tags, const std::string& passes,
                                const std::string& after = std::string());
// One pass with the null sub-programs and the OpenGL core program; with a keyword, the
// core program has a variant for that keyword (`keywordProgram`) and one for everything else.
std::string BuiltinShaderPass(const std::string& state, const std::string& program,
                              const char* keyword = nullptr,
                              const std::string& keywordProgram = std::string());
// One program variant of a pass: the keywords it is chosen for (the best match of the drawing
// keywords, as the shader's variant choice goes) and its "!!GL3x" text.
struct BuiltinProgramVariant
{
    std::vector<std::string> keywords;
    std::string program;
};
// One pass with the null sub-programs and a core (and ES 3) program for each variant.
std::string BuiltinShaderPass(const std::string& state, const std::vector<BuiltinProgramVariant>& variants);
