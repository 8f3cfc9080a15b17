// NAT punch-through through a facilitator, and the NAT-type detection request.
//
// The client asks the facilitator for a path to a GUID; the facilitator tells both peers the
// other's public address, and each sends punch datagrams outside any connection to that
// address until one arrives or is answered. Either event opens the path on that side.
#include "Platform/PeerKit/PeerKit.h"

#include <algorithm>
#include <vector>

namespace PeerKit
{
namespace
{
// Keeps a list of attempts by target GUID, which OpenNAT, Update, OnReceive and OnClosedConnection
// share. An attempt first waits for the facilitator, starts punching when the connect message
// arrives, and is erased on success, refusal, timeout or when the facilitator's connection closes
// during the wait. Update must be called regularly, since punches and timeouts happen only there.
// Outcomes reach the owner as packets in the peer's incoming queue. The server class holds no
// attempts: it answers a request with one message to each peer or a refusal to the asker.
constexpr unsigned kPunchAttempts = 20;
// Twenty punches at least 100 ms apart give about two seconds of punching before Update gives up.
constexpr std::uint64_t kPunchIntervalMs = 100;
// Limits only the wait for the facilitator; the punching phase is limited by its count.
constexpr std::uint64_t kFacilitatorAnswerMs = 10000;

void PushFailure(Peer& peer, PeerGUID target, bool weAsked)
{
    BitStream out;
    out.Write(kIDNatPunchthroughFailed);
    out.Write(weAsked);
    // The body holds just the id and the flag; the target is passed beside it as the packet's
    // GUID.
    peer.PushIncomingPacket(out.GetData(), out.GetNumberOfBytesUsed(), kUnassignedSystemAddress, target);
}

void PushGuidResult(Peer& peer, std::uint8_t id, PeerGUID target, const SystemAddress& from)
{
    BitStream out;
    out.Write(id);
    out.Write(target);
    peer.PushIncomingPacket(out.GetData(), out.GetNumberOfBytesUsed(), from, target);
}
} // namespace

// Holds at most one attempt per target: OpenNAT erases the old one before adding, and OnReceive
// adds only when Find has found none.
struct NatPunchthroughClient::State
{
    struct Attempt
    {
        PeerGUID target;
        SystemAddress facilitator;
        SystemAddress address; // the target's public address, once the facilitator told it
        // False on the side that was asked for; it is passed on in the success and failure
        // packets.
        bool weAsked = false;
        bool punching = false;
        unsigned punchesSent = 0;
        std::uint64_t nextPunch = 0;
        std::uint64_t started = 0;
    };
    std::vector<Attempt> attempts;

    // The pointer goes into the vector, so it holds only until an attempt is added or erased.
    Attempt* Find(PeerGUID target)
    {
        for (Attempt& attempt : attempts)
            if (attempt.target == target)
                return &attempt;
        return nullptr;
    }

    void Erase(PeerGUID target)
    {
        attempts.erase(std::remove_if(attempts.begin(), attempts.end(),
                                      [&](const Attempt& a) { return a.target == target; }),
                       attempts.end());
    }
};

NatPunchthroughClient::NatPunchthroughClient() : m_State(std::make_unique<State>()) {}

NatPunchthroughClient::~NatPunchthroughClient()
{
    // Detaches first, so the peer does not keep a pointer to a destroyed plugin.
    if (GetPeer() != nullptr)
        GetPeer()->DetachPlugin(this);
}

// False means nothing was started and no packet will follow. True means the outcome comes as a
// packet, even when the request fails right here.
bool NatPunchthroughClient::OpenNAT(PeerGUID destination, const SystemAddress& facilitator)
{
    Peer* peer = GetPeer();
    if (peer == nullptr || destination.IsUnassigned())
        return false;
    if (!peer->IsConnected(facilitator))
    {
        PushFailure(*peer, destination, true);
        return true;
    }
    BitStream request;
    request.Write(kIDNatPunchthroughRequest);
    request.Write(destination);
    if (!peer->Send(request, kHighPriority, kReliableOrdered, 0, facilitator, false))
    {
        PushFailure(*peer, destination, true);
        return true;
    }
    // A repeated request replaces the earlier attempt and restarts its wait, but only once the new
    // request has been sent.
    m_State->Erase(destination);
    State::Attempt attempt;
    attempt.target = destination;
    attempt.facilitator = facilitator;
    attempt.weAsked = true;
    attempt.started = GetTime();
    m_State->attempts.push_back(attempt);
    return true;
}

void NatPunchthroughClient::Update()
{
    Peer* peer = GetPeer();
    if (peer == nullptr)
        return;
    const std::uint64_t now = GetTime();
    // Failed attempts are copied out and handled after the loop, because erasing inside it would
    // invalidate the iteration.
    std::vector<State::Attempt> failed;
    for (State::Attempt& attempt : m_State->attempts)
    {
        if (!attempt.punching)
        {
            if (now - attempt.started > kFacilitatorAnswerMs)
                failed.push_back(attempt);
            continue;
        }
        if (now < attempt.nextPunch)
            continue;
        // Tested after the interval check, so the last punch also gets its 100 ms to be answered.
        if (attempt.punchesSent >= kPunchAttempts)
        {
            failed.push_back(attempt);
            continue;
        }
        BitStream punch;
        punch.Write(kIDNatPunch);
        // Own GUID first, then the target: OnReceive reads them in this order as sender and
        // target.
        punch.Write(peer->GetMyGUID());
        punch.Write(attempt.target);
        peer->SendOutOfBand(punch.GetData(), punch.GetNumberOfBytesUsed(), attempt.address);
        ++attempt.punchesSent;
        attempt.nextPunch = now + kPunchIntervalMs;
    }
    for (const State::Attempt& attempt : failed)
    {
        m_State->Erase(attempt.target);
        PushFailure(*peer, attempt.target, attempt.weAsked);
    }
}

PluginReceiveResult NatPunchthroughClient::OnReceive(Packet* packet)
{
    Peer* peer = GetPeer();
    if (peer == nullptr || packet == nullptr || packet->length == 0)
        return kPluginContinue;
    BitStream in(packet->data, packet->length, false);
    std::uint8_t id = 0;
    in.Read(id);
    switch (id)
    {
    case kIDNatConnectAtTime:
    {
        PeerGUID other;
        SystemAddress address;
        std::uint8_t weAsked = 0;
        if (!in.Read(other) || !in.Read(address) || !in.Read(weAsked))
            return kPluginStopProcessing;
        State::Attempt* attempt = m_State->Find(other);
        // The peer that did not ask has no attempt yet, so the facilitator's message creates one.
        if (attempt == nullptr)
        {
            State::Attempt fresh;
            fresh.target = other;
            fresh.facilitator = packet->systemAddress;
            fresh.started = GetTime();
            m_State->attempts.push_back(fresh);
            // Taken after push_back, which may move the whole vector.
            attempt = &m_State->attempts.back();
        }
        attempt->weAsked = weAsked != 0;
        attempt->address = address;
        attempt->punching = true;
        attempt->punchesSent = 0;
        // Zero makes the first punch due at the next Update; a repeated connect message starts a
        // full new round.
        attempt->nextPunch = 0;
        return kPluginStopProcessing;
    }
    case kIDNatPunch:
    case kIDNatPunchAnswer:
    {
        PeerGUID sender;
        PeerGUID target;
        // A datagram naming another GUID as its target is dropped without an answer.
        if (!in.Read(sender) || !in.Read(target) || target != peer->GetMyGUID())
            return kPluginStopProcessing;
        // The answer goes out even when no attempt is running here, so a sender still punching
        // after this side has finished can succeed too. It goes to the address the punch came
        // from.
        if (id == kIDNatPunch)
        {
            BitStream answer;
            answer.Write(kIDNatPunchAnswer);
            answer.Write(peer->GetMyGUID());
            answer.Write(sender);
            peer->SendOutOfBand(answer.GetData(), answer.GetNumberOfBytesUsed(), packet->systemAddress);
        }
        State::Attempt* attempt = m_State->Find(sender);
        // Later punches and answers find the attempt gone, so one attempt reports success once.
        if (attempt == nullptr || !attempt->punching)
            return kPluginStopProcessing;
        // Copied before Erase destroys the attempt that holds it.
        const bool weAsked = attempt->weAsked;
        m_State->Erase(sender);
        const std::uint8_t result[2] = {kIDNatPunchthroughSucceeded,
                                        static_cast<std::uint8_t>(weAsked ? 1 : 0)};
        // Reports the address the datagram really came from, which may differ from the one the
        // facilitator named.
        peer->PushIncomingPacket(result, sizeof result, packet->systemAddress, sender);
        return kPluginStopProcessing;
    }
    case kIDNatTargetNotConnected:
    case kIDNatTargetUnresponsive:
    {
        PeerGUID target;
        // Only the attempt is dropped here. The facilitator's packet itself goes on as the notice
        // of failure, so none is pushed.
        if (in.Read(target))
            m_State->Erase(target);
        return kPluginContinue;
    }
    default:
        return kPluginContinue;
    }
}

void NatPunchthroughClient::OnClosedConnection(const SystemAddress& address, PeerGUID /*guid*/)
{
    Peer* peer = GetPeer();
    if (peer == nullptr)
        return;
    std::vector<PeerGUID> lost;
    // Attempts already punching have the target's address and no longer need the facilitator, so
    // they carry on. The targets are gathered first because Erase changes the list being walked.
    for (const State::Attempt& attempt : m_State->attempts)
        if (attempt.facilitator == address && !attempt.punching)
            lost.push_back(attempt.target);
    for (PeerGUID target : lost)
    {
        m_State->Erase(target);
        PushGuidResult(*peer, kIDNatConnectionToTargetLost, target, address);
    }
}

PluginReceiveResult NatPunchthroughServer::OnReceive(Packet* packet)
{
    Peer* peer = GetPeer();
    if (peer == nullptr || packet == nullptr || packet->length == 0 ||
        packet->data[0] != kIDNatPunchthroughRequest)
        return kPluginContinue;
    BitStream in(packet->data, packet->length, false);
    std::uint8_t id = 0;
    PeerGUID target;
    in.Read(id);
    if (!in.Read(target))
        return kPluginStopProcessing;
    const SystemAddress targetAddress = peer->GetSystemAddressFromGuid(target);
    // A target that is not connected here, or is the asker itself, gets the asker a refusal naming
    // that target.
    if (targetAddress.IsUnassigned() || target == packet->guid)
    {
        BitStream answer;
        answer.Write(kIDNatTargetNotConnected);
        answer.Write(target);
        peer->Send(answer, kHighPriority, kReliableOrdered, 0, packet->systemAddress, false);
        return kPluginStopProcessing;
    }
    BitStream toAsker;
    toAsker.Write(kIDNatConnectAtTime);
    toAsker.Write(target);
    toAsker.Write(targetAddress);
    // This byte becomes `weAsked` at the receiver: 1 for the asker, 0 for the target.
    toAsker.Write(std::uint8_t(1));
    BitStream toTarget;
    toTarget.Write(kIDNatConnectAtTime);
    toTarget.Write(packet->guid);
    // The address as this server sees it, which is what the other peer must punch towards.
    toTarget.Write(packet->systemAddress);
    toTarget.Write(std::uint8_t(0));
    peer->Send(toTarget, kHighPriority, kReliableOrdered, 0, targetAddress, false);
    peer->Send(toAsker, kHighPriority, kReliableOrdered, 0, packet->systemAddress, false);
    return kPluginStopProcessing;
}

bool NatTypeDetectionClient::DetectNATType(const SystemAddress& server)
{
    Peer* peer = GetPeer();
    if (peer == nullptr || !peer->IsConnected(server))
        return false;
    const std::uint8_t request = kIDNatTypeDetectionRequest;
    // True says only that the request was taken for sending; it carries no detected type.
    return peer->Send(reinterpret_cast<const char*>(&request), 1, kHighPriority, kReliableOrdered, 0, server,
                      false);
}
} // namespace PeerKit
