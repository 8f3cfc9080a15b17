#pragma once
// Applying a pass for drawing: the program variants matching the requested keywords are
// chosen (a variant failing on the device is retried without its keywords, up to 10
// times, then the error shader's first pass stands in), bound with their values resolved
// from the local sheet and the context, and the pass's render state is set.

#include "Runtime/Shaders/ShaderKeywords.h"

#include <vector>

class ChannelAssigns;

namespace ShaderLab
{
class ParsedShader;
class Pass;
class PropertySheet;
class ShaderPassContext;
class SubProgram;

// While off (render loops that drive stencil themselves), a pass sets only its stencil
// reference. On by default.
void SetPassStencilSwitch(bool on);
bool GetPassStencilSwitch();

// The parsed error shader whose first pass stands in for a pass without usable programs;
// the shader asset layer installs the provider (none: no stand-in programs).
using ErrorShaderProvider = ParsedShader* (*)();
void SetErrorShaderProvider(ErrorShaderProvider provider);

// Applies the pass; the vertex variant's channel assignment, or null (no vertex variant,
// or a pass of another type than normal). `owner` identifies the shader for the failure
// queues.
const ChannelAssigns* ApplyPass(Pass& pass, int stateKey, const PropertySheet* local,
                                const ShaderPassContext* context, const ShaderKeywordSet& keywords,
                                const void* owner);
// One variant (or null) per program slot for the keywords, after retries and the
// error-shader fallback.
void SelectSubPrograms(Pass& pass, const ShaderKeywordSet& keywords, const void* owner, SubProgram* out[6]);
// Binds the variants with their values (the local sheet, then the context's sheet).
void SetProgramsOnDevice(SubProgram* const subPrograms[6], const PropertySheet* local,
                         const ShaderPassContext* context);

// The hash a material keeps for its shadow-caster pass: the pass's serial, the keywords
// and the resolved parameter values of the variant each program chooses for them.
int ComputePassParameterHash(Pass& pass, const ShaderKeywordSet& keywords, const PropertySheet* local,
                             const ShaderPassContext* context);

// The shaders queued for pass removal (a variant failed) and for replacement by the error
// shader, in queue order; taking them empties the queue.
std::vector<const void*> TakeShadersQueuedForPassRemoval();
std::vector<const void*> TakeShadersQueuedForReplacement();
} // namespace ShaderLab
