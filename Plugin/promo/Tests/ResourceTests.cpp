#include "Plugin/promo/Resources/Resource.h"

#include <gtest/gtest.h>

#include "Plugin/promo/Client.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/Resources/ResourceRef.h"
#include "Plugin/promo/Tests/PromoTestsSupport.h"
#include "Plugin/promo/Tests/ZipTestsSupport.h"
#include "Plugin/promo/Utilities/RunTimeVariables.h"

namespace
{
picojson::value Json(const std::string& text)
{
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_EQ(error, "") << text;
    return value;
}

struct Made
{
    std::shared_ptr<nbx::Resource> resource;
    std::string readerErrors;
    std::vector<std::string> logged;
};

Made Make(const std::string& description)
{
    nbtest::LogCapture capture;
    nbx::JsonReader reader;
    Made made;
    made.resource = nbx::Resource::Create(reader, Json(description));
    made.readerErrors = reader.GetErrorText();
    for (const nbtest::LogRecord& record : capture.Records())
    {
        if (record.kind == 'e')
            made.logged.push_back(record.message);
    }
    return made;
}

// A started client whose language list is the given one (system language first when the
// passed one differs), for the tests that choose descriptors by language.
class ClientWithLanguages
{
public:
    ClientWithLanguages(const char* system, const char* passed)
        : m_Registered(&m_Host), m_All("LC_ALL", nullptr), m_Messages("LC_MESSAGES", nullptr),
          m_Lang("LANG", system)
    {
        m_Client = nbx::Client::Create("game", passed);
    }
    ~ClientWithLanguages() { nbx::Client::Destroy(); }
    nbx::Client* Get() const { return m_Client; }

private:
    nbtest::PromoTestHost m_Host;
    nbtest::ScopedHost m_Registered;
    nbtest::ScopedEnvironment m_All, m_Messages, m_Lang;
    nbx::Client* m_Client = nullptr;
};

TEST(Resource, DescriptionsThatFailAndWhy)
{
    struct Case
    {
        const char* description;
        const char* readerErrors;
        const char* logged; // the one error record, or "" for none
    };
    const Case cases[] = {
        {R"({"type":"foo","id":"x","version":1,"content":"t"})", "\"foo\" is not know type of resource.", ""},
        {R"({"type":"Text","id":"x","version":1,"content":"t"})", "\"Text\" is not know type of resource.",
         ""},
        {R"({"type":"tag","id":"x","version":1,"content":"t"})", "", ""},
        {R"(["type","text"])", "Value is expected to be object but is array.", ""},
        {R"({"id":"x","version":1,"content":"t"})", "Value does not contain key \"type\"", ""},
        {R"({"type":3,"id":"x","version":1,"content":"t"})",
         "Value is expected to be nb::string but is number.", ""},
        {R"({"type":"text","version":1,"content":"t"})", "", "Resource: Invalid resource identifier."},
        {R"({"type":"text","id":7,"version":1,"content":"t"})", "", "Resource: Invalid resource identifier."},
        {R"({"type":"text","id":"x","content":"t"})", "", "Resource: Invalid resource version."},
        {R"({"type":"text","id":"x","version":"1","content":"t"})", "",
         "Resource: Invalid resource version."},
        {R"({"type":"text","id":"x","version":1})", "",
         "Resource: Failed to parse descriptor: Invalid text value type."},
        {R"({"type":"text","id":"x","version":1,"content":{"en":"t"}})", "",
         "Resource: Failed to find default value."},
        {R"({"type":"text","id":"x","version":1,"content":{}})", "",
         "Resource: Failed to find default value."},
        {R"({"type":"image","id":"x","version":1,"content":{"default":"a.png","de":5,"en":"b.png"}})", "",
         "Resource: Failed to parse descriptor for \"de\" language: Invalid filename value type."},
        {R"({"type":"link","id":"x","version":1,"content":[1]})", "",
         "Resource: Failed to parse descriptor: Invalid href value type."},
        {R"({"type":"font","id":"x","version":1,"content":"a.ttf"})", "",
         "Resource: Failed to parse descriptor: Invalid base value type."},
        {R"({"type":"font","id":"x","version":1,"content":{"default":["a.ttf",2]}})", "",
         "Resource: Failed to parse descriptor for \"default\" language: Invalid fallback font"},
    };
    for (const Case& c : cases)
    {
        const Made made = Make(c.description);
        EXPECT_EQ(made.resource, nullptr) << c.description;
        EXPECT_EQ(made.readerErrors, c.readerErrors) << c.description;
        EXPECT_EQ(made.logged, std::string(c.logged).empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{c.logged})
            << c.description;
    }
}

TEST(Resource, KindsReadTheirValues)
{
    const Made image = Make(R"({"type":"image","id":"image.a","version":2.9,"content":"a.png"})");
    ASSERT_NE(image.resource, nullptr);
    EXPECT_EQ(image.resource->GetType(), nbx::Resource::Type::Image);
    EXPECT_EQ(image.resource->GetId(), "image.a");
    EXPECT_EQ(image.resource->GetVersion(), 2);
    ASSERT_NE(image.resource->AsImage(), nullptr);
    EXPECT_EQ(image.resource->AsImage()->GetFileName(), "a.png");
    EXPECT_EQ(image.resource->AsText(), nullptr);
    EXPECT_EQ(image.resource->AsFont(), nullptr);
    EXPECT_TRUE(image.resource->GetDescriptors().empty());

    const Made font = Make(R"({"type":"font","id":"font.f","version":-3.7,"content":{"default":["base.ttf",
        "fallback1.ttf","fallback2.ttf"],"ja":["ja.ttf"],"ko":[]}})");
    ASSERT_NE(font.resource, nullptr);
    EXPECT_EQ(font.resource->GetVersion(), -3);
    const nbx::FontResource* fonts = font.resource->AsFont();
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->GetFontNames(), (std::vector<nb::string>{"base.ttf", "fallback1.ttf", "fallback2.ttf"}));
    auto descriptorNames = [&](const char* tag)
    {
        return static_cast<const nbx::FontResource::FontDescriptor&>(*font.resource->GetDescriptor(tag))
            .fontNames;
    };
    EXPECT_EQ(descriptorNames("ja"), std::vector<nb::string>{"ja.ttf"});
    EXPECT_EQ(descriptorNames("ko"), std::vector<nb::string>{});
    EXPECT_EQ(descriptorNames("fr"), descriptorNames("default"));
    EXPECT_EQ(font.resource->FindDescriptor("fr"), nullptr);
    EXPECT_EQ(font.resource->FindDescriptor("default"), nullptr); // the default is not a language

    const Made link = Make(R"({"type":"link","id":"link.l","version":1e12,"content":{"default":"http://a/",
        "de":"http://b/"}})");
    ASSERT_NE(link.resource, nullptr);
    EXPECT_EQ(link.resource->GetVersion(), INT32_MAX);
    EXPECT_EQ(link.resource->AsLink()->GetHref("de"), "http://b/");
    EXPECT_EQ(link.resource->AsLink()->GetHref("fr"), "http://a/");
    EXPECT_EQ(link.resource->AsLink()->GetUri().ToString(), "http://a/");
}

TEST(Resource, TextsAndLinksExpandRunTimeVariables)
{
    nbx::SetRunTimeVariable("resource_test_player", "Ada");
    const Made text =
        Make(R"({"type":"text","id":"t","version":1,"content":"Hello $(rt:resource_test_player)!"})");
    ASSERT_NE(text.resource, nullptr);
    EXPECT_EQ(text.resource->AsText()->GetText(), "Hello Ada!");
    EXPECT_EQ(text.resource->AsText()->GetRawText(""), "Hello $(rt:resource_test_player)!");

    const Made link =
        Make(R"j({"type":"link","id":"l","version":1,"content":"http://x/?p=$(rt:resource_test_player)"})j");
    ASSERT_NE(link.resource, nullptr);
    EXPECT_EQ(link.resource->AsLink()->GetUri().GetQuery(), "p=Ada");
    // An address that does not parse after expansion gives the empty address.
    const Made broken = Make(R"({"type":"link","id":"l","version":1,"content":"http://[bad"})");
    ASSERT_NE(broken.resource, nullptr);
    EXPECT_TRUE(broken.resource->AsLink()->GetUri().ToString().empty());
}

TEST(Resource, OnlyTheFirstLanguageIsTried)
{
    const char* description =
        R"({"type":"text","id":"t","version":1,"content":{"default":"D","en":"E","de":"G"}})";
    const char* enAndDefault = R"({"type":"text","id":"t","version":1,"content":{"default":"D","en":"E"}})";
    const char* plain = R"({"type":"text","id":"t","version":1,"content":"P"})";
    struct Case
    {
        const char* system;
        const char* passed;
        std::vector<nb::string> languages;
        const char* description;
        const char* text;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", nullptr, {"de"}, description, "G"},
        {"en_GB.UTF-8", "de", {"de", "en"}, description, "G"},
        {"en_GB.UTF-8", "de", {"de", "en"}, enAndDefault, "D"}, // "en" is second: not tried
        {"en_GB.UTF-8", nullptr, {"en"}, enAndDefault, "E"},
        {"en_GB.UTF-8", "fr", {"fr", "en"}, plain, "P"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        ClientWithLanguages client(c.system, c.passed);
        ASSERT_NE(client.Get(), nullptr);
        ASSERT_EQ(client.Get()->GetLanguages(), c.languages);
        const Made made = Make(c.description);
        ASSERT_NE(made.resource, nullptr);
        EXPECT_EQ(made.resource->AsText()->GetText(), c.text) << c.description << " " << c.languages.front();
        EXPECT_EQ(nbx::Resource::GetCurrentLanguage(), c.languages.front());
    }
    // Without a client there is no language: the default.
    const Made made = Make(description);
    EXPECT_EQ(made.resource->AsText()->GetText(), "D");
    EXPECT_EQ(nbx::Resource::GetCurrentLanguage(), "");
}

TEST(Resource, SerializeReadsBackIntoAnEqualResource)
{
    const char* descriptions[] = {
        R"({"content":"a.png","id":"image.a","type":"image","version":4})",
        R"({"content":{"de":"b.png","default":"a.png"},"id":"image.b","type":"image","version":1})",
        R"({"content":"Hi","id":"text.t","type":"text","version":0})",
        R"({"content":{"default":"http://a/","fr":"http://f/"},"id":"link.l","type":"link","version":7})",
        R"({"content":{"default":["a.ttf","b.ttf"],"ja":[]},"id":"font.f","type":"font","version":2})",
    };
    for (const char* description : descriptions)
    {
        const Made made = Make(description);
        ASSERT_NE(made.resource, nullptr) << description;
        const std::string written = made.resource->Serialize().serialize();
        EXPECT_EQ(written, Json(description).serialize());
        const Made again = Make(written);
        ASSERT_NE(again.resource, nullptr) << written;
        EXPECT_EQ(again.resource->Serialize().serialize(), written);

        // A clone is a new object of the same kind over the same descriptors.
        std::shared_ptr<nbx::Resource> clone = made.resource->Clone();
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone.get(), made.resource.get());
        EXPECT_EQ(clone->GetType(), made.resource->GetType());
        EXPECT_EQ(clone->Serialize().serialize(), written);
        EXPECT_EQ(clone->GetDefaultDescriptor(), made.resource->GetDefaultDescriptor());
    }
    EXPECT_STREQ(nbx::Resource::TypeToName(static_cast<nbx::Resource::Type>(9)), "");
    nbx::Resource::Type type;
    EXPECT_TRUE(nbx::Resource::TypeFromName("font", type));
    EXPECT_EQ(type, nbx::Resource::Type::Font);
    EXPECT_FALSE(nbx::Resource::TypeFromName("fonts", type));
}
} // namespace

namespace
{
// A started client whose promotion client loaded the shipped package; its checks go to a port
// where nothing listens.
class ClientWithPackage
{
public:
    explicit ClientWithPackage(const std::vector<std::string>& resources) : m_Registered(&m_Host)
    {
        const std::string app = m_Host.folder + "/app";
        m_Host.SetApplicationFolder(app);
        nbtest::WriteBytes(app + "/xpromo-game.json", nbtest::WrapDocument(nbtest::ConfigContent(
                                                          "game", "http://127.0.0.1:9/nbpromo/json/1")));
        nbtest::PackageZip("game", 1, {{"a.png", "png"}}, resources).Write(app + "/xpromo-game.zip");
        nbx::PromoClient::SetServiceAddress("http://127.0.0.1:9/");
        m_Client = nbx::Client::Create("game", "en");
    }
    ~ClientWithPackage()
    {
        nbx::Client::Destroy();
        nbx::PromoClient::ReadServiceAddressFromEnvironment();
    }
    nbx::Client* Get() const { return m_Client; }

private:
    nbtest::PromoTestHost m_Host;
    nbtest::ScopedHost m_Registered;
    nbx::Client* m_Client = nullptr;
};

TEST(ResourceRef, ReferencesFindTheCurrentPackagesResourcesAndHoldItsContext)
{
    ClientWithPackage client({nbtest::TextResourceJson("text.title", 1, "Title"),
                              R"({"type":"image","id":"image.tile.1","version":1,"content":"a.png"})"});
    ASSERT_NE(client.Get(), nullptr);
    ASSERT_NE(nbx::GetCurrentResources().get(), nullptr);

    nbx::ResourceRef<nbx::TextResource> title("text.title");
    ASSERT_TRUE(title.IsValid());
    EXPECT_EQ(title->GetText(), "Title");
    EXPECT_EQ(title.GetHolder().get(), client.Get()->GetPromoClient()->GetContext().get());
    nbx::BasicResourceRef<nbx::Resource> plain("image.tile.1");
    ASSERT_TRUE(plain.IsValid());
    EXPECT_EQ(plain->AsImage()->GetFileName(), "a.png");

    const nbx::ResourceRef<nbx::ImageResource> otherKind("text.title");
    const nbx::ResourceRef<nbx::TextResource> unknown("text.none");
    const nbx::ResourceRef<nbx::TextResource> caseDiffers("Text.Title");
    EXPECT_FALSE(otherKind.IsValid());
    EXPECT_EQ(otherKind.GetHolder(), nullptr);
    EXPECT_FALSE(unknown.IsValid());
    EXPECT_EQ(unknown.GetHolder(), nullptr);
    EXPECT_FALSE(caseDiffers.IsValid());

    // Copies share the holder; references key ordered maps by identifier.
    const long holders = title.GetHolder().use_count();
    nbx::ResourceRef<nbx::TextResource> copy = title;
    EXPECT_EQ(copy.GetHolder().use_count(), holders + 1);
    std::map<nbx::ResourceRef<nbx::TextResource>, int> keyed{{title, 1}, {unknown, 2}, {caseDiffers, 3}};
    EXPECT_EQ(keyed.begin()->first.GetId(), "Text.Title");
    EXPECT_EQ(keyed.rbegin()->first.GetId(), "text.title");

    // An access without a holding context is reported.
    nbtest::LogCapture capture;
    EXPECT_EQ(unknown.operator->(), nullptr);
    const std::vector<nbtest::LogRecord> records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 'a');
    EXPECT_EQ(records[0].message, "m_Resources");
}

TEST(ResourceRef, NothingIsFoundWithoutAClient)
{
    EXPECT_EQ(nbx::GetCurrentResources(), nullptr);
    EXPECT_FALSE(nbx::ResourceRef<nbx::TextResource>("text.title").IsValid());
    EXPECT_EQ(nbx::FindResource(nullptr, "text.title"), nullptr);
    const nbx::BasicResourceRef<nbx::Resource> empty;
    EXPECT_EQ(empty.GetId(), "");
    EXPECT_FALSE(empty.IsValid());
}
} // namespace

namespace
{
TEST(ResourceRef, PlaceholdersReadTextAndLinkResourcesOfTheCurrentPackage)
{
    ClientWithPackage client(
        {R"({"type":"text","id":"text.greeting","version":1,"content":{"default":"Hello",)"
         R"("de":"Hallo"}})",
         R"({"type":"link","id":"link.site","version":1,"content":"http://x.example/"})",
         nbtest::TextResourceJson("text.line", 1, "$(text.greeting), $(rt:client_id)!")});
    ASSERT_NE(client.Get(), nullptr);
    struct Case
    {
        const char* text;
        const char* language;
        const char* expanded;
    };
    const Case cases[] = {
        {"$(text:text.greeting) $(link:link.site)", "de", "Hallo http://x.example/"},
        {"$(text.greeting)", "fr", "Hello"},
        {"$(text:link.site)|$(link:text.greeting)|$(text:none)", "en", "||"},
        {"[$(text.line)]", "de", "[Hallo, game!]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nbx::ExpandVariables(c.text, c.language), c.expanded) << c.text;
    EXPECT_EQ(nbx::ResourceRef<nbx::TextResource>("text.line")->GetText(), "Hello, game!");
}
} // namespace
