#pragma once
// Uniform reflection and parameter upload of OpenGL core/ES programs. After a program is
// linked its active uniforms, uniform blocks, atomic counters and shader-storage blocks are
// read back from GL and registered in the pass's GpuProgramParameters; at draw time the packed
// values are uploaded, and vector values that did not change since the last upload cost no
// GL call (GLESUniformCache).

#include <cstdint>
#include <vector>

class GLESApi;
class GfxDevice;
class GpuProgramParameters;

// The value kinds registered for vector uniforms (ValueParameter::type).
enum GLESUniformKind
{
    kGLESUniformFloat = 0,
    kGLESUniformInt = 1,
    kGLESUniformBool = 2,
    kGLESUniformUnsigned = 3,
};

// One 16-byte slot per uniform location, filled with 0xFF bytes so the first upload of any
// value is sent. Setting compares the components bitwise with the slot and calls GL only when
// they differ.
class GLESUniformCache
{
public:
    // Slots for locations 0 to count - 1 (none for 0).
    void Allocate(int count);
    void Free();
    int GetCount() const { return int(m_Slots.size()); }
    // Sets `columns` (1-4) components at `location` of the current program: glUniformNfv for
    // floats, other kinds truncated toward zero and sent with glUniformNiv. Locations outside
    // the cache are sent without comparison.
    void SetVector(GLESApi& api, int location, int kind, int columns, const float* values);
    // Matrix slots for locations 0 to count - 1 (none for 0), kept apart from the vectors'.
    void AllocateMatrices(int count);
    int GetMatrixCount() const { return int(m_Matrices.size()); }
    // One 4 x 4 matrix, not transposed, sent with glUniformMatrix4fv when it differs from what
    // the cache last sent to that location. Locations outside the matrix slots are sent
    // without comparison.
    void SetMatrix4(GLESApi& api, int location, const float* values);

private:
    struct Slot
    {
        uint32_t bits[4];
    };
    struct MatrixSlot
    {
        uint32_t bits[16];
    };
    std::vector<Slot> m_Slots;
    std::vector<MatrixSlot> m_Matrices;
};

// What the reflection may read from GL besides plain uniforms.
struct GLESReflectFeatures
{
    bool uniformBuffers = false;
    bool compute = false; // atomic counters and shader-storage blocks
};

// An image uniform: its name id and the image unit the shader declares.
struct GLESImageBinding
{
    int nameId;
    int unit;
};

// Fills `params` from the linked `program`, which must be current. Sampler uniforms get their
// texture units set (glUniform1i). Returns the images' bindings.
std::vector<GLESImageBinding> ReflectGLSLProgram(GLESApi& api, uint32_t program, GpuProgramParameters& params,
                                                 const GLESReflectFeatures& features, bool isCompute);

// The name a uniform is registered under: the built-in light names map to the engine's
// built-in vectors and "hlslcc_zcmp" is removed from the front.
const char* GetGLSLRegisteredUniformName(const char* glName);

// 1 + the largest location among single one-row vector parameters; 0 without any.
int GetUniformCacheSlotCount(const GpuProgramParameters& params);
// The matrix slots the same program needs: up to its last single 4 x 4 matrix.
int GetUniformCacheMatrixCount(const GpuProgramParameters& params);

// Uploads the packed values at `values` for the current program: global values (vectors and
// 4 x 4 matrices through `cache`, 3 x 3 matrices always), skipping the constant-buffer values, then the textures
// through `device.SetTextures` and the buffers. Returns the position after them.
const uint8_t* ApplyGLSLProgramValues(GLESApi& api, GfxDevice& device, GLESUniformCache& cache,
                                      const GpuProgramParameters& params, const uint8_t* values);
