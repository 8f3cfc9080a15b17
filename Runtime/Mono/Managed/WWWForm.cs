using System;
using System.Collections.Generic;
using System.IO;
using System.Text;

namespace ZelvaEngine
{
    // Form fields for an HTTP POST (WWW, ZelvaWebRequest.Post): URL-encoded while it holds only
    // text fields, multipart once binary data is added. Field and file names and content types
    // must not hold line breaks: they would end the part's header lines.
    public sealed class WWWForm
    {
        private readonly List<byte[]> m_FormData = new List<byte[]>();
        private readonly List<string> m_FieldNames = new List<string>();
        private readonly List<string> m_FileNames = new List<string>();
        private readonly List<string> m_Types = new List<string>();
        private readonly byte[] m_Boundary;
        private bool m_ContainsFiles;

        public WWWForm()
        {
            const string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
            System.Random random = new System.Random();
            m_Boundary = new byte[40];
            for (int i = 0; i < m_Boundary.Length; ++i)
                m_Boundary[i] = (byte)letters[random.Next(letters.Length)];
        }

        public void AddField(string fieldName, string value) { AddField(fieldName, value, Encoding.UTF8); }
        public void AddField(string fieldName, string value, Encoding e)
        {
            CheckHeaderText(fieldName, "fieldName");
            if (e == null)
                throw new ArgumentNullException("e");
            m_FieldNames.Add(fieldName);
            m_FileNames.Add(null);
            m_FormData.Add(e.GetBytes(value ?? ""));
            m_Types.Add("text/plain; charset=\"" + e.WebName + "\"");
        }
        public void AddField(string fieldName, int i) { AddField(fieldName, i.ToString(System.Globalization.CultureInfo.InvariantCulture)); }

        public void AddBinaryData(string fieldName, byte[] contents) { AddBinaryData(fieldName, contents, null, null); }
        public void AddBinaryData(string fieldName, byte[] contents, string fileName) { AddBinaryData(fieldName, contents, fileName, null); }
        public void AddBinaryData(string fieldName, byte[] contents, string fileName, string mimeType)
        {
            CheckHeaderText(fieldName, "fieldName");
            if (contents == null)
                throw new ArgumentNullException("contents");
            if (fileName == null)
                fileName = fieldName + ".dat";
            CheckHeaderText(fileName, "fileName");
            if (mimeType == null)
                mimeType = "application/octet-stream";
            CheckHeaderText(mimeType, "mimeType");
            m_ContainsFiles = true;
            m_FieldNames.Add(fieldName);
            m_FileNames.Add(fileName);
            m_FormData.Add(contents);
            m_Types.Add(mimeType);
        }

        private static void CheckHeaderText(string text, string argument)
        {
            if (text == null)
                throw new ArgumentNullException(argument);
            if (text.IndexOf('\r') >= 0 || text.IndexOf('\n') >= 0)
                throw new ArgumentException("The form's " + argument + " must not hold a line break", argument);
        }

        // The content type of the body.
        public Dictionary<string, string> headers
        {
            get
            {
                Dictionary<string, string> result = new Dictionary<string, string>();
                if (m_ContainsFiles)
                    result["Content-Type"] = "multipart/form-data; boundary=\"" + Encoding.ASCII.GetString(m_Boundary) + "\"";
                else
                    result["Content-Type"] = "application/x-www-form-urlencoded";
                return result;
            }
        }

        // The encoded body.
        public byte[] data
        {
            get
            {
                MemoryStream body = new MemoryStream();
                if (m_ContainsFiles)
                {
                    for (int i = 0; i < m_FormData.Count; ++i)
                    {
                        Write(body, "--");
                        body.Write(m_Boundary, 0, m_Boundary.Length);
                        Write(body, "\r\nContent-Type: " + m_Types[i] + "\r\n");
                        Write(body, "Content-disposition: form-data; name=\"" + QuotedText(m_FieldNames[i]) + "\"");
                        if (m_FileNames[i] != null)
                            Write(body, "; filename=\"" + QuotedText(m_FileNames[i]) + "\"");
                        Write(body, "\r\n\r\n");
                        body.Write(m_FormData[i], 0, m_FormData[i].Length);
                        Write(body, "\r\n");
                    }
                    Write(body, "--");
                    body.Write(m_Boundary, 0, m_Boundary.Length);
                    Write(body, "--\r\n");
                }
                else
                {
                    for (int i = 0; i < m_FormData.Count; ++i)
                    {
                        if (i > 0)
                            Write(body, "&");
                        Write(body, WWW.EscapeURL(m_FieldNames[i]));
                        Write(body, "=");
                        byte[] escaped = WWW.EscapeBytes(m_FormData[i]);
                        body.Write(escaped, 0, escaped.Length);
                    }
                }
                return body.ToArray();
            }
        }

        private static string QuotedText(string text) { return text.Replace("\"", "%22"); }

        private static void Write(MemoryStream stream, string text)
        {
            byte[] bytes = Encoding.UTF8.GetBytes(text);
            stream.Write(bytes, 0, bytes.Length);
        }
    }

    public sealed partial class WWW
    {
        // A POST of the form's fields with its content type.
        public WWW(string url, WWWForm form)
        {
            if (form == null)
                throw new ArgumentNullException("form");
            Dictionary<string, string> formHeaders = form.headers;
            string[] flat = new string[formHeaders.Count * 2];
            int i = 0;
            foreach (KeyValuePair<string, string> pair in formHeaders) { flat[i++] = pair.Key; flat[i++] = pair.Value; }
            InitWWW(url, form.data, flat);
        }

        // Version v of a bundle is cached as the hash (0, 0, 0, v).
        public static WWW LoadFromCacheOrDownload(string url, int version) { return LoadFromCacheOrDownload(url, version, 0); }
        public static WWW LoadFromCacheOrDownload(string url, int version, uint crc)
        {
            return new WWW(url, Caching.VersionHash(version), crc);
        }

        // URL escaping of form fields: letters, digits and "-_.~" stay, a space becomes "+",
        // every other byte of the UTF-8 text "%XX".
        public static string EscapeURL(string s) { return EscapeURL(s, Encoding.UTF8); }
        public static string EscapeURL(string s, Encoding e)
        {
            if (s == null)
                return null;
            if (e == null)
                throw new ArgumentNullException("e");
            return Encoding.ASCII.GetString(EscapeBytes(e.GetBytes(s)));
        }
        public static string UnEscapeURL(string s) { return UnEscapeURL(s, Encoding.UTF8); }
        public static string UnEscapeURL(string s, Encoding e)
        {
            if (s == null)
                return null;
            if (e == null)
                throw new ArgumentNullException("e");
            MemoryStream bytes = new MemoryStream();
            for (int i = 0; i < s.Length; ++i)
            {
                char c = s[i];
                int high, low;
                if (c == '+')
                    bytes.WriteByte((byte)' ');
                else if (c == '%' && i + 2 < s.Length && (high = HexValue(s[i + 1])) >= 0 && (low = HexValue(s[i + 2])) >= 0)
                {
                    bytes.WriteByte((byte)(high * 16 + low));
                    i += 2;
                }
                else
                {
                    byte[] encoded = e.GetBytes(c.ToString());
                    bytes.Write(encoded, 0, encoded.Length);
                }
            }
            byte[] raw = bytes.ToArray();
            return e.GetString(raw, 0, raw.Length);
        }

        internal static byte[] EscapeBytes(byte[] input)
        {
            const string hex = "0123456789ABCDEF";
            MemoryStream output = new MemoryStream(input.Length);
            foreach (byte b in input)
            {
                bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_' || b == '.' || b == '~';
                if (plain)
                    output.WriteByte(b);
                else if (b == ' ')
                    output.WriteByte((byte)'+');
                else
                {
                    output.WriteByte((byte)'%');
                    output.WriteByte((byte)hex[b >> 4]);
                    output.WriteByte((byte)hex[b & 15]);
                }
            }
            return output.ToArray();
        }

        private static int HexValue(char c)
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        }
    }

    public sealed partial class Caching
    {
        // Version v of a bundle stands for the hash (0, 0, 0, v), in the same cache folder.
        internal static Hash128 VersionHash(int version) { return new Hash128(0u, 0u, 0u, (uint)version); }
        public static bool IsVersionCached(string url, int version) { return IsVersionCached(url, VersionHash(version)); }
        public static bool MarkAsUsed(string url, int version) { return MarkAsUsed(url, VersionHash(version)); }
    }
}
