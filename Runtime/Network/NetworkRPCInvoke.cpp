/*
 * Turns a script's remote call into a bit stream and an arriving stream back into a managed method
 * call. For sending, PackRPCParameters walks the object's scripts, finds the method, checks the
 * arguments against its declaration and writes them once. For arrival, InvokeRPCOnScripts walks
 * the scripts in the same way and InvokeRPC rebuilds the arguments from the method's signature.
 * The stream carries no type tags, so both directions depend on the same parameter kinds, element
 * sizes and declaration order. Problems are reported against the network view and end in a false
 * result or an early return.
 */
#include "Runtime/Network/NetworkRPCInvoke.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkStatePacker.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Objects/GameManagers/GameManager.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Managed element type codes of the runtime's type signatures.
enum
{
    kTypeBoolean = 0x02,
    kTypeU1 = 0x05,
    kTypeI4 = 0x08,
    kTypeR4 = 0x0c,
    kTypeString = 0x0e,
    kTypeValueType = 0x11,
    // This code covers one-dimensional, zero-based arrays. Multidimensional arrays have a
    // different code in the runtime's metadata and so end up as unsupported.
    kTypeSZArray = 0x1d
};

const CommonScriptingClasses* RPCCommonClasses()
{
    // Without a manager there are no class handles to compare with: ValueTypeKind then supports no
    // value type, and FindRPCMethod cannot confirm the attribute. Plain numbers, booleans and
    // texts are still recognised by their type code alone.
    MonoManager* manager = GetMonoManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

void RPCError(NetworkView& view, const char* message)
{
    ErrorStringObject(message, view.GetInstanceID());
}

// The kind of a value type by its class.
int ValueTypeKind(MonoClass* klass)
{
    const CommonScriptingClasses* common = RPCCommonClasses();
    if (common == nullptr || klass == nullptr)
        return kRPCUnsupported;
    // Classes are compared by handle, not by name, so a script's own struct called Vector3 is not
    // taken for the engine's. An enum also carries the value type code and comes out as
    // unsupported.
    if (klass == common->networkPlayer)
        return kRPCNetworkPlayer;
    if (klass == common->networkViewID)
        return kRPCNetworkViewID;
    if (klass == common->vector3)
        return kRPCVector3;
    if (klass == common->quaternion)
        return kRPCQuaternion;
    if (klass == common->networkMessageInfo)
        return kRPCMessageInfo;
    return kRPCUnsupported;
}

int ElementKind(int code, MonoClass* klass)
{
    switch (code)
    {
    case kTypeBoolean:
        return kRPCBool;
    case kTypeU1:
        return kRPCByte;
    case kTypeI4:
        return kRPCInt;
    case kTypeR4:
        return kRPCFloat;
    case kTypeString:
        return kRPCString;
    case kTypeValueType:
    {
        const int kind = ValueTypeKind(klass);
        // Message info is made by the receiver and never travels, so it cannot be an array
        // element. GetRPCParameterKind accepts it as a whole parameter before it asks this
        // function.
        return kind == kRPCMessageInfo ? kRPCUnsupported : kind;
    }
    default:
        return kRPCUnsupported;
    }
}

std::string TypeName(MonoType* type)
{
    return type != nullptr ? scripting_type_get_name(type) : std::string("<null>");
}

// Managed objects' own type (a boxed value's class type).
MonoType* ObjectType(MonoObject* object)
{
    return scripting_class_get_type(scripting_object_get_class(object));
}

MonoClass* ArrayElementClass(MonoClass* arrayClass)
{
    return arrayClass != nullptr ? gMonoFunctions.mono_class_get_element_class(arrayClass) : nullptr;
}

// One value of a value kind in its managed layout (bool 1 byte, int/float/player 4, view ID
// and Vector3 12, Quaternion 16), written from or read into that memory as the packer says.
void SerializeRPCValue(StatePacker& packer, int kind, void* data)
{
    static_assert(sizeof(NetworkViewID) == 12, "a view ID is three 32-bit words, as the managed struct");
    switch (kind)
    {
    case kRPCBool:
    {
        // Any non-zero byte counts as true and is stored back as 1, so a byte of 7 becomes 1.
        bool value = *static_cast<uint8_t*>(data) != 0;
        packer.Serialize(value);
        *static_cast<uint8_t*>(data) = value ? 1 : 0;
        break;
    }
    case kRPCInt:
    case kRPCNetworkPlayer:
    {
        int32_t value;
        // Copying through a local frees the managed memory from the alignment of the C++ type. The
        // same lines serve both directions: a writing packer takes the local's value, a reading
        // one fills it, and it is copied back either way.
        std::memcpy(&value, data, 4);
        packer.Serialize(value);
        std::memcpy(data, &value, 4);
        break;
    }
    case kRPCFloat:
    {
        float value;
        std::memcpy(&value, data, 4);
        packer.Serialize(value, 0.0f);
        std::memcpy(data, &value, 4);
        break;
    }
    case kRPCNetworkViewID:
    {
        NetworkViewID value;
        std::memcpy(&value, data, 12);
        packer.Serialize(value);
        std::memcpy(data, &value, 12);
        break;
    }
    case kRPCVector3:
    {
        Vector3f value;
        std::memcpy(&value, data, 12);
        packer.Serialize(value, 0.0f);
        std::memcpy(data, &value, 12);
        break;
    }
    case kRPCQuaternion:
    {
        Quaternionf value;
        std::memcpy(&value, data, 16);
        packer.Serialize(value, 0.0f);
        std::memcpy(data, &value, 16);
        break;
    }
    default:
        break;
    }
}

// Writes one argument of a supported kind.
void PackArgument(StatePacker& packer, int kind, MonoObject* argument, NetworkView& view)
{
    if ((kind & kRPCArray) != 0)
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(argument);
        const uint32_t length = scripting_array_length_safe(array);
        // The element count goes first, because ReadArgument needs it to create the array before
        // it reads any element.
        int32_t count = static_cast<int32_t>(length);
        packer.Serialize(count);
        const int elementKind = kind & ~kRPCArray;
        if (elementKind == kRPCString)
        {
            // Texts travel one by one: an element's characters, never its managed reference.
            for (uint32_t i = 0; i < length; ++i)
            {
                MonoObject* element = scripting_array_get_object(array, i);
                // A null element is sent as an empty text, so the receiver cannot tell the two
                // apart.
                std::string text = element != nullptr
                                       ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(element))
                                       : std::string();
                packer.Serialize(text);
            }
            return;
        }
        // Other elements go as one block in their managed layout: three Vector3 make 3 * 12 = 36
        // bytes. An empty array sends just its count, and no address of a first element is asked
        // for.
        const int size = GetRPCElementSize(elementKind);
        if (length != 0)
            packer.Serialize(static_cast<char*>(scripting_array_element_ptr(array, 0, size)),
                             static_cast<int>(length) * size);
        return;
    }
    if (kind == kRPCString)
    {
        std::string text = scripting_cpp_string_for(reinterpret_cast<MonoString*>(argument));
        if (text.size() >= StatePacker::kMaxStringLength)
            RPCError(view, "Strings sent via RPC calls may not be larger than 4096 UTF8 characters");
        packer.Serialize(text);
        return;
    }
    // Unboxing gives the address of the value inside the boxed object, so SerializeRPCValue works
    // directly on the argument's own memory.
    SerializeRPCValue(packer, kind, gMonoFunctions.mono_object_unbox(argument));
}

// The player ID of a call's sender; this peer's own address stands for its own player.
int RPCSenderPlayerID(NetworkManager* manager, const PeerKit::SystemAddress& sender)
{
    if (manager == nullptr)
        return -1;
    // The own address is tested before the player table is searched, so a call this peer made
    // itself gets its own player ID.
    if (manager->GetPeer() != nullptr &&
        sender == manager->GetPeer()->GetInternalID(PeerKit::kUnassignedSystemAddress))
        return manager->GetPlayerID();
    return manager->GetPlayerIndex(sender);
}

// Storage of one invocation's arguments: 16-byte slots that stay in place while the call runs.
struct RPCArgumentSlot
{
    // The 24 bytes hold the widest value kind, a 16-byte quaternion, and also a
    // NetworkMessageInfo, which InvokeRPC asserts at compile time. A larger value kind needs a
    // larger slot.
    alignas(8) uint8_t bytes[24];
};
} // namespace

PeerKit::BitStream RPCParametersStream(const PeerKit::RPCParameters& parameters)
{
    if (parameters.input == nullptr)
        return PeerKit::BitStream();
    PeerKit::BitStream stream(parameters.input, (static_cast<size_t>(parameters.numberOfBitsOfData) + 7) / 8,
                              true);
    // Bytes are copied whole but the end is set to the exact bit: 13 bits need (13 + 7) / 8 = 2
    // bytes, and without this line the 3 padding bits would count as data.
    stream.SetWriteOffset(parameters.numberOfBitsOfData);
    return stream;
}

// Both sides derive the stream's layout from this result, so a new kind must be handled in packing
// and reading alike. An array gives its element's kind with the kRPCArray bit added: int[] becomes
// kRPCInt | kRPCArray.
int GetRPCParameterKind(MonoType* type)
{
    if (type == nullptr)
        return kRPCUnsupported;
    const int code = scripting_type_get_type(type);
    MonoClass* klass = scripting_class_from_type(type);
    if (code == kTypeSZArray)
    {
        MonoClass* element = ArrayElementClass(klass);
        if (element == nullptr)
            return kRPCUnsupported;
        const int elementKind =
            ElementKind(scripting_type_get_type(scripting_class_get_type(element)), element);
        return elementKind == kRPCUnsupported ? kRPCUnsupported : (elementKind | kRPCArray);
    }
    if (code == kTypeValueType && ValueTypeKind(klass) == kRPCMessageInfo)
        return kRPCMessageInfo;
    const int kind = ElementKind(code, klass);
    // A single byte is refused; byte arrays are allowed.
    return kind == kRPCByte ? kRPCUnsupported : kind;
}

// Sizes are those of the managed layout. They must agree with the bytes SerializeRPCValue copies
// and with the block copies of arrays. Texts have no fixed size and give 0, as unsupported kinds
// do, so callers handle texts before they rely on the size.
int GetRPCElementSize(int elementKind)
{
    switch (elementKind)
    {
    case kRPCBool:
    case kRPCByte:
        return 1;
    case kRPCInt:
    case kRPCFloat:
    case kRPCNetworkPlayer:
        return 4;
    case kRPCNetworkViewID:
    case kRPCVector3:
        return 12;
    case kRPCQuaternion:
        return 16;
    default:
        return 0;
    }
}

// Gives 1 for a method that may be called, 0 when this script simply lacks it, and -1 after an
// error has been reported. Callers go on to the next script on 0 and stop on -1.
int FindRPCMethod(NetworkView& view, MonoBehaviour& script, const char* name, ScriptingMethodMono& method)
{
    MonoClass* klass = script.GetClass();
    method = klass != nullptr ? scripting_class_find_method(klass, name, kScriptingMethodAny)
                              : ScriptingMethodMono();
    char message[1024];
    if (!method.IsEmpty())
    {
        const CommonScriptingClasses* common = RPCCommonClasses();
        if (common != nullptr && common->rpc != nullptr &&
            scripting_method_has_attribute(method.method, common->rpc))
            return 1;
        std::snprintf(
            message, sizeof(message),
            "RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to "
            "add the RPC attribute in front of the function declaration",
            name, script.GetScriptClassName().c_str());
        RPCError(view, message);
        return -1;
    }
    // A missing method is normal for a script with a managed instance. Without one, the script
    // itself failed to load, so the search ends with an error instead of passing over it.
    if (script.HasManagedInstance())
        return 0;
    std::snprintf(message, sizeof(message),
                  "RPC call failed because the script couldn't be loaded. The function was '%s'.", name);
    RPCError(view, message);
    return -1;
}

// With write set, the function first calls itself with write off, so a bad third argument is found
// before the first two reach the payload. The inner call goes no deeper, and because its failure
// returns at once, each error is reported once.
bool CheckAndPackRPCArguments(MonoBehaviour& script, const ScriptingMethodMono& method,
                              PeerKit::BitStream& payload, MonoArray* arguments, NetworkView& view,
                              bool write)
{
    const size_t n = scripting_array_length_safe(arguments);
    const int p = scripting_method_get_param_count(method.method);
    const char* methodName = scripting_method_get_name(method.method);
    char message[1024];
    // One parameter more than the arguments is let through for a trailing message info. A method
    // (int, string, NetworkMessageInfo) called with two arguments has p = 3 and n = 2 and passes
    // here; the loop checks what the extra parameter is.
    if (static_cast<size_t>(p) != n && static_cast<size_t>(p) != n + 1)
    {
        std::snprintf(
            message, sizeof(message),
            "Sending RPC '%s' failed because the number of supplied parameters doesn't match the rpc "
            "declaration. Expected %d but got %zd parameters.",
            methodName, p, n);
        RPCError(view, message);
        return false;
    }
    // Every argument is checked before the first one is written.
    if (write && !CheckAndPackRPCArguments(script, method, payload, arguments, view, false))
        return false;
    StatePacker packer(&payload, false);
    for (int i = 0; i < p; ++i)
    {
        MonoType* parameterType = scripting_method_get_nth_param_type(method.method, i);
        const int kind = GetRPCParameterKind(parameterType);
        // Reached only when p is n + 1, at the last parameter. Nothing is written for it, because
        // the receiver fills in the message info from the call itself.
        if (static_cast<size_t>(i) == n)
        {
            if (kind == kRPCMessageInfo)
                return true;
            std::snprintf(
                message, sizeof(message),
                "Sending RPC '%s' failed because the number of supplied parameters doesn't match the RPC "
                "declaration. Expected %d but got %zd parameters.",
                methodName, p, n);
            RPCError(view, message);
            return false;
        }
        MonoObject* argument = scripting_array_get_object(arguments, static_cast<uint32_t>(i));
        if (argument == nullptr)
        {
            std::snprintf(message, sizeof(message), "Sending RPC failed because '%s' parameter %d was null",
                          methodName, i);
            RPCError(view, message);
            return false;
        }
        MonoType* argumentType = ObjectType(argument);
        const int parameterCode = scripting_type_get_type(parameterType);
        const int argumentCode = scripting_type_get_type(argumentType);
        MonoClass* parameterClass = scripting_class_from_type(parameterType);
        MonoClass* argumentClass = scripting_object_get_class(argument);
        // The type code is enough for numbers and texts, but all value types share one code and so
        // do all these arrays. Comparing classes keeps a float[] from passing as an int[], or a
        // Quaternion as a Vector3.
        const bool classMismatch = (parameterCode == kTypeValueType || parameterCode == kTypeSZArray) &&
                                   parameterClass != argumentClass;
        if (parameterCode != argumentCode || classMismatch)
        {
            std::snprintf(
                message, sizeof(message),
                "Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. Expected "
                "'%s' but got '%s'",
                methodName, i, TypeName(parameterType).c_str(), TypeName(argumentType).c_str());
            RPCError(view, message);
            return false;
        }
        // Message info is refused here because an argument was supplied for it; it is allowed only
        // as the extra parameter handled above.
        if (kind == kRPCUnsupported || kind == kRPCMessageInfo)
        {
            std::snprintf(message, sizeof(message),
                          "Sending RPC failed because '%s' parameter %d (%s) is not supported.", methodName,
                          i, TypeName(parameterType).c_str());
            RPCError(view, message);
            return false;
        }
        if (write)
            PackArgument(packer, kind, argument, view);
    }
    return true;
}

// Every script that has the method must accept the arguments, though they are written once. A
// later script can still fail after the first has written, so the payload may be used only when
// the result is true.
bool PackRPCParameters(Zelva::GameObject& gameObject, const char* name, PeerKit::BitStream& payload,
                       MonoArray* arguments, NetworkView& view)
{
    bool written = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Zelva::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(MonoBehaviour::GetClassIDStatic()))
            continue;
        MonoBehaviour& script = static_cast<MonoBehaviour&>(*component);
        ScriptingMethodMono method;
        const int found = FindRPCMethod(view, script, name, method);
        if (found < 0)
            return false;
        if (found == 0)
            continue;
        // Written for the first script with the method, only checked for the later ones.
        if (!CheckAndPackRPCArguments(script, method, payload, arguments, view, !written))
            return false;
        written = true;
    }
    if (written)
        return true;
    char message[1024];
    std::snprintf(
        message, sizeof(message),
        "RPC call failed because the function '%s' does not exist in the any script attached to'%s'", name,
        gameObject.GetName());
    RPCError(view, message);
    return false;
}

// Scripts are tried in component order until one call succeeds, and the rest are then not called.
// If InvokeRPC fails, the next script with the method is tried; a negative result from
// FindRPCMethod ends the search.
void InvokeRPCOnScripts(Zelva::GameObject& gameObject, const char* name, PeerKit::BitStream& payload,
                        const PeerKit::SystemAddress& sender, uint64_t timestamp, const NetworkViewID& viewID,
                        NetworkView& view)
{
    const size_t start = payload.GetReadOffset();
    bool found = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Zelva::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(MonoBehaviour::GetClassIDStatic()))
            continue;
        MonoBehaviour& script = static_cast<MonoBehaviour&>(*component);
        ScriptingMethodMono method;
        const int result = FindRPCMethod(view, script, name, method);
        if (result < 0)
            return;
        if (result == 0)
            continue;
        found = true;
        // An earlier attempt may have consumed part of the payload, so every script reads from the
        // offset the stream had on entry.
        payload.SetReadOffset(start);
        if (InvokeRPC(script, method, payload, sender, timestamp, viewID, view))
            return;
    }
    if (found)
        return;
    char message[1024];
    std::snprintf(message, sizeof(message),
                  "RPC call failed because the function '%s' does not exist in any script attached to'%s'",
                  name, gameObject.GetName());
    RPCError(view, message);
}

namespace
{
// Reads one parameter into its slot (value types) or makes its managed object (texts,
// arrays); false when the payload ends early or holds an impossible length.
bool ReadArgument(StatePacker& packer, PeerKit::BitStream& payload, int kind, MonoType* type,
                  RPCArgumentSlot& slot, void*& argument)
{
    argument = slot.bytes;
    if ((kind & kRPCArray) != 0)
    {
        // The count comes from the sender and is checked before it sizes an allocation. With 100
        // bytes unread, a count of 101 asks for at least 808 bits against 800 and is refused. The
        // product is formed in 64 bits so that a large count cannot wrap.
        int32_t count = 0;
        packer.Serialize(count);
        const int elementKind = kind & ~kRPCArray;
        if (!packer.NoErrors() || count < 0)
            return false;
        // Every element needs at least one byte (a text at least its 16-bit length).
        if (static_cast<uint64_t>(count) * 8 > payload.GetNumberOfUnreadBits())
            return false;
        MonoClass* element = ArrayElementClass(scripting_class_from_type(type));
        const int size = GetRPCElementSize(elementKind);
        // A text array stores references, so its element size is that of a pointer and not the 0
        // that GetRPCElementSize gives for texts.
        MonoArray* array =
            scripting_array_new(element, elementKind == kRPCString ? static_cast<int>(sizeof(void*)) : size,
                                static_cast<uint32_t>(count));
        if (array == nullptr)
            return false;
        if (elementKind == kRPCString)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                std::string text;
                packer.Serialize(text);
                scripting_array_set_object(array, static_cast<uint32_t>(i),
                                           reinterpret_cast<MonoObject*>(scripting_string_new(text)));
            }
        }
        else if (count != 0)
            packer.Serialize(static_cast<char*>(scripting_array_element_ptr(array, 0, size)), count * size);
        argument = array;
        return packer.NoErrors();
    }
    if (kind == kRPCString)
    {
        std::string text;
        argument = PeerKit::StringCompressor::DecodeString(text, StatePacker::kMaxStringLength, payload)
                       ? static_cast<void*>(scripting_string_new(text))
                       : nullptr;
        return true;
    }
    if (GetRPCElementSize(kind) == 0)
        return false;
    // A short read is not reported here: InvokeRPC asks the packer for errors once its loop has
    // ended.
    SerializeRPCValue(packer, kind, slot.bytes);
    return true;
}
// Pinned handles on managed arguments, released when the invocation ends.
class PinnedArguments
{
public:
    PinnedArguments() = default;
    // A copy would free the same handles a second time in its destructor.
    PinnedArguments(const PinnedArguments&) = delete;
    PinnedArguments& operator=(const PinnedArguments&) = delete;
    ~PinnedArguments()
    {
        for (uint32_t handle : m_Handles)
            gMonoFunctions.mono_gchandle_free(handle);
    }
    // The 1 asks for a pinned handle, which keeps the object alive and at its address until the
    // handle is freed.
    void Hold(MonoObject* object) { m_Handles.push_back(gMonoFunctions.mono_gchandle_new(object, 1)); }

private:
    std::vector<uint32_t> m_Handles;
};
} // namespace

// Rebuilds the arguments in declaration order and runs the method only if all of them could be
// read. False covers unusable parameters, a thread unknown to the runtime and an exception from
// the script.
bool InvokeRPC(MonoBehaviour& script, const ScriptingMethodMono& method, PeerKit::BitStream& payload,
               const PeerKit::SystemAddress& sender, uint64_t timestamp, const NetworkViewID& viewID,
               NetworkView& view)
{
    const int p = scripting_method_get_param_count(method.method);
    // Sized once before the loop and never grown, because the argument list keeps addresses into
    // these slots. The runtime expects a pointer to the raw data for a value type and the object
    // itself for texts and arrays.
    std::vector<RPCArgumentSlot> slots(static_cast<size_t>(p > 0 ? p : 0));
    std::vector<void*> arguments(slots.size(), nullptr);
    StatePacker packer(&payload, true);
    PinnedArguments pins;
    bool usable = true;
    NetworkManager* manager = GetNetworkManager();
    for (int i = 0; i < p && usable; ++i)
    {
        MonoType* type = scripting_method_get_nth_param_type(method.method, i);
        const int kind = GetRPCParameterKind(type);
        if (kind == kRPCMessageInfo)
        {
            NetworkMessageInfo info;
            // Milliseconds become seconds: 2500 gives 2.5. This parameter takes nothing from the
            // payload, so the read position stays where it was.
            info.timestamp = static_cast<double>(timestamp) / 1000.0;
            info.sender = RPCSenderPlayerID(manager, sender);
            info.viewID = viewID;
            static_assert(sizeof(NetworkMessageInfo) <= sizeof(RPCArgumentSlot), "message info fits a slot");
            std::memcpy(slots[static_cast<size_t>(i)].bytes, &info, sizeof(info));
            arguments[static_cast<size_t>(i)] = slots[static_cast<size_t>(i)].bytes;
            continue;
        }
        usable = kind != kRPCUnsupported &&
                 ReadArgument(packer, payload, kind, type, slots[static_cast<size_t>(i)],
                              arguments[static_cast<size_t>(i)]);
        // Texts and arrays live in managed memory that the collector may move or free while
        // later arguments are made: they stay pinned until the call is over.
        if ((kind == kRPCString || (kind & kRPCArray) != 0) && arguments[static_cast<size_t>(i)] != nullptr)
            pins.Hold(static_cast<MonoObject*>(arguments[static_cast<size_t>(i)]));
    }
    if (!packer.NoErrors() || !usable)
    {
        char message[1024];
        std::snprintf(message, sizeof(message),
                      "Failed to invoke arriving RPC method because the parameters didn't match the function "
                      "declaration. '%s' of '%s'.",
                      scripting_method_get_name(method.method), script.GetScriptClassName().c_str());
        RPCError(view, message);
        return false;
    }
    if (scripting_thread_current() == nullptr)
    {
        LogString("Thread is not attached to scripting runtime");
        return false;
    }
    // The runtime hands a script's exception back through this pointer instead of letting it pass
    // through native code. It is logged and counts as a failed call.
    MonoObject* exception = nullptr;
    MonoObject* result =
        scripting_method_invoke(method.method, script.GetInstance(), arguments.data(), &exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, script.GetInstanceID(), "");
        return false;
    }
    // A void method returns null. Any other result is offered to the script, so that a method
    // written as a coroutine is started and not merely created.
    if (result != nullptr)
        script.StartCoroutineIfEnumerator(method, result);
    return true;
}
