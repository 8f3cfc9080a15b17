// A two-player duel over the transport: the server keeps both players' health, the client
// attacks three times and each attack is answered with the new health; then the client leaves.
// The role and the port come from ZELVA_GAME_ROLE and ZELVA_GAME_PORT. Each check prints
// "TD OK <name>" or "TD DIFF ..."; the last line is "TD END <ok> <diff>".
using System;
using System.Text;
using ZelvaEngine;
using ZelvaEngine.Networking;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    bool isServer, finished, disconnectSent;
    int hostId = -1, connectionId, reliableChannel, stateChannel, port;
    int serverHealth = 100, attacksSent, answers, attacksReceived;
    float startTime;
    byte[] buffer = new byte[1024];

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("TD OK " + name); }
        else { diff++; Debug.Log("TD DIFF " + name + ": got " + got + " expected " + expected); }
    }

    void Expect<T>(string name, Action action) where T : Exception
    {
        try { action(); Check(name, false, "no exception", typeof(T).Name); }
        catch (T) { Check(name, true, "", ""); }
        catch (Exception e) { Check(name, false, e.GetType().Name, typeof(T).Name); }
    }

    void Start()
    {
        isServer = Environment.GetEnvironmentVariable("ZELVA_GAME_ROLE") == "server";
        port = int.Parse(Environment.GetEnvironmentVariable("ZELVA_GAME_PORT") ?? "0");
        startTime = Time.realtimeSinceStartup;

        GlobalConfig global = new GlobalConfig();
        global.ThreadAwakeTimeout = 5;
        global.MaxPacketSize = 1800;
        NetworkTransport.Init(global);
        Check("transport started", NetworkTransport.IsStarted, NetworkTransport.IsStarted, true);
        Check("max packet size from the global config", NetworkTransport.GetMaxPacketSize() == 1800, NetworkTransport.GetMaxPacketSize(), 1800);

        ConnectionConfig config = new ConnectionConfig();
        Check("default packet size", config.PacketSize == 1500, config.PacketSize, 1500);
        config.DisconnectTimeout = 3000;
        reliableChannel = config.AddChannel(QosType.ReliableSequenced);
        stateChannel = config.AddChannel(QosType.Unreliable);
        Check("two channels", config.ChannelCount == 2 && reliableChannel == 0 && stateChannel == 1, config.ChannelCount, 2);
        Check("channel types", config.GetChannel((byte)reliableChannel) == QosType.ReliableSequenced && config.Channels[1].QOS == QosType.Unreliable,
              config.GetChannel((byte)reliableChannel), QosType.ReliableSequenced);
        Expect<IndexOutOfRangeException>("missing channel", () => config.GetChannel(7));
        Expect<ArgumentNullException>("topology without a config", () => new HostTopology(null, 2));
        Expect<ArgumentOutOfRangeException>("topology without connections", () => new HostTopology(config, 0));
        Expect<ArgumentNullException>("host without a topology", () => NetworkTransport.AddHost((HostTopology)null, 0));

        HostTopology topology = new HostTopology(config, 2);
        Expect<IndexOutOfRangeException>("missing special configuration", () => topology.GetSpecialConnectionConfig(1));
        Check("topology connections", topology.MaxDefaultConnections == 2, topology.MaxDefaultConnections, 2);
        Check("topology keeps a copy of the config", topology.DefaultConfig.ChannelCount == 2 && topology.DefaultConfig != config,
              topology.DefaultConfig.ChannelCount, 2);

        if (isServer)
        {
            hostId = NetworkTransport.AddHost(topology, port, "127.0.0.1");
            Check("server host opened", hostId >= 0, hostId, ">= 0");
            Debug.Log("TD listening " + port);
        }
        else
        {
            hostId = NetworkTransport.AddHost(topology, 0, "127.0.0.1");
            Check("client host opened", hostId >= 0, hostId, ">= 0");
            byte error = 77;
            connectionId = NetworkTransport.Connect(hostId, "127.0.0.1", port, 0, out error);
            Check("connect accepted", connectionId > 0 && (NetworkError)error == NetworkError.Ok, connectionId + " " + (NetworkError)error, "an ID, Ok");
            byte badError;
            NetworkTransport.Connect(hostId, "localhost", port, 0, out badError);
            Check("a host name is refused", (NetworkError)badError == NetworkError.WrongOperation, (NetworkError)badError, NetworkError.WrongOperation);
            byte simulatedError = 0;
            ConnectionSimulatorConfig simulation = new ConnectionSimulatorConfig(10, 20, 10, 20, 1f);
            int simulated = NetworkTransport.ConnectWithSimulator(hostId, "127.0.0.1", port, 0, out simulatedError, simulation);
            Check("a simulated connection is refused with an error", simulated == 0 && (NetworkError)simulatedError == NetworkError.WrongOperation,
                  simulated + " " + (NetworkError)simulatedError, "0 WrongOperation");
        }
    }

    void Send(int connection, string text)
    {
        byte[] bytes = Encoding.UTF8.GetBytes(text);
        byte error;
        bool sent = NetworkTransport.Send(hostId, connection, reliableChannel, bytes, bytes.Length, out error);
        if (!sent || (NetworkError)error != NetworkError.Ok)
            Check("send " + text, false, (NetworkError)error, NetworkError.Ok);
    }

    void Update()
    {
        if (finished)
            return;
        if (Time.realtimeSinceStartup - startTime > 20f)
        {
            Check("the duel finished in time", false, "attacks " + attacksSent + "/" + attacksReceived + " answers " + answers, "three rounds");
            Finish();
            return;
        }
        for (int n = 0; n < 20 && !finished; n++)
        {
            int recHost, recConnection, recChannel, size;
            byte error;
            NetworkEventType type = NetworkTransport.Receive(out recHost, out recConnection, out recChannel, buffer, buffer.Length, out size, out error);
            if (type == NetworkEventType.Nothing)
                break;
            if (isServer)
                OnServerEvent(type, recConnection, recChannel, size, (NetworkError)error);
            else
                OnClientEvent(type, recConnection, recChannel, size, (NetworkError)error);
        }
    }

    void OnServerEvent(NetworkEventType type, int connection, int channel, int size, NetworkError error)
    {
        switch (type)
        {
            case NetworkEventType.ConnectEvent:
                Check("server: player joined", error == NetworkError.Ok, error, NetworkError.Ok);
                connectionId = connection;
                int rttPort;
                ulong network;
                ushort node;
                byte infoError = 77;
                string address = NetworkTransport.GetConnectionInfo(hostId, connection, out rttPort, out network, out node, out infoError);
                Check("server: peer address", address == "127.0.0.1" && (NetworkError)infoError == NetworkError.Ok, address + " " + (NetworkError)infoError, "127.0.0.1 Ok");
                break;
            case NetworkEventType.DataEvent:
                string message = Encoding.UTF8.GetString(buffer, 0, size);
                Check("server: attack on the reliable channel", channel == reliableChannel && message.StartsWith("ATTACK "), channel + " " + message, "ATTACK n");
                int damage = int.Parse(message.Substring(7));
                serverHealth -= damage;
                attacksReceived++;
                Send(connection, "HEALTH " + serverHealth);
                break;
            case NetworkEventType.DisconnectEvent:
                Check("server: three attacks before the player left", attacksReceived == 3, attacksReceived, 3);
                Check("server: health after the duel", serverHealth == 100 - 10 - 20 - 30, serverHealth, 40);
                Check("server: a clean disconnect", error == NetworkError.Ok, error, NetworkError.Ok);
                Finish();
                break;
        }
    }

    void OnClientEvent(NetworkEventType type, int connection, int channel, int size, NetworkError error)
    {
        switch (type)
        {
            case NetworkEventType.ConnectEvent:
                Check("client: joined the server", connection == connectionId && error == NetworkError.Ok, connection + " " + error, connectionId + " Ok");
                Attack();
                break;
            case NetworkEventType.DataEvent:
                string message = Encoding.UTF8.GetString(buffer, 0, size);
                answers++;
                int expected = 100 - (answers == 1 ? 10 : answers == 2 ? 30 : 60);
                Check("client: answer " + answers, message == "HEALTH " + expected, message, "HEALTH " + expected);
                if (answers < 3)
                    Attack();
                else
                    Leave();
                break;
            case NetworkEventType.DisconnectEvent:
                // Our own disconnect comes back as an event once the transport has sent it.
                Check("client: not dropped by the server", disconnectSent && error == NetworkError.Ok, disconnectSent + " " + error, "our own disconnect");
                Finish();
                break;
        }
    }

    void Attack()
    {
        attacksSent++;
        Send(connectionId, "ATTACK " + (attacksSent * 10));
    }

    void Leave()
    {
        // One error variable for every call, as a game keeps it: each successful call must
        // report Ok, whatever an earlier call left in it.
        byte error = 77;
        int rtt = NetworkTransport.GetCurrentRtt(hostId, connectionId, out error);
        Check("client: round-trip time query", (NetworkError)error == NetworkError.Ok && rtt >= 0, rtt + " " + error, "Ok");
        error = 77;
        NetworkTransport.GetNetworkLostPacketNum(hostId, connectionId, out error);
        Check("client: lost packets query", (NetworkError)error == NetworkError.Ok, error, NetworkError.Ok);
        NetworkTransport.GetCurrentRtt(hostId, 99, out error);
        Check("client: query of an unknown connection", (NetworkError)error == NetworkError.WrongConnection, (NetworkError)error, NetworkError.WrongConnection);
        error = (byte)NetworkError.Timeout;
        bool left = NetworkTransport.Disconnect(hostId, connectionId, out error);
        disconnectSent = true;
        Check("client: disconnect", left && (NetworkError)error == NetworkError.Ok, left + " " + (NetworkError)error, "True Ok");
    }

    void Finish()
    {
        if (finished)
            return;
        finished = true;
        NetworkTransport.Shutdown();
        Debug.Log("TD END " + ok + " " + diff);
        Application.Quit();
    }
}
