using System;
using ZelvaEngine;

// Managed calls of the legacy networking bindings: the null checks, the kit's time in seconds,
// the players, view IDs, pings, the master-server settings and its host list.
public static class NetworkProbe
{
    static string Try(Func<string> action)
    {
        try { return action(); }
        catch (Exception e) { return e.GetType().FullName + ":" + e.Message; }
    }

    // A view wrapper without a native object, and a bit stream without a packer.
    public static string NullObjects()
    {
        NetworkView view = new NetworkView();
        BitStream stream = new BitStream();
        int value = 3;
        return Try(() => view.group.ToString()) + "|" + Try(() => { view.RPC("Hit", RPCMode.All); return "sent"; }) + "|" +
               Try(() => { stream.Serialize(ref value); return "packed"; }) + "|" + Try(() => stream.isReading.ToString());
    }

    public static double Time() { return Network.time; }

    public static string Connections()
    {
        NetworkPlayer[] players = Network.connections;
        string text = players.Length.ToString();
        foreach (NetworkPlayer player in players)
            text += "," + player.ToString();
        return text;
    }

    public static string MaxConnections()
    {
        Network.maxConnections = -1;
        return Network.maxConnections.ToString();
    }

    // The second connected player's GUID and that of a player no record has.
    public static string Guids() { return Network.connections[1].guid + "|" + new NetworkPlayer().guid; }

    public static string Facilitator()
    {
        Network.natFacilitatorIP = "10.1.2.5";
        return Network.natFacilitatorIP + "|" + Network.natFacilitatorPort;
    }

    public static string Security()
    {
        Network.InitializeSecurity();
        return Network.peerType.ToString();
    }

    // The peer's own key before and after security is on, and the expected server key as set
    // (upper-case digits read back lower-case), refused when malformed, and cleared.
    public static string SecurityKeys()
    {
        string before = Network.securityPublicKey;
        Network.InitializeSecurity();
        string own = Network.securityPublicKey;
        Network.expectedServerPublicKey = own.ToUpper();
        string expected = Network.expectedServerPublicKey;
        Network.expectedServerPublicKey = "12xy";
        string kept = Network.expectedServerPublicKey;
        Network.expectedServerPublicKey = "";
        return before.Length + "|" + own.Length + "|" + (expected == own) + "|" + (kept == own) + "|" +
               Network.expectedServerPublicKey.Length;
    }

    // The peer's incoming password as set and cleared, and the ping of a player without a connection.
    public static string PasswordAndPing()
    {
        Network.incomingPassword = "pa55";
        string set = Network.incomingPassword;
        Network.incomingPassword = "";
        return set + "|" + Network.incomingPassword.Length + "|" + Network.GetLastPing(new NetworkPlayer()) + "|" +
               Network.GetAveragePing(new NetworkPlayer());
    }

    public static string Settings()
    {
        Network.sendRate = 30.5f;
        Network.isMessageQueueRunning = false;
        bool queue = Network.isMessageQueueRunning;
        Network.isMessageQueueRunning = true;
        Network.proxyIP = "10.1.2.3";
        Network.proxyPort = 4000;
        Network.proxyPassword = "relay";
        Network.connectionTesterIP = "10.1.2.4";
        Network.connectionTesterPort = 4001;
        Network.logLevel = NetworkLogLevel.Informational;
        return (Network.sendRate == 30.5f) + "|" + queue + "|" + Network.proxyIP + ":" + Network.proxyPort + "|" + Network.proxyPassword + "|" +
               Network.connectionTesterIP + ":" + Network.connectionTesterPort + "|" + Network.logLevel + "|" + Network.peerType + "|" +
               Network.isServer + "|" + Network.isClient + "|" + Network.player;
    }

    public static string ViewIDs()
    {
        NetworkViewID unassigned = NetworkViewID.unassigned;
        NetworkMessageInfo info = new NetworkMessageInfo();
        return unassigned.ToString() + "|" + (unassigned == NetworkViewID.unassigned) + "|" + (info.networkView == null) + "|" +
               (NetworkView.Find(unassigned) == null);
    }

    public static string DestroyedPing()
    {
        Ping ping = new Ping("127.0.0.1");
        string ip = ping.ip;
        ping.DestroyPing();
        ping.DestroyPing();
        return ip + "|" + ping.isDone + "|" + Try(() => ping.time.ToString());
    }

    public static string MasterServerSettings()
    {
        MasterServer.ipAddress = "127.0.0.1";
        MasterServer.port = 23470;
        MasterServer.updateRate = 5;
        MasterServer.dedicatedServer = true;
        MasterServer.ClearHostList();
        return MasterServer.ipAddress + ":" + MasterServer.port + "|" + MasterServer.updateRate + "|" + MasterServer.dedicatedServer + "|" +
               MasterServer.PollHostList().Length;
    }

    // The host list as scripts see it: name, players, addresses, port, password flag, comment, GUID.
    public static string HostList()
    {
        string text = "";
        foreach (HostData host in MasterServer.PollHostList())
            text += host.gameType + "/" + host.gameName + "/" + host.connectedPlayers + "/" + host.playerLimit + "/" +
                    string.Join(",", host.ip) + "/" + host.port + "/" + host.passwordProtected + "/" + host.useNat + "/" +
                    host.comment + "/" + host.guid + ";";
        return text;
    }
}
