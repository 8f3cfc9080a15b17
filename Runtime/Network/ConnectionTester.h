#pragma once
// The connection test behind Network.TestConnection and Network.TestConnectionNAT: on a peer of
// its own it asks a connection tester either to connect back to this game's listen port (the
// public-address test) or for this machine's NAT type (the NAT test). One step per frame; the
// result is a status number scripts poll.

#include "Platform/PeerKit/PeerKit.h"

#include <cstdint>

class NetworkManager;

class ConnectionTester
{
public:
    // Status values.
    enum
    {
        kTestFailed = -2,
        kNoResult = -1,
        kPublicAddressConnectable = 2,
        kTesterAnswered = 3,
        kNotServer = 4,
        kNatPortRestricted = 5,
        kNatSymmetric = 6,
        kNatFullCone = 7,
        kNatAddressRestricted = 8,
    };
    // Test modes.
    enum
    {
        kIdle = 0,
        kNatTest = 1,
        kPublicAddressTest = 2,
    };
    // Message identifiers exchanged with the tester.
    static constexpr uint8_t kIDPublicAddressTestRequest = 253;
    static constexpr uint8_t kIDTesterAnswer = 254;
    // A test running longer than this has timed out; a failed test is not repeated sooner.
    static constexpr int64_t kTestTimeoutSeconds = 60;

    // `testerAddress` is resolved from the default tester host first when it has no IP.
    ConnectionTester(NetworkManager& manager, PeerKit::SystemAddress& testerAddress);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    int RunTest(bool natTest);
    int Update();
    void ReportConnectable();
    // A new tester address: status -1, no test, the peer shut down.
    void SetAddress(const PeerKit::SystemAddress& address);

    int GetStatus() const { return m_Status; }
    int GetTestMode() const { return m_TestMode; }
    const PeerKit::SystemAddress& GetTesterAddress() const { return m_TesterAddress; }
    PeerKit::Peer* GetPeer() const { return m_Peer; }

    // The clock in whole seconds (tests replace it to move time on).
    using ClockFunction = int64_t (*)();
    void SetClock(ClockFunction clock) { m_Clock = clock; }

private:
    void StartTest();
    void Stop(int status);
    void ShutdownPeer();

    NetworkManager& m_Manager;
    int m_Status;
    int m_TestMode;
    PeerKit::Peer* m_Peer;
    PeerKit::NatTypeDetectionClient* m_NatTypeDetection;
    PeerKit::SystemAddress m_TesterAddress;
    int64_t m_StartTime;
    ClockFunction m_Clock;
};
