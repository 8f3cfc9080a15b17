#pragma once
// The script side of remote calls: finding an RPC method on the scripts of a game object,
// checking a call's arguments against the method's parameters and packing them (sending side),
// and unpacking a received payload into managed arguments and invoking the method (receiving
// side). Values go through the state packer without delta; texts through the kit's string
// compressor.

#include "Runtime/Network/NetworkViewID.h"

#include <cstdint>

struct MonoArray;
struct MonoClass;
struct MonoType;
class MonoBehaviour;
class NetworkView;
struct ScriptingMethodMono;
namespace PeerKit
{
class BitStream;
struct SystemAddress;
struct RPCParameters;
} // namespace PeerKit
namespace Zelva
{
class GameObject;
}

// Kinds of RPC parameters; an array kind is its element kind with kRPCArray added.
enum RPCParameterKind
{
    kRPCUnsupported = 0,
    kRPCBool,
    kRPCByte, // only as an array element
    kRPCInt,
    kRPCFloat,
    kRPCString,
    kRPCNetworkPlayer,
    kRPCNetworkViewID,
    kRPCVector3,
    kRPCQuaternion,
    kRPCMessageInfo, // only as the last parameter, filled by the receiver
    kRPCArray = 0x100
};

// A stream over the bits of a received remote call, read from the start.
PeerKit::BitStream RPCParametersStream(const PeerKit::RPCParameters& parameters);

// The kind of a managed parameter type (kRPCUnsupported for any other).
int GetRPCParameterKind(MonoType* type);
// Bytes of one element of an array kind in its packed form (0 for texts and unsupported ones).
int GetRPCElementSize(int elementKind);

// 1 found (method set), 0 not on this script, -1 failure (logged).
int FindRPCMethod(NetworkView& view, MonoBehaviour& script, const char* name, ScriptingMethodMono& method);
bool PackRPCParameters(Zelva::GameObject& gameObject, const char* name, PeerKit::BitStream& payload,
                       MonoArray* arguments, NetworkView& view);
bool CheckAndPackRPCArguments(MonoBehaviour& script, const ScriptingMethodMono& method,
                              PeerKit::BitStream& payload, MonoArray* arguments, NetworkView& view,
                              bool write);
void InvokeRPCOnScripts(Zelva::GameObject& gameObject, const char* name, PeerKit::BitStream& payload,
                        const PeerKit::SystemAddress& sender, uint64_t timestamp, const NetworkViewID& viewID,
                        NetworkView& view);
bool InvokeRPC(MonoBehaviour& script, const ScriptingMethodMono& method, PeerKit::BitStream& payload,
               const PeerKit::SystemAddress& sender, uint64_t timestamp, const NetworkViewID& viewID,
               NetworkView& view);
