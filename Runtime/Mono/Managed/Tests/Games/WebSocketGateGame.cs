// A browser game's server: the transport's WebSocket host takes only the pages of the game's own
// site. The script opens the host on a free port of 127.0.0.1, names its site as the one allowed
// origin, then knocks on its own door with handshakes written by hand over a TCP socket: one
// from the site, one from another site, one without an origin, one that asks for no protocol or
// another one. Only the site's is upgraded and seen as a connect event; once the list is
// cleared any origin is taken again. Each check prints "WG OK <name>" or "WG DIFF ..."; the last
// line is "WG END <ok> <diff>".
using System;
using System.Net;
using System.Net.Sockets;
using System.Text;
using ZelvaEngine;
using ZelvaEngine.Networking;

public class SamplePlayer : MonoBehaviour
{
    const string Site = "https://duel.example";
    const string GameProtocol = "Sec-WebSocket-Protocol: zelvagame\r\n";
    int ok, diff, port;
    byte[] buffer = new byte[256];

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("WG OK " + name); }
        else { diff++; Debug.Log("WG DIFF " + name + ": got " + got + " expected " + expected); }
    }

    void Expect<T>(string name, Action action) where T : Exception
    {
        try { action(); Check(name, false, "no exception", typeof(T).Name); }
        catch (T) { Check(name, true, "", ""); }
        catch (Exception e) { Check(name, false, e.GetType().Name, typeof(T).Name); }
    }

    static int FreePort()
    {
        TcpListener listener = new TcpListener(IPAddress.Loopback, 0);
        listener.Start();
        int found = ((IPEndPoint)listener.LocalEndpoint).Port;
        listener.Stop();
        return found;
    }

    // Sends an opening handshake with the given headers; the status line of the answer, or
    // "closed" when the host ends the connection without one. The client stays open when
    // upgraded, so that the host sees it connected.
    string Knock(string headers, out TcpClient client)
    {
        client = new TcpClient();
        client.Connect(IPAddress.Loopback, port);
        NetworkStream stream = client.GetStream();
        stream.ReadTimeout = 5000;
        string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" + headers + "\r\n";
        byte[] bytes = Encoding.ASCII.GetBytes(request);
        stream.Write(bytes, 0, bytes.Length);
        StringBuilder answer = new StringBuilder();
        try
        {
            while (answer.ToString().IndexOf("\r\n\r\n") < 0)
            {
                int n = stream.Read(buffer, 0, buffer.Length);
                if (n <= 0)
                    break;
                answer.Append(Encoding.ASCII.GetString(buffer, 0, n));
            }
        }
        catch (Exception)
        {
            // A reset or the time-out: no answer.
        }
        string text = answer.ToString();
        int end = text.IndexOf("\r\n");
        return end > 0 ? text.Substring(0, end) : "closed";
    }

    // The transport's next event of the WebSocket host within a few seconds.
    NetworkEventType NextEvent(out int connection)
    {
        connection = -1;
        float until = Time.realtimeSinceStartup + 3.0f;
        while (Time.realtimeSinceStartup < until)
        {
            int host, channel, size;
            byte error;
            NetworkEventType type = NetworkTransport.Receive(out host, out connection, out channel, buffer, buffer.Length, out size, out error);
            if (type != NetworkEventType.Nothing)
                return type;
            System.Threading.Thread.Sleep(5);
        }
        return NetworkEventType.Nothing;
    }

    void Knocks(string name, string headers, bool taken)
    {
        TcpClient client;
        string status = Knock(headers, out client);
        bool upgraded = status.StartsWith("HTTP/1.1 101");
        Check(name + ": answer", upgraded == taken, status, taken ? "HTTP/1.1 101" : "no upgrade");
        int connection;
        NetworkEventType type = taken ? NextEvent(out connection) : NetworkEventType.Nothing;
        if (taken)
            Check(name + ": connect event", type == NetworkEventType.ConnectEvent, type, NetworkEventType.ConnectEvent);
        client.Close();
        if (taken)
        {
            type = NextEvent(out connection);
            Check(name + ": disconnect event", type == NetworkEventType.DisconnectEvent, type, NetworkEventType.DisconnectEvent);
        }
        else
        {
            // Nothing reached the script for a refused client.
            int none;
            byte error;
            int host, channel, size;
            type = NetworkTransport.Receive(out host, out none, out channel, buffer, buffer.Length, out size, out error);
            Check(name + ": no event", type == NetworkEventType.Nothing, type, NetworkEventType.Nothing);
        }
    }

    void Start()
    {
        NetworkTransport.Init();
        Expect<ArgumentException>("an empty origin", () => NetworkTransport.SetWebSocketAllowedOrigins(""));
        Expect<ArgumentException>("an origin with a line break", () => NetworkTransport.SetWebSocketAllowedOrigins(Site + "\n"));
        NetworkTransport.SetWebSocketAllowedOrigins(Site);

        ConnectionConfig config = new ConnectionConfig();
        config.AddChannel(QosType.Reliable);
        port = FreePort();
        int host = NetworkTransport.AddWebsocketHost(new HostTopology(config, 4), port, "127.0.0.1");
        Check("websocket host", host == 65534, host, 65534);

        Knocks("the site", GameProtocol + "Origin: " + Site + "\r\n", true);
        Knocks("the site in capitals", GameProtocol + "Origin: HTTPS://DUEL.EXAMPLE\r\n", true);
        Knocks("another site", GameProtocol + "Origin: https://elsewhere.example\r\n", false);
        Knocks("no origin", GameProtocol, false);
        Knocks("no protocol", "Origin: " + Site + "\r\n", false);
        Knocks("another protocol", "Sec-WebSocket-Protocol: chat\r\nOrigin: " + Site + "\r\n", false);
        Knocks("a list naming the game's protocol", "Sec-WebSocket-Protocol: chat, zelvagame\r\nOrigin: " + Site + "\r\n", true);

        NetworkTransport.SetWebSocketAllowedOrigins();
        Knocks("another site once any origin is taken", GameProtocol + "Origin: https://elsewhere.example\r\n", true);

        NetworkTransport.Shutdown();
        Debug.Log("WG END " + ok + " " + diff);
        Application.Quit();
    }
}
