using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZelvaEngine.Networking
{
    // The quality-of-service types of a channel.
    public enum QosType
    {
        Unreliable = 0,
        UnreliableFragmented = 1,
        UnreliableSequenced = 2,
        Reliable = 3,
        ReliableFragmented = 4,
        ReliableSequenced = 5,
        StateUpdate = 6,
        ReliableStateUpdate = 7,
        AllCostDelivery = 8
    }

    // What a receive call found.
    public enum NetworkEventType
    {
        DataEvent = 0,
        ConnectEvent = 1,
        DisconnectEvent = 2,
        Nothing = 3,
        BroadcastEvent = 4
    }

    // The error codes of the transport calls.
    public enum NetworkError
    {
        Ok = 0,
        WrongHost = 1,
        WrongConnection = 2,
        WrongChannel = 3,
        NoResources = 4,
        BadMessage = 5,
        Timeout = 6,
        MessageToLong = 7,
        WrongOperation = 8,
        VersionMismatch = 9,
        CRCMismatch = 10
    }

    // The simulator settings; stored only (a connect with a simulator is refused).
    [StructLayout(LayoutKind.Sequential)]
    public sealed class ConnectionSimulatorConfig : IDisposable
    {
        internal IntPtr m_Ptr;
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ConnectionSimulatorConfig(int outMinDelay, int outAvgDelay, int inMinDelay, int inAvgDelay, float packetLossPercentage);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
        ~ConnectionSimulatorConfig() { Dispose(); }
    }

    // A connection configuration: its channels, sizes and time-outs.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class ConnectionConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;
        public ConnectionConfigInternal() { InitWrapper(); }
        ~ConnectionConfigInternal() { Dispose(); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte AddChannel(QosType value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern QosType GetChannel(byte i);
        public extern int ChannelSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool InitPacketSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitFragmentSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitResendTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitDisconnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitConnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMinUpdateTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReducedPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAllCostTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitNetworkDropThreshold(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitOverflowDropThreshold(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxConnectionAttempt(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAckDelay(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxCombinedReliableMessageSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxCombinedReliableMessageCount(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxSentMessageQueueSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitIsAcksLong(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    // A host's topology: the default connection configuration and its count, special ones.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class HostTopologyInternal : IDisposable
    {
        internal IntPtr m_Ptr;
        public HostTopologyInternal(ConnectionConfigInternal config, int maxDefaultConnections) { InitWrapper(config, maxDefaultConnections); }
        ~HostTopologyInternal() { Dispose(); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InitWrapper(ConnectionConfigInternal config, int maxDefaultConnections);
        public ushort AddSpecialConnectionConfig(ConnectionConfigInternal config) { return AddSpecialConnectionConfigWrapper(config); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern ushort AddSpecialConnectionConfigWrapper(ConnectionConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReceivedPoolSize(ushort pool);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitSentMessagePoolSize(ushort pool);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMessagePoolSizeGrowthFactor(float factor);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    // The transport-wide settings.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GlobalConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;
        public GlobalConfigInternal() { InitWrapper(); }
        ~GlobalConfigInternal() { Dispose(); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitThreadAwakeTimeout(uint ms);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorModel(byte model);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorMaximumReceivedMessages(ushort size);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorMaximumSentMessages(ushort size);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxPacketSize(ushort size);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }

    // The transport: hosts, connections and messages.
    public sealed partial class NetworkTransport
    {
        private NetworkTransport() {}

        public static void Init() { InitWithNoParameters(); }
        public static void Init(GlobalConfigInternal config) { InitWithParameters(config); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void InitWithNoParameters();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void InitWithParameters(GlobalConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Shutdown();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetAssetId(GameObject go);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AddSceneId(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNextSceneId();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ConnectAsNetworkHost(int hostId, string address, int port, ulong network, ulong source, ushort node, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DisconnectNetworkHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ReceiveRelayEventFromHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ConnectToNetworkPeer(int hostId, string address, int port, int exceptionConnectionId, int relaySlotId, ulong network, ulong source, ushort node, int bytesPerSec, float bucketSizeFactor, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentIncomingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentOutgoingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentRtt(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetworkLostPacketNum(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPacketSentRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPacketReceivedRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRemotePacketReceivedRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetIOTimeuS();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetConnectionInfo(int hostId, int connectionId, out int port, out ulong network, out ushort dstNode, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetworkTimestamp();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool StartSendMulticast(int hostId, int channelId, byte[] buffer, int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SendMulticast(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool FinishSendMulticast(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetMaxPacketSize();
        public static int AddWebsocketHost(HostTopologyInternal topology, int port, string ip)
        {
            return ip == null ? AddWsHostWrapperWithoutIp(topology, port) : AddWsHostWrapper(topology, ip, port);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int AddWsHostWrapper(HostTopologyInternal topology, string ip, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int AddWsHostWrapperWithoutIp(HostTopologyInternal topology, int port);
        public static int AddHost(HostTopologyInternal topology, int port, string ip)
        {
            return AddHostWithSimulator(topology, 0, 0, port, ip);
        }
        public static int AddHost(HostTopologyInternal topology, int port) { return AddHost(topology, port, null); }
        public static int AddHostWithSimulator(HostTopologyInternal topology, int minTimeout, int maxTimeout, int port, string ip)
        {
            return ip == null ? AddHostWrapperWithoutIp(topology, port, minTimeout, maxTimeout) : AddHostWrapper(topology, ip, port, minTimeout, maxTimeout);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int AddHostWrapper(HostTopologyInternal topology, string ip, int port, int minTimeout, int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int AddHostWrapperWithoutIp(HostTopologyInternal topology, int port, int minTimeout, int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RemoveHost(int hostId);
        public static extern bool IsStarted { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Connect(int hostId, string address, int port, int exeptionConnectionId, out byte error);
        public static int ConnectEndPoint(int hostId, byte[] socketAddress, int exceptionConnectionId, out byte error)
        {
            return Internal_ConnectEndPoint(hostId, socketAddress, socketAddress == null ? 0 : socketAddress.Length, exceptionConnectionId, out error);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int Internal_ConnectEndPoint(int hostId, byte[] sockAddrStorage, int sockAddrStorageLen, int exceptionConnectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ConnectWithSimulator(int hostId, string address, int port, int exeptionConnectionId, out byte error, ConnectionSimulatorConfig conf);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Disconnect(int hostId, int connectionId, out byte error);
        public static bool Send(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error)
        {
            return SendWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool SendWrapper(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType Receive(out int hostId, out int connectionId, out int channelId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType ReceiveFromHost(int hostId, out int connectionId, out int channelId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetPacketStat(int direction, int packetStatId, int numMsgs, int numBytes);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion, byte[] buffer, int size, int timeout, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StopBroadcastDiscovery();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsBroadcastDiscoveryRunning();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetBroadcastCredentials(int hostId, int key, int version, int subversion, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetBroadcastConnectionInfo(int hostId, out int port, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetBroadcastConnectionMessage(int hostId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
    }
}

namespace ZelvaEngine.Networking
{
    // The settings that may not be zero: the value, or the exception a zero raises.
    internal static class ConfigChecks
    {
        internal static uint NonZero(uint value, string name, string message)
        {
            if (value == 0)
                throw new ArgumentOutOfRangeException(name, message);
            return value;
        }
    }

    // One channel of a connection configuration: its quality of service.
    [Serializable]
    public class ChannelQOS
    {
        [SerializeField] internal QosType m_Type;

        public ChannelQOS() { m_Type = QosType.Unreliable; }
        public ChannelQOS(QosType value) { m_Type = value; }
        public ChannelQOS(ChannelQOS channel)
        {
            if (channel == null)
                throw new ArgumentNullException("channel", "channel is not defined");
            m_Type = channel.m_Type;
        }

        public QosType QOS { get { return m_Type; } }
    }

    // The settings of a connection that scripts fill before they open a host: sizes, time-outs
    // and the channels (the channel ID is the index in the list). The transport takes a copy.
    [Serializable]
    public class ConnectionConfig
    {
        [SerializeField] private ushort m_PacketSize = 1500;
        [SerializeField] private ushort m_FragmentSize = 500;
        [SerializeField] private uint m_ResendTimeout = 1200;
        [SerializeField] private uint m_DisconnectTimeout = 2000;
        [SerializeField] private uint m_ConnectTimeout = 2000;
        [SerializeField] private uint m_MinUpdateTimeout = 10;
        [SerializeField] private uint m_PingTimeout = 500;
        [SerializeField] private uint m_ReducedPingTimeout = 100;
        [SerializeField] private uint m_AllCostTimeout = 20;
        [SerializeField] private byte m_NetworkDropThreshold = 5;
        [SerializeField] private byte m_OverflowDropThreshold = 5;
        [SerializeField] private byte m_MaxConnectionAttempt = 10;
        [SerializeField] private uint m_AckDelay = 33;
        [SerializeField] private ushort m_MaxCombinedReliableMessageSize = 100;
        [SerializeField] private ushort m_MaxCombinedReliableMessageCount = 10;
        [SerializeField] private ushort m_MaxSentMessageQueueSize = 1024;
        [SerializeField] private bool m_IsAcksLong;
        [SerializeField] internal List<ChannelQOS> m_Channels = new List<ChannelQOS>();

        public ConnectionConfig() {}
        public ConnectionConfig(ConnectionConfig config)
        {
            if (config == null)
                throw new ArgumentNullException("config", "connection config is null");
            m_PacketSize = config.m_PacketSize;
            m_FragmentSize = config.m_FragmentSize;
            m_ResendTimeout = config.m_ResendTimeout;
            m_DisconnectTimeout = config.m_DisconnectTimeout;
            m_ConnectTimeout = config.m_ConnectTimeout;
            m_MinUpdateTimeout = config.m_MinUpdateTimeout;
            m_PingTimeout = config.m_PingTimeout;
            m_ReducedPingTimeout = config.m_ReducedPingTimeout;
            m_AllCostTimeout = config.m_AllCostTimeout;
            m_NetworkDropThreshold = config.m_NetworkDropThreshold;
            m_OverflowDropThreshold = config.m_OverflowDropThreshold;
            m_MaxConnectionAttempt = config.m_MaxConnectionAttempt;
            m_AckDelay = config.m_AckDelay;
            m_MaxCombinedReliableMessageSize = config.m_MaxCombinedReliableMessageSize;
            m_MaxCombinedReliableMessageCount = config.m_MaxCombinedReliableMessageCount;
            m_MaxSentMessageQueueSize = config.m_MaxSentMessageQueueSize;
            m_IsAcksLong = config.m_IsAcksLong;
            foreach (ChannelQOS channel in config.m_Channels)
                m_Channels.Add(new ChannelQOS(channel));
        }

        // Refuses sizes the transport cannot work with.
        public static void Validate(ConnectionConfig config)
        {
            if (config == null)
                throw new ArgumentNullException("config");
            if (config.m_FragmentSize >= config.m_PacketSize)
                throw new ArgumentOutOfRangeException("FragmentSize should be < PacketSize");
            if (config.m_Channels.Count > 255)
                throw new ArgumentOutOfRangeException("Channels number should be less than 256");
        }

        public ushort PacketSize { get { return m_PacketSize; } set { m_PacketSize = value; } }
        public ushort FragmentSize { get { return m_FragmentSize; } set { m_FragmentSize = value; } }
        public uint ResendTimeout
        {
            get { return m_ResendTimeout; }
            set { m_ResendTimeout = ConfigChecks.NonZero(value, "ResendTimeout", "timeout should be > 0"); }
        }
        public uint DisconnectTimeout
        {
            get { return m_DisconnectTimeout; }
            set { m_DisconnectTimeout = ConfigChecks.NonZero(value, "DisconnectTimeout", "timeout should be > 0"); }
        }
        public uint ConnectTimeout
        {
            get { return m_ConnectTimeout; }
            set { m_ConnectTimeout = ConfigChecks.NonZero(value, "ConnectTimeout", "timeout should be > 0"); }
        }
        public uint MinUpdateTimeout
        {
            get { return m_MinUpdateTimeout; }
            set { m_MinUpdateTimeout = ConfigChecks.NonZero(value, "MinUpdateTimeout", "Minimal update timeout should be > 0"); }
        }
        public uint PingTimeout
        {
            get { return m_PingTimeout; }
            set { m_PingTimeout = ConfigChecks.NonZero(value, "PingTimeout", "timeout should be > 0"); }
        }
        public uint ReducedPingTimeout
        {
            get { return m_ReducedPingTimeout; }
            set { m_ReducedPingTimeout = ConfigChecks.NonZero(value, "ReducedPingTimeout", "timeout should be > 0"); }
        }
        public uint AllCostTimeout
        {
            get { return m_AllCostTimeout; }
            set { m_AllCostTimeout = ConfigChecks.NonZero(value, "AllCostTimeout", "timeout should be > 0"); }
        }
        public byte NetworkDropThreshold { get { return m_NetworkDropThreshold; } set { m_NetworkDropThreshold = value; } }
        public byte OverflowDropThreshold { get { return m_OverflowDropThreshold; } set { m_OverflowDropThreshold = value; } }
        public byte MaxConnectionAttempt
        {
            get { return m_MaxConnectionAttempt; }
            set { m_MaxConnectionAttempt = (byte)ConfigChecks.NonZero(value, "MaxConnectionAttempt", "Max connection attempt should be greater than 0"); }
        }
        public uint AckDelay
        {
            get { return m_AckDelay; }
            set { m_AckDelay = ConfigChecks.NonZero(value, "AckDelay", "Ack delay should be > 0"); }
        }
        public ushort MaxCombinedReliableMessageSize { get { return m_MaxCombinedReliableMessageSize; } set { m_MaxCombinedReliableMessageSize = value; } }
        public ushort MaxCombinedReliableMessageCount { get { return m_MaxCombinedReliableMessageCount; } set { m_MaxCombinedReliableMessageCount = value; } }
        public ushort MaxSentMessageQueueSize { get { return m_MaxSentMessageQueueSize; } set { m_MaxSentMessageQueueSize = value; } }
        public bool IsAcksLong { get { return m_IsAcksLong; } set { m_IsAcksLong = value; } }

        public int ChannelCount { get { return m_Channels.Count; } }
        public List<ChannelQOS> Channels { get { return m_Channels; } }

        // Adds a channel of that quality of service; its ID.
        public byte AddChannel(QosType value)
        {
            if (m_Channels.Count > 255)
                throw new ArgumentOutOfRangeException("Channels Count should be less than 256");
            if (!Enum.IsDefined(typeof(QosType), value))
                throw new ArgumentOutOfRangeException("requested qos type doesn't exist: " + (int)value);
            m_Channels.Add(new ChannelQOS(value));
            return (byte)(m_Channels.Count - 1);
        }

        public QosType GetChannel(byte idx)
        {
            if (idx >= m_Channels.Count)
                throw new IndexOutOfRangeException("requested channel greater than channel size");
            return m_Channels[idx].QOS;
        }

        // The transport's record of this configuration (the caller disposes it).
        internal ConnectionConfigInternal ToInternal()
        {
            Validate(this);
            ConnectionConfigInternal record = new ConnectionConfigInternal();
            if (!record.InitPacketSize(m_PacketSize))
            {
                record.Dispose();
                throw new ArgumentOutOfRangeException("PacketSize", "PacketSize is too small: " + m_PacketSize);
            }
            record.InitFragmentSize(m_FragmentSize);
            record.InitResendTimeout(m_ResendTimeout);
            record.InitDisconnectTimeout(m_DisconnectTimeout);
            record.InitConnectTimeout(m_ConnectTimeout);
            record.InitMinUpdateTimeout(m_MinUpdateTimeout);
            record.InitPingTimeout(m_PingTimeout);
            record.InitReducedPingTimeout(m_ReducedPingTimeout);
            record.InitAllCostTimeout(m_AllCostTimeout);
            record.InitNetworkDropThreshold(m_NetworkDropThreshold);
            record.InitOverflowDropThreshold(m_OverflowDropThreshold);
            record.InitMaxConnectionAttempt(m_MaxConnectionAttempt);
            record.InitAckDelay(m_AckDelay);
            record.InitMaxCombinedReliableMessageSize(m_MaxCombinedReliableMessageSize);
            record.InitMaxCombinedReliableMessageCount(m_MaxCombinedReliableMessageCount);
            record.InitMaxSentMessageQueueSize(m_MaxSentMessageQueueSize);
            record.InitIsAcksLong(m_IsAcksLong);
            foreach (ChannelQOS channel in m_Channels)
                record.AddChannel(channel.QOS);
            return record;
        }
    }

    // A host's connections: how many use the default configuration, and one connection for
    // each special configuration (their IDs follow the default ones, from 1).
    [Serializable]
    public class HostTopology
    {
        [SerializeField] private ConnectionConfig m_DefConfig;
        [SerializeField] private int m_MaxDefConnections;
        [SerializeField] private List<ConnectionConfig> m_SpecialConnections = new List<ConnectionConfig>();
        [SerializeField] private ushort m_ReceivedMessagePoolSize = 1024;
        [SerializeField] private ushort m_SentMessagePoolSize = 1024;
        [SerializeField] private float m_MessagePoolSizeGrowthFactor = 0.75f;

        public HostTopology(ConnectionConfig defaultConfig, int maxDefaultConnections)
        {
            if (defaultConfig == null)
                throw new ArgumentNullException("defaultConfig", "Default configuration is null");
            if (maxDefaultConnections <= 0)
                throw new ArgumentOutOfRangeException("maxDefaultConnections", "Number of connections should be > 0");
            if (maxDefaultConnections >= 65535)
                throw new ArgumentOutOfRangeException("maxDefaultConnections", "Number of connections should be < 65535");
            ConnectionConfig.Validate(defaultConfig);
            m_DefConfig = new ConnectionConfig(defaultConfig);
            m_MaxDefConnections = maxDefaultConnections;
        }

        public ConnectionConfig DefaultConfig { get { return m_DefConfig; } }
        public int MaxDefaultConnections { get { return m_MaxDefConnections; } }
        public int SpecialConnectionConfigsCount { get { return m_SpecialConnections.Count; } }
        public List<ConnectionConfig> SpecialConnectionConfigs { get { return m_SpecialConnections; } }

        // The special configuration of that ID (1 is the first).
        public ConnectionConfig GetSpecialConnectionConfig(int i)
        {
            if (i > m_SpecialConnections.Count || i <= 0)
                throw new IndexOutOfRangeException("special configuration index is out of valid range");
            return m_SpecialConnections[i - 1];
        }

        // Adds a special configuration; its ID.
        public int AddSpecialConnectionConfig(ConnectionConfig config)
        {
            if (config == null)
                throw new ArgumentNullException("config");
            m_SpecialConnections.Add(new ConnectionConfig(config));
            return m_SpecialConnections.Count;
        }

        public ushort ReceivedMessagePoolSize { get { return m_ReceivedMessagePoolSize; } set { m_ReceivedMessagePoolSize = value; } }
        public ushort SentMessagePoolSize { get { return m_SentMessagePoolSize; } set { m_SentMessagePoolSize = value; } }
        public float MessagePoolSizeGrowthFactor
        {
            get { return m_MessagePoolSizeGrowthFactor; }
            set
            {
                if (value <= 0.5f || value > 1.0f)
                    throw new ArgumentException("pool growth factor should be varied between 0.5 and 1.0");
                m_MessagePoolSizeGrowthFactor = value;
            }
        }

        internal HostTopologyInternal ToInternal()
        {
            ConnectionConfigInternal defaultRecord = m_DefConfig.ToInternal();
            HostTopologyInternal record;
            try
            {
                record = new HostTopologyInternal(defaultRecord, m_MaxDefConnections);
                foreach (ConnectionConfig special in m_SpecialConnections)
                {
                    ConnectionConfigInternal specialRecord = special.ToInternal();
                    try
                    {
                        record.AddSpecialConnectionConfig(specialRecord);
                    }
                    finally
                    {
                        specialRecord.Dispose();
                    }
                }
            }
            finally
            {
                defaultRecord.Dispose();
            }
            record.InitReceivedPoolSize(m_ReceivedMessagePoolSize);
            record.InitSentMessagePoolSize(m_SentMessagePoolSize);
            record.InitMessagePoolSizeGrowthFactor(m_MessagePoolSizeGrowthFactor);
            return record;
        }
    }

    // How the transport's worker thread runs.
    public enum ReactorModel
    {
        SelectReactor = 0,
        FixRateReactor = 1
    }

    // The transport-wide settings, read once by NetworkTransport.Init.
    [Serializable]
    public class GlobalConfig
    {
        [SerializeField] private uint m_ThreadAwakeTimeout = 10;
        [SerializeField] private ReactorModel m_ReactorModel = ReactorModel.SelectReactor;
        [SerializeField] private ushort m_ReactorMaximumReceivedMessages = 1024;
        [SerializeField] private ushort m_ReactorMaximumSentMessages = 1024;
        [SerializeField] private ushort m_MaxPacketSize = 2000;

        public uint ThreadAwakeTimeout
        {
            get { return m_ThreadAwakeTimeout; }
            set { m_ThreadAwakeTimeout = ConfigChecks.NonZero(value, "ThreadAwakeTimeout", "Minimal thread awake timeout should be > 0"); }
        }
        public ReactorModel ReactorModel { get { return m_ReactorModel; } set { m_ReactorModel = value; } }
        public ushort ReactorMaximumReceivedMessages { get { return m_ReactorMaximumReceivedMessages; } set { m_ReactorMaximumReceivedMessages = value; } }
        public ushort ReactorMaximumSentMessages { get { return m_ReactorMaximumSentMessages; } set { m_ReactorMaximumSentMessages = value; } }
        public ushort MaxPacketSize { get { return m_MaxPacketSize; } set { m_MaxPacketSize = value; } }

        internal GlobalConfigInternal ToInternal()
        {
            GlobalConfigInternal record = new GlobalConfigInternal();
            record.InitThreadAwakeTimeout(m_ThreadAwakeTimeout);
            record.InitReactorModel((byte)m_ReactorModel);
            record.InitReactorMaximumReceivedMessages(m_ReactorMaximumReceivedMessages);
            record.InitReactorMaximumSentMessages(m_ReactorMaximumSentMessages);
            record.InitMaxPacketSize(m_MaxPacketSize);
            return record;
        }
    }

    public sealed partial class NetworkTransport
    {
        public static void Init(GlobalConfig config)
        {
            if (config == null)
                throw new ArgumentNullException("config");
            GlobalConfigInternal record = config.ToInternal();
            try
            {
                Init(record);
            }
            finally
            {
                record.Dispose();
            }
        }

        // A UDP host on the port (0: any free one) and address (null: every local address);
        // its ID, or -1.
        public static int AddHost(HostTopology topology, int port, string ip)
        {
            if (topology == null)
                throw new ArgumentNullException("topology", "topology is not defined");
            HostTopologyInternal record = topology.ToInternal();
            try
            {
                return AddHost(record, port, ip);
            }
            finally
            {
                record.Dispose();
            }
        }
        public static int AddHost(HostTopology topology, int port) { return AddHost(topology, port, null); }
        public static int AddHost(HostTopology topology) { return AddHost(topology, 0, null); }

        public static int AddHostWithSimulator(HostTopology topology, int minTimeout, int maxTimeout, int port, string ip)
        {
            if (topology == null)
                throw new ArgumentNullException("topology", "topology is not defined");
            HostTopologyInternal record = topology.ToInternal();
            try
            {
                return AddHostWithSimulator(record, minTimeout, maxTimeout, port, ip);
            }
            finally
            {
                record.Dispose();
            }
        }
        public static int AddHostWithSimulator(HostTopology topology, int minTimeout, int maxTimeout, int port)
        {
            return AddHostWithSimulator(topology, minTimeout, maxTimeout, port, null);
        }
        public static int AddHostWithSimulator(HostTopology topology, int minTimeout, int maxTimeout)
        {
            return AddHostWithSimulator(topology, minTimeout, maxTimeout, 0, null);
        }

        public static int AddWebsocketHost(HostTopology topology, int port, string ip)
        {
            if (topology == null)
                throw new ArgumentNullException("topology", "topology is not defined");
            HostTopologyInternal record = topology.ToInternal();
            try
            {
                return AddWebsocketHost(record, port, ip);
            }
            finally
            {
                record.Dispose();
            }
        }
        public static int AddWebsocketHost(HostTopology topology, int port) { return AddWebsocketHost(topology, port, null); }

        // The Origin values (such as "https://game.example") of the browser pages whose clients
        // the WebSocket host takes, compared without case; null or none: any origin, the
        // default. With a list, a client that sends no Origin is refused. Holds for the host
        // there is and the one added later.
        public static void SetWebSocketAllowedOrigins(params string[] origins)
        {
            var lines = new System.Text.StringBuilder();
            if (origins != null)
            {
                foreach (string origin in origins)
                {
                    if (string.IsNullOrEmpty(origin))
                        throw new ArgumentException("An allowed origin is empty", "origins");
                    if (origin.IndexOf('\n') >= 0 || origin.IndexOf('\r') >= 0)
                        throw new ArgumentException("An allowed origin holds a line break", "origins");
                    lines.Append(origin).Append('\n');
                }
            }
            SetWebSocketAllowedOriginsText(lines.ToString());
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetWebSocketAllowedOriginsText(string lines);
    }
}
