// The connection test of Network.TestConnection / TestConnectionNAT and the network manager's
// access to it and to the facilitator's address.
#include "Runtime/Network/ConnectionTester.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"

#include <ctime>

namespace
{
int64_t TesterClockSeconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}

bool AddressHasIP(const PeerKit::SystemAddress& address)
{
    return address.binaryAddress != 0 && !address.IsUnassigned();
}

const char* const kCannotResolveTester = "Cannot resolve connection tester address, you must be connected to "
                                         "the internet before performing this or set the "
                                         "address to something accessible to you.";
const char* const kTesterCannotResolveFacilitator =
    "Cannot resolve facilitator address, make sure you are connected to the "
    "internet before connecting to a server with NAT punchthrough enabled";
} // namespace

ConnectionTester::ConnectionTester(NetworkManager& manager, PeerKit::SystemAddress& testerAddress)
    : m_Manager(manager), m_Status(kNoResult), m_TestMode(kIdle), m_Peer(nullptr),
      m_NatTypeDetection(nullptr), m_StartTime(0), m_Clock(&TesterClockSeconds)
{
    if (!AddressHasIP(testerAddress))
        ResolveServiceAddress(testerAddress, kDefaultConnTesterHost, nullptr, kCannotResolveTester);
    m_TesterAddress = testerAddress;
    m_Peer = PeerKit::CreatePeer();
    m_NatTypeDetection = new PeerKit::NatTypeDetectionClient;
    m_Peer->AttachPlugin(m_NatTypeDetection);
}

ConnectionTester::~ConnectionTester()
{
    m_Peer->DetachPlugin(m_NatTypeDetection);
    delete m_NatTypeDetection;
    PeerKit::DestroyPeer(m_Peer);
}

void ConnectionTester::ShutdownPeer()
{
    m_Peer->Shutdown(200, 0, PeerKit::kLowPriority);
}

void ConnectionTester::Stop(int status)
{
    m_Status = status;
    m_TestMode = kIdle;
    ShutdownPeer();
}

void ConnectionTester::SetAddress(const PeerKit::SystemAddress& address)
{
    m_TesterAddress = address;
    m_Status = kNoResult;
    m_TestMode = kIdle;
    ShutdownPeer();
}

void ConnectionTester::ReportConnectable()
{
    Stop(kPublicAddressConnectable);
}

int ConnectionTester::RunTest(bool natTest)
{
    for (;;)
    {
        if (m_Status < kTestFailed)
            return m_Status;
        if (m_Status == kTestFailed)
        {
            // A failed test is repeated only once the time-out has passed since it started.
            if (m_Clock() - m_StartTime > kTestTimeoutSeconds)
            {
                m_StartTime = m_Clock();
                m_Status = kNoResult;
                continue;
            }
            return kTestFailed;
        }
        if (m_TestMode != kIdle)
            return kNoResult;
        break;
    }

    if (!m_Peer->IsActive())
    {
        PeerKit::SocketDescriptor socket(0, "");
        if (!m_Peer->Startup(2, 1, &socket, 1, PeerKit::kDefaultThreadPriority))
        {
            m_Manager.NetworkError(nullptr, "Failed to initialize network connection before NAT test.");
            return kTestFailed;
        }
    }
    m_StartTime = m_Clock();
    const std::string host = m_TesterAddress.ToString(false);
    if (!natTest && HavePublicAddress())
    {
        m_Manager.NetworkInfo(nullptr, "Starting public address connection test.");
        if (!m_Manager.IsServer())
        {
            Stop(kNotServer);
            return kNotServer;
        }
        if (!m_Peer->Connect(host.c_str(), m_TesterAddress.port, nullptr, 0, 0, 12, 500))
        {
            m_Manager.NetworkError(nullptr, "Failed to connect the connection tester.");
            return kTestFailed;
        }
        m_TestMode = kPublicAddressTest;
        m_Status = kNoResult;
        return kNoResult;
    }

    m_TestMode = kNatTest;
    m_Status = kNoResult;
    if (m_Peer->IsConnected(m_TesterAddress))
    {
        // Still connected from an earlier test (one that timed out): no connection answer will
        // come to start the detection, so it starts now.
        StartTest();
        return kNoResult;
    }
    m_Manager.NetworkInfo(nullptr, "Connecting to connection tester at %s",
                          m_TesterAddress.ToString(true).c_str());
    if (!m_Peer->Connect(host.c_str(), m_TesterAddress.port, nullptr, 0, 0, 12, 500))
    {
        m_TestMode = kIdle;
        m_Manager.NetworkError(nullptr, "Failed to connect to connection tester during NAT test.");
        return kTestFailed;
    }
    return kNoResult;
}

void ConnectionTester::StartTest()
{
    if (m_TestMode == kNatTest)
    {
        m_Manager.NetworkInfo(nullptr, "Starting NAT connection test.");
        m_NatTypeDetection->DetectNATType(m_TesterAddress);
        return;
    }
    const uint16_t port = m_Manager.GetListenPort();
    PeerKit::BitStream request;
    request.Write(kIDPublicAddressTestRequest);
    request.Write(static_cast<int32_t>(port));
    m_Peer->Send(request, PeerKit::kHighPriority, PeerKit::kReliable, 0, m_TesterAddress, false);
    m_Manager.NetworkInfo(nullptr, "Connection Tester requesting test on external IP and port %d", port);
}

int ConnectionTester::Update()
{
    if (m_TestMode != kIdle && m_Clock() - m_StartTime > kTestTimeoutSeconds)
    {
        LogString("Timeout during connection test");
        m_TestMode = kIdle;
        return kTestFailed;
    }
    if (!m_Peer->IsActive() || m_TestMode == kIdle)
        return m_Status;

    while (m_TestMode != kIdle)
    {
        PeerKit::Packet* packet = m_Peer->Receive();
        if (packet == nullptr)
            break;
        const uint8_t id = packet->length > 0 ? packet->data[0] : 0;
        const std::string from = packet->systemAddress.ToString(true);
        int stopWith = 0;
        bool stop = false;
        switch (id)
        {
        case PeerKit::kIDConnectionRequestAccepted:
            StartTest();
            break;
        case PeerKit::kIDConnectionAttemptFailed:
            m_Manager.NetworkInfo(nullptr, "Failed to connect to connection tester at %s", from.c_str());
            stopWith = kTestFailed;
            stop = true;
            break;
        case PeerKit::kIDAlreadyConnected:
            m_Manager.NetworkInfo(nullptr,
                                  "Already connected to connection tester, attempting to trigger new test.");
            StartTest();
            break;
        case PeerKit::kIDNoFreeIncomingConnections:
            m_Manager.NetworkError(nullptr,
                                   "The connection tester is not accepting new connections, test finished.");
            stopWith = kTestFailed;
            stop = true;
            break;
        case PeerKit::kIDDisconnectionNotification:
            m_Manager.NetworkInfo(nullptr, "Disconnected from connection tester.");
            stopWith = kTestFailed;
            stop = true;
            break;
        case PeerKit::kIDConnectionLost:
            m_Manager.NetworkError(nullptr, "Lost connection to connection tester.");
            stopWith = kTestFailed;
            stop = true;
            break;
        case PeerKit::kIDConnectionBanned:
            m_Manager.NetworkInfo(nullptr, "The connection tester has banned this connection.");
            stopWith = kTestFailed;
            stop = true;
            break;
        case PeerKit::kIDNatTypeDetectionResult:
        {
            static const int kStatusOfNatType[] = {kPublicAddressConnectable, kNatFullCone,
                                                   kNatAddressRestricted, kNatPortRestricted, kNatSymmetric};
            const int type = packet->length > 1 ? packet->data[1] : -1;
            if (type >= 0 && type <= 4)
                stopWith = kStatusOfNatType[type];
            else
            {
                m_Manager.NetworkError(nullptr, "Connection Tester returned invalid NAT type.");
                stopWith = kTestFailed;
            }
            stop = true;
            break;
        }
        case kIDTesterAnswer:
            stopWith = kTesterAnswered;
            stop = true;
            break;
        default:
            m_Manager.NetworkInfo(nullptr, "Received invalid message type %d from connection tester at %s",
                                  id, from.c_str());
            break;
        }
        m_Peer->DeallocatePacket(packet);
        if (stop)
            Stop(stopWith);
    }
    return m_Status;
}

int NetworkManager::TestConnection(bool natTest, bool forceTest)
{
    if (m_ConnStatus != ConnectionTester::kNoResult && !forceTest)
        return m_ConnStatus;
    if (m_ConnTester == nullptr)
        m_ConnTester = new ConnectionTester(*this, m_ConnTesterAddress);
    m_ConnStatus = m_ConnTester->RunTest(natTest);
    return m_ConnStatus;
}

void NetworkManager::SetConnectionTesterAddress(const PeerKit::SystemAddress& address)
{
    m_ConnTesterAddress = address;
    if (m_ConnTester == nullptr)
        m_ConnTester = new ConnectionTester(*this, m_ConnTesterAddress);
    m_ConnTester->SetAddress(address);
    m_ConnStatus = ConnectionTester::kNoResult;
}

const PeerKit::SystemAddress& NetworkManager::GetFacilitatorAddress(bool resolve)
{
    if (resolve && !AddressHasIP(m_FacilitatorID))
        ResolveServiceAddress(m_FacilitatorID, kDefaultFacilitatorHost, nullptr,
                              kTesterCannotResolveFacilitator);
    return m_FacilitatorID;
}
