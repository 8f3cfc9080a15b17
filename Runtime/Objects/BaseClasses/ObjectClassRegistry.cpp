// The class registry: class records, names, class hooks, the derived-from matrix and
// creation by class ID.
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/AsciiCase.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/BaseClasses/ObjectRegistryInternal.h"

#include <cstdio>
#include <cstring>

int Object::ms_MaxClassID = 0;
// Borrowed pointer into the registry's derivedFrom words. It is null until InitializeAllClasses
// sets it, and goes stale if that array is resized without setting it again.
uint32_t* Object::ms_IsDerivedFromBitMap = nullptr;

namespace
{
ObjectRegistryState s_Registry;
// Indexed by class ID. A plain pointer set to null at compile time, because static constructors in
// other files add hooks in an unspecified order, possibly before this file's own dynamic
// initialization.
std::vector<ClassHooks>* s_ClassHooks = nullptr;

// Lowers only name, so the query must be lowered already. "Mesh" against "mesh" ends with i == 4
// and matches; against "meshes" the loop also ends at 4, but the size is 6, so the final test
// rejects the prefix.
bool EqualsLowerCased(const char* name, const std::string& loweredQuery)
{
    size_t i = 0;
    for (; name[i] != '\0'; ++i)
        if (i >= loweredQuery.size() || ToLowerASCII(name[i]) != loweredQuery[i])
            return false;
    return i == loweredQuery.size();
}
} // namespace

ObjectRegistryState& GetObjectRegistryState()
{
    return s_Registry;
}

// The fill value reaches only words that are added; words kept from before hold their bits. A
// caller that wants a uniform array resizes to 0 first.
void BitArray::Resize(size_t bits, bool fill)
{
    const size_t newWordCount = (bits + 31) / 32;
    words.resize(newWordCount, fill ? 0xFFFFFFFFu : 0u);
    bitCount = bits;
    // Clears the unused high bits of the last word: 33 bits take 2 words, and the mask (1 << 1) -
    // 1 keeps only bit 0 of the second.
    if (bits % 32 != 0 && newWordCount > 0)
        words[newWordCount - 1] &= (1u << (bits % 32)) - 1u;
}

void RegisterInitializeClassCallback(ClassIDType classID, ClassHookFunction registerClass,
                                     ClassHookFunction initClass, ClassHookFunction postInitClass,
                                     ClassHookFunction cleanupClass)
{
    if (classID < 0)
        return;
    if (s_ClassHooks == nullptr)
        s_ClassHooks = new (kMemBaseObject, false, 16, __FILE__, __LINE__) std::vector<ClassHooks>();
    // Grows to cover the ID, leaving the slots between empty: ID 130 on a new table makes 131
    // slots. Growth can move the vector's elements, so the reference to the slot is taken
    // afterwards.
    if (s_ClassHooks->size() < static_cast<size_t>(classID) + 1)
        s_ClassHooks->resize(static_cast<size_t>(classID) + 1,
                             ClassHooks{nullptr, nullptr, nullptr, nullptr});
    ClassHooks& hooks = (*s_ClassHooks)[classID];
    // One non-null hook marks the slot as taken. Registering four null hooks leaves it free for a
    // later call.
    if (hooks.registerClass != nullptr || hooks.initClass != nullptr || hooks.postInitClass != nullptr ||
        hooks.cleanupClass != nullptr)
    {
        char buffer[512];
        snprintf(buffer, sizeof(buffer), "ClassID: %d is already registered. ClassID's have to be unique",
                 classID);
        FatalErrorString(buffer);
    }
    hooks = ClassHooks{registerClass, initClass, postInitClass, cleanupClass};
}

void Object::RegisterClass()
{
    RegisterClass(0, -1, "Object", static_cast<int32_t>(sizeof(Object)), nullptr, true, false);
}

// The record keeps the name pointer rather than a copy of the text, so the string must live as
// long as the registry; a literal does.
void Object::RegisterClass(ClassIDType classID, ClassIDType baseClassID, const char* name, int32_t size,
                           FactoryFunction factory, bool isAbstract, bool isSealed)
{
    ObjectRegistryState& registry = s_Registry;
    if (auto existing = registry.records.find(classID); existing != registry.records.end())
    {
        // A record made without a factory (a table of the classes known before they register
        // themselves) takes the factory and the object size of the class's own registration;
        // nothing else of it changes, so the first registration still names the class.
        if (existing->second.factory == nullptr && factory != nullptr && !existing->second.isAbstract)
        {
            existing->second.factory = factory;
            existing->second.size = size;
        }
        return;
    }
    RTTI record;
    // The link to the base is made only here, so a base has to be registered before its
    // subclasses. An ID without a record, such as the -1 passed for Object, gives a null base,
    // which ends the chain.
    auto base = registry.records.find(baseClassID);
    record.base = base != registry.records.end() ? &base->second : nullptr;
    record.factory = factory;
    record.classID = classID;
    record.className = name;
    record.size = size;
    record.isAbstract = isAbstract;
    record.isSealed = isSealed;
    record.isDeprecated = false;
    registry.records.emplace(classID, record);
    registry.names[name] = classID;
}

// Works only after the class is registered: without a record nothing happens, and a new record
// starts with the flag false.
void Object::MarkDeprecated(ClassIDType classID)
{
    if (RTTI* record = ClassIDToRTTI(classID))
        record->isDeprecated = true;
}

void Object::InitializeAllClasses()
{
    // The table may grow while the hooks run: read its length on every step. Without hooks
    // (none registered, or all cleaned up) the classes registered directly still get their tree.
    for (size_t i = 0; s_ClassHooks != nullptr && i < s_ClassHooks->size(); ++i)
    {
        ClassHookFunction hook = (*s_ClassHooks)[i].registerClass;
        if (hook != nullptr)
            hook();
    }

    ObjectRegistryState& registry = s_Registry;
    const int count = kMatrixClassIDCount;
    ms_MaxClassID = count;
    // Shrinking to 0 first drops the old words, so a repeated call starts from cleared bits in
    // both arrays.
    registry.derivedFrom.Resize(0, false);
    registry.derivedFrom.Resize(static_cast<size_t>(count) * count, false);
    registry.registeredClasses.Resize(0, false);
    registry.registeredClasses.Resize(count, false);
    // Taken after the resize, which may have moved the words.
    ms_IsDerivedFromBitMap = registry.derivedFrom.words.data();

    // A class derives from itself and from each class up its chain of bases that holds the record
    // registered under its ID: one walk up the chain per class, not a look-up of every pair of
    // IDs (321 squared map look-ups at every start-up).
    for (auto& [a, recordA] : registry.records)
    {
        if (a < 0 || a >= count)
            continue;
        registry.registeredClasses.Set(a, true);
        // Row a, column b: with a count of 321, class 130 deriving from Object (0) sets bit 130 *
        // 321 + 0 = 41730, and its own bit at 41860. A base outside the matrix range gets no bit,
        // but the walk goes on to the bases above it.
        for (RTTI* r = &recordA; r != nullptr; r = r->base)
        {
            const ClassIDType b = r->classID;
            if (b < 0 || b >= count)
                continue;
            auto registered = registry.records.find(b);
            if (registered != registry.records.end() && &registered->second == r)
                registry.derivedFrom.Set(static_cast<size_t>(a) * count + b, true);
        }
    }
}

namespace
{
// Calls one kind of hook, chosen by the member pointer, in ascending order of class ID. That order
// says nothing about bases coming before subclasses, so a hook must not rely on it.
template <ClassHookFunction ClassHooks::*Slot> void CallHooks()
{
    if (s_ClassHooks == nullptr)
        return;
    for (size_t i = 0; i < s_ClassHooks->size(); ++i)
    {
        ClassHookFunction hook = (*s_ClassHooks)[i].*Slot;
        if (hook != nullptr)
            hook();
    }
}
} // namespace

void Object::CallInitializeClass()
{
    CallHooks<&ClassHooks::initClass>();
}

void Object::CallPostInitializeClass()
{
    CallHooks<&ClassHooks::postInitClass>();
}

// Returns an independent copy, which stays valid when RestoreClassHooks or CleanupAllClasses
// deletes the table.
std::vector<ClassHooks> CopyClassHooks()
{
    return s_ClassHooks != nullptr ? *s_ClassHooks : std::vector<ClassHooks>();
}

// Replaces the whole table. The argument must not be the live table itself, since that is deleted
// before the copy is made. An empty list leaves the pointer null, the same state as after
// CleanupAllClasses.
void RestoreClassHooks(const std::vector<ClassHooks>& hooks)
{
    delete_internal(s_ClassHooks, kMemBaseObject);
    s_ClassHooks = nullptr;
    if (!hooks.empty())
        s_ClassHooks = new (kMemBaseObject, false, 16, __FILE__, __LINE__) std::vector<ClassHooks>(hooks);
}

// Drops the hooks but keeps the class records and names, so look-ups by ID or name still answer
// afterwards.
void Object::CleanupAllClasses()
{
    CallHooks<&ClassHooks::cleanupClass>();
    delete_internal(s_ClassHooks, kMemBaseObject);
    s_ClassHooks = nullptr;
}

Object::RTTI* Object::ClassIDToRTTI(ClassIDType classID)
{
    // Records are only ever added, and map nodes do not move: this thread's last hit answers
    // a run of look-ups of one class (objects of a file are produced one after another).
    thread_local ClassIDType t_LastClassID = 0;
    thread_local RTTI* t_LastRecord = nullptr;
    // The null test matters because t_LastClassID starts at 0, which is Object's own ID. Misses
    // are not remembered, so a class registered after a failed look-up is found next time.
    if (t_LastRecord != nullptr && t_LastClassID == classID)
        return t_LastRecord;
    auto found = s_Registry.records.find(classID);
    if (found == s_Registry.records.end())
        return nullptr;
    t_LastClassID = classID;
    t_LastRecord = &found->second;
    return t_LastRecord;
}

const char* Object::ClassIDToString(ClassIDType classID)
{
    RTTI* record = ClassIDToRTTI(classID);
    return record != nullptr ? record->className : "";
}

ClassIDType Object::StringToClassID(const char* name)
{
    if (name == nullptr)
        return kUndefinedClassID;
    auto found = s_Registry.names.find(name);
    return found != s_Registry.names.end() ? found->second : kUndefinedClassID;
}

ClassIDType Object::StringToClassIDCaseInsensitive(const char* name)
{
    if (name == nullptr)
        return kUndefinedClassID;
    const std::string query = ToLowerASCIICopy(name);
    // A linear scan, unlike the keyed look-up in StringToClassID. If several names differ only in
    // case, the first in the container's order wins.
    for (const auto& entry : s_Registry.names)
        if (EqualsLowerCased(entry.first, query))
            return entry.second;
    return kUndefinedClassID;
}

// 0 is returned for an unregistered class, for Object itself and for a direct subclass of Object,
// so the result alone does not tell these apart.
ClassIDType Object::GetSuperClassID(ClassIDType classID)
{
    RTTI* record = ClassIDToRTTI(classID);
    return record != nullptr && record->base != nullptr ? record->base->classID : 0;
}

bool Object::IsClassIDSealed(ClassIDType classID)
{
    RTTI* record = ClassIDToRTTI(classID);
    return record != nullptr && record->isSealed;
}

bool Object::IsClassIDDeprecated(ClassIDType classID)
{
    RTTI* record = ClassIDToRTTI(classID);
    return record != nullptr && record->isDeprecated;
}

// Appends to out without clearing it, so results of several calls can be gathered in one vector.
void Object::FindAllDerivedClasses(ClassIDType baseClassID, std::vector<ClassIDType>& out,
                                   bool onlyNonAbstract)
{
    for (const auto& entry : s_Registry.records)
    {
        if (!IsDerivedFromClassID(entry.first, baseClassID))
            continue;
        if (onlyNonAbstract && entry.second.isAbstract)
            continue;
        out.push_back(entry.first);
    }
}

Object* Object::Produce(ClassIDType classID, int32_t instanceID, MemLabelId label, ObjectCreationMode mode)
{
    RTTI* record = ClassIDToRTTI(classID);
    // Covers unknown IDs and classes registered without a factory, such as Object.
    if (record == nullptr || record->factory == nullptr)
        return nullptr;
    Object* object = record->factory(label, mode);
    if (object == nullptr)
        return nullptr;
    if (instanceID != 0)
    {
        object->SetInstanceID(instanceID);
        CalculateCachedClassID(object);
        // Only the two default modes enter the object in the table here; with another mode and a
        // given ID, it is returned unregistered. kCreateObjectDefaultNoLock takes no lock, so the
        // caller must already hold the creation mutex.
        if (mode == kCreateObjectDefault)
        {
            Mutex::AutoLock lock(GetObjectCreationMutex());
            InsertObjectInMap(object);
        }
        else if (mode == kCreateObjectDefaultNoLock)
            InsertObjectInMap(object);
        return object;
    }
    // With ID 0 a new negative ID is assigned and the object is entered in the table, whatever the
    // mode. The counter starts at -10 and drops by 2 before use, so the first ID is -12 if
    // DoneLoadingManagers has not yet lowered it.
    if (mode == kCreateObjectDefaultNoLock)
        AllocateAndAssignInstanceIDNoLock(object);
    else
        AllocateAndAssignInstanceID(object);
    return object;
}
