#pragma once
// The kernel's HTTP words: request methods, header field names in their canonical
// capitalisation and media types. Process-wide strings built when the library loads, so every
// HTTP component writes and compares the same characters. Header maps compare names without
// regard to case; these constants are the spelling used when a header is written.
#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
struct HttpMethod
{
    static const nb::string Get;
    static const nb::string Post;
    static const nb::string Put;
    static const nb::string Delete;
    static const nb::string Head;
    static const nb::string Options;
    static const nb::string Trace;
    static const nb::string Connect;
    static const nb::string Merge;
    static const nb::string Patch;
};

struct HttpHeader
{
    static const nb::string Accept;
    static const nb::string AcceptCharset;
    static const nb::string AcceptEncoding;
    static const nb::string AcceptLanguage;
    static const nb::string AcceptRanges;
    static const nb::string Age;
    static const nb::string Allow;
    static const nb::string Authorization;
    static const nb::string CacheControl;
    static const nb::string Connection;
    static const nb::string ContentEncoding;
    static const nb::string ContentLanguage;
    static const nb::string ContentLength;
    static const nb::string ContentLocation;
    static const nb::string ContentMd5;
    static const nb::string ContentRange;
    static const nb::string ContentType;
    static const nb::string Date;
    static const nb::string ETag;
    static const nb::string Expect;
    static const nb::string Expires;
    static const nb::string From;
    static const nb::string Host;
    static const nb::string IfMatch;
    static const nb::string IfModifiedSince;
    static const nb::string IfNoneMatch;
    static const nb::string IfRange;
    static const nb::string IfUnmodifiedSince;
    static const nb::string LastModified;
    static const nb::string Location;
    static const nb::string MaxForwards;
    static const nb::string Pragma;
    static const nb::string ProxyAuthenticate;
    static const nb::string ProxyAuthorization;
    static const nb::string Range;
    static const nb::string Referer;
    static const nb::string RetryAfter;
    static const nb::string Server;
    static const nb::string TE;
    static const nb::string Trailer;
    static const nb::string TransferEncoding;
    static const nb::string Upgrade;
    static const nb::string UserAgent;
    static const nb::string Vary;
    static const nb::string Via;
    static const nb::string Warning;
    static const nb::string WwwAuthenticate;
};

struct MimeType
{
    static const nb::string ApplicationAtomXml;
    static const nb::string ApplicationHttp;
    static const nb::string ApplicationJavascript;
    static const nb::string ApplicationJson;
    static const nb::string ApplicationJsonUtf8;
    static const nb::string ApplicationOctetStream;
    static const nb::string ApplicationFormUrlEncoded;
    static const nb::string ApplicationXJavascript;
    static const nb::string ApplicationXml;
    static const nb::string ApplicationZip;
    static const nb::string MessageHttp;
    static const nb::string Text;
    static const nb::string TextJavascript;
    static const nb::string TextJson;
    static const nb::string TextPlain;
    static const nb::string TextPlainUtf16;
    static const nb::string TextPlainUtf16Le;
    static const nb::string TextPlainUtf8;
    static const nb::string TextXJavascript;
    static const nb::string TextXJson;
};
} // namespace nbprv
