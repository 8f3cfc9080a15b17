/*
 * Supplies the memory, budget and ownership groundwork for the records that procedural materials
 * are generated from. A generation record holds counted references to a shared engine handle and
 * to package data, so copying one shares both, and the last release destroys them. Image inputs
 * work the other way: each record owns its images, and a copy starts without them. Memory taken
 * through the allocation function here goes back through its matching free function, which uses
 * the same label.
 */
#include "Runtime/TexturesProcedural/SubstanceTypes.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"

#include <cstdio>
#include <cstring>

// Running out of memory gives null instead of stopping the program, so each caller has to check
// the result, as SaveLinkedData does.
void* SubstanceAllocate(size_t size, size_t alignment)
{
    return malloc_internal(size, alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                           __LINE__);
}

void SubstanceFree(void* pointer)
{
    if (pointer != nullptr)
        free_alloc_internal(pointer, kMemSubstance);
}

Object* LoadProceduralObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? object : ReadObjectFromPersistentManager(instanceID);
}

// Callers must test for -1 before using the result as a loop count or array size.
int InputComponentCount(int internalType)
{
    switch (internalType)
    {
    case 0:
    case 4:
        return 1;
    case 1:
    case 8:
        return 2;
    case 2:
    case 9:
        return 3;
    case 3:
    case 10:
        return 4;
    default:
        return -1;
    }
}

bool IsIntegerInputType(int internalType)
{
    return internalType == 4 || internalType == 8 || internalType == 9 || internalType == 10;
}

uint32_t MemoryBudgetForLevel(int level)
{
    switch (level)
    {
    case 0:
        return 134217728u;
    case 1:
        return 268435456u;
    case 2:
        return 536870912u;
    case 3:
        return 0u;
    default:
        return 1u;
    }
}

std::string ProceduralCacheFolderName(const Hash128& hash)
{
    std::string name;
    char digits[8];
    for (uint8_t byte : hash.bytes)
    {
        // Numbers are joined without padding or separator: bytes 10, 0 and 255 add "100255". The
        // longest, "255", fits the buffer with its terminator.
        std::snprintf(digits, sizeof(digits), "%d", int(byte));
        name += digits;
    }
    return name;
}

// ---- SubstanceTextureInput ----

SubstanceTextureInput::SubstanceTextureInput(const SubstanceTextureInput& other)
{
    *this = other;
}

SubstanceTextureInput& SubstanceTextureInput::operator=(const SubstanceTextureInput& other)
{
    if (this == &other)
        return *this;
    // Besides releasing the target's old images, this leaves its holder and buffer null, so the
    // two records never free the same memory.
    FreeImages();
    sourceTexture = other.sourceTexture;
    engineImage = other.engineImage;
    engineImage.pixels = nullptr; // the pixels belong to the other record
    requestedWidth = other.requestedWidth;
    requestedHeight = other.requestedHeight;
    requestedFormat = other.requestedFormat;
    requestedChannelOrder = other.requestedChannelOrder;
    requestSpare[0] = other.requestSpare[0];
    requestSpare[1] = other.requestSpare[1];
    return *this;
}

SubstanceTextureInput::~SubstanceTextureInput()
{
    FreeImages();
}

// Runs from both assignment and destruction; nulling the pointers makes a repeated call harmless.
void SubstanceTextureInput::FreeImages()
{
    if (imageHolder != nullptr)
        delete_internal(imageHolder, kMemSubstance);
    imageHolder = nullptr;
    SubstanceFree(ownedBuffer);
    ownedBuffer = nullptr;
    engineImage.pixels = nullptr;
}

// ---- SubstanceHandle ----

void SubstanceHandle::SetCacheSize(int size)
{
    // The working level is an index for MemoryBudgetForLevel. Size 1, for instance, gives level 2,
    // which is 536870912 bytes, while the initial size 4 falls to the default, level 0, or
    // 134217728 bytes.
    cacheSize = size;
    switch (size)
    {
    case 0:
        workingLevel = 1;
        break;
    case 1:
        workingLevel = 2;
        break;
    case 2:
    case 3:
        workingLevel = 3;
        break;
    default:
        workingLevel = 0;
        break;
    }
}

void SubstanceHandle::Release()
{
    // fetch_sub returns the count before the subtraction, so only the caller that saw 1 goes on to
    // destroy the handle; with two references the first caller sees 2 and leaves.
    if (references.fetch_sub(1) != 1)
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    // The system drops its records of this handle while the object and its engineHandle can still
    // be read.
    if (system != nullptr)
        system->ForgetHandle(this);
    // With a system present the engine handle is released through it; without one, as after its
    // destruction, the engine is called directly.
    if (engineHandle != nullptr)
    {
        if (system != nullptr)
            system->ReleaseEngineHandle(engineHandle);
        else
            substanceKitHandleRelease(engineHandle);
    }
    if (!dataNotOwned)
        SubstanceFree(linkedData);
    // The destructor is called by hand because the storage is returned with SubstanceFree, so a
    // handle must be constructed in memory from SubstanceAllocate. No member may be touched after
    // this.
    this->~SubstanceHandle();
    SubstanceFree(this);
}

// ---- SubstancePackageData ----

SubstancePackageData::SubstancePackageData() = default;

SubstancePackageData::~SubstancePackageData()
{
    for (auto& entry : m_LinkedData)
        SubstanceFree(entry.second);
}

// The count starts at 1, so the creator already holds a reference and must release it; a
// SubstanceHandle starts at 0 and needs a Retain first.
void SubstancePackageData::Release()
{
    if (m_References.fetch_sub(1) == 1)
        delete_internal(this, kMemSubstance);
}

bool SubstancePackageData::HasLinkedData(const std::string& prototypeName) const
{
    return m_LinkedData.count(prototypeName) != 0;
}

// The pointer stays owned by the package and is valid only while the package lives. Null means
// nothing was saved under that name.
const uint8_t* SubstancePackageData::GetLinkedData(const std::string& prototypeName) const
{
    auto found = m_LinkedData.find(prototypeName);
    return found != m_LinkedData.end() ? found->second : nullptr;
}

bool SubstancePackageData::SaveLinkedData(const std::string& prototypeName, const void* data, size_t size)
{
    // Refusing a second save keeps pointers already given out by GetLinkedData valid, since an
    // entry is never replaced.
    if (HasLinkedData(prototypeName))
    {
        WarningString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    uint8_t* copy = static_cast<uint8_t*>(SubstanceAllocate(size, 32));
    if (copy == nullptr)
    {
        WarningString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    // The package keeps its own copy, so the caller remains responsible for the data it passed in.
    std::memcpy(copy, data, size);
    m_LinkedData[prototypeName] = copy;
    return true;
}

// ---- ProceduralMaterialData ----

ProceduralMaterialData::ProceduralMaterialData(const ProceduralMaterialData& other)
{
    *this = other;
}

// The changedOutputs and cachedOutputs sets are not carried over: a newly constructed copy begins
// with both empty.
ProceduralMaterialData& ProceduralMaterialData::operator=(const ProceduralMaterialData& other)
{
    if (this == &other)
        return *this;
    SetHandle(other.handle);
    SetPackageData(other.packageData);
    material = other.material;
    prototypeName = other.prototypeName;
    flags = other.flags;
    inputs = other.inputs;
    textureInputs = other.textureInputs;
    outputs = other.outputs;
    hash = other.hash;
    loadingBehavior = other.loadingBehavior;
    return *this;
}

ProceduralMaterialData::~ProceduralMaterialData()
{
    SetHandle(nullptr);
    SetPackageData(nullptr);
}

void ProceduralMaterialData::SetHandle(SubstanceHandle* newHandle)
{
    // Retaining before releasing matters when the same handle is set again: a count of 1 goes to 2
    // and back to 1, whereas the reverse order would reach 0 and destroy the handle about to be
    // stored.
    if (newHandle != nullptr)
        newHandle->Retain();
    if (handle != nullptr)
        handle->Release();
    handle = newHandle;
}

void ProceduralMaterialData::SetPackageData(SubstancePackageData* data)
{
    // Same order as in SetHandle, for the same reason; null just drops the current reference.
    if (data != nullptr)
        data->Retain();
    if (packageData != nullptr)
        packageData->Release();
    packageData = data;
}
