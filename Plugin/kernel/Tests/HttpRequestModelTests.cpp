/*
 * Checks the HttpRequest value type without any network: the spelling of the vocabulary constants,
 * the headers that SetBody derives from a body, and what a copy shares with its source. Setting a
 * body writes Content-Type and, where the length can be known, Content-Length into the same header
 * map that callers edit. That map ignores letter case, so the tests look names up in varying
 * spellings.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/Network/Http/HttpRequest.h"
#include "Plugin/kernel/Network/Http/HttpVocabulary.h"

using namespace nbprv;

namespace
{
// Adds nothing to BaseStream, whose defaults make a stream that cannot seek and so has no length
// to announce.
class UnseekableStream : public BaseStream
{
};

// Reads from the start wherever the position was, so the stream must be seekable and know its
// length. The text is cut to the count that Read returns, which lets a short read show up as a
// difference.
std::string ReadAll(const std::shared_ptr<IStream>& stream)
{
    std::string text(stream->GetLength(), '\0');
    stream->Seek(0, SeekOrigin::Begin);
    text.resize(stream->Read(text.data(), static_cast<uint32_t>(text.size())));
    return text;
}
} // namespace

TEST(HttpVocabularyTests, SpellingOfTheWords)
{
    const std::vector<std::pair<const nb::string*, const char*>> cases = {
        {&HttpMethod::Get, "GET"},
        {&HttpMethod::Patch, "PATCH"},
        {&HttpHeader::TE, "TE"},
        {&HttpHeader::ETag, "ETag"},
        {&HttpHeader::WwwAuthenticate, "WWW-Authenticate"},
        {&HttpHeader::ContentMd5, "Content-MD5"},
        {&HttpHeader::Referer, "Referer"},
        {&HttpHeader::ContentType, "Content-Type"},
        {&MimeType::Text, "text"},
        {&MimeType::ApplicationJsonUtf8, "application/json; charset=utf-8"},
        {&MimeType::TextPlainUtf16Le, "text/plain; charset=utf-16le"},
        {&MimeType::ApplicationOctetStream, "application/octet-stream"},
    };
    for (const auto& [constant, text] : cases)
        EXPECT_EQ(*constant, text);
}

TEST(HttpRequestModelTests, DefaultRequestIsEmpty)
{
    HttpRequest request;
    EXPECT_EQ(request.GetMethod(), "");
    EXPECT_TRUE(request.GetUri().IsEmpty());
    EXPECT_TRUE(request.GetHeaders().empty());
    EXPECT_EQ(request.GetBody(), nullptr);
    EXPECT_EQ(request.GetResponseStream(), nullptr);

    HttpRequest withUri(Uri("http://h/x"), HttpMethod::Post);
    EXPECT_EQ(withUri.GetMethod(), "POST");
    EXPECT_EQ(withUri.GetUri().GetPath(), "/x");
}

TEST(HttpRequestModelTests, TextBodySetsTypeAndLength)
{
    struct Case
    {
        std::string body;
        const char* length;
    };
    // The empty text is still a body: the request gets a stream and a Content-Length of "0",
    // unlike a request without SetBody, whose body is null.
    for (const Case& c : {Case{"abc", "3"}, Case{"", "0"}})
    {
        HttpRequest request(HttpMethod::Post);
        request.SetBody(c.body, MimeType::TextPlain);
        EXPECT_EQ(request.GetHeaders().at("Content-Type"), "text/plain");
        EXPECT_EQ(request.GetHeaders().at("Content-Length"), c.length);
        ASSERT_NE(request.GetBody(), nullptr);
        EXPECT_FALSE(request.GetBody()->CanWrite());
        EXPECT_EQ(ReadAll(request.GetBody()), c.body);
    }
    HttpRequest bytes;
    bytes.SetBody(std::vector<uint8_t>{1, 2, 3, 4}, MimeType::ApplicationOctetStream);
    EXPECT_EQ(bytes.GetHeaders().at("content-length"), "4");
}

// All three bodies go into the same request, so each step must replace what the last one left: 6
// becomes 5, and the unseekable stream removes the length instead of leaving the outdated 5.
TEST(HttpRequestModelTests, StreamBodyLengthOnlyWhenSeekable)
{
    HttpRequest request;
    request.SetBody("abcdef", MimeType::TextPlain);
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    request.SetBody(MemoryStream::Create(data, 5, false, true), MimeType::ApplicationOctetStream);
    EXPECT_EQ(request.GetHeaders().at(HttpHeader::ContentLength), "5");
    request.SetBody(std::make_shared<UnseekableStream>(), MimeType::ApplicationOctetStream);
    EXPECT_EQ(request.GetHeaders().count(HttpHeader::ContentLength), 0u);
    EXPECT_EQ(request.GetHeaders().at(HttpHeader::ContentType), "application/octet-stream");
}

TEST(HttpRequestModelTests, HeaderNamesIgnoreCase)
{
    HttpRequest request;
    request.SetBody("abc", MimeType::TextPlain);
    // Finds the existing Content-Type entry despite the spelling. The size stays 2, for the type
    // and the length.
    request.GetHeaders()["content-type"] = "text/json";
    EXPECT_EQ(request.GetHeaders().size(), 2u);
    EXPECT_EQ(request.GetHeaders().at(HttpHeader::ContentType), "text/json");
}

// Headers and method belong to each copy, while the body and the response stream are the same
// objects in both. Reading the body through one request therefore moves the position for the
// other.
TEST(HttpRequestModelTests, CopyHasOwnHeadersAndSharesStreams)
{
    HttpRequest original(Uri("http://h/a"), HttpMethod::Get);
    original.SetBody("abc", MimeType::TextPlain);
    original.SetResponseStream(MemoryStream::Create());
    HttpRequest copy(original);
    copy.GetHeaders()["X-Extra"] = "1";
    copy.SetMethod(HttpMethod::Put);
    EXPECT_EQ(original.GetHeaders().count("X-Extra"), 0u);
    EXPECT_EQ(original.GetMethod(), "GET");
    EXPECT_EQ(copy.GetBody(), original.GetBody());
    EXPECT_EQ(copy.GetResponseStream(), original.GetResponseStream());

    HttpRequest assigned;
    assigned = copy;
    const HttpRequest& self = assigned;
    // Assigning a request to itself must leave its method and headers as they were.
    assigned = self;
    EXPECT_EQ(assigned.GetMethod(), "PUT");
    EXPECT_EQ(assigned.GetHeaders().at("x-extra"), "1");
    // Clearing the assigned request must not reach its source, which keeps Content-Type,
    // Content-Length and X-Extra.
    assigned.GetHeaders().clear();
    EXPECT_EQ(copy.GetHeaders().size(), 3u);
}
