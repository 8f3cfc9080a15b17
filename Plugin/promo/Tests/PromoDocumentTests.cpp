#include "Plugin/promo/CrossPromotion/Manifest.h"

#include <gtest/gtest.h>

#include <cctype>

#include "Plugin/promo/CrossPromotion/PromoConfig.h"
#include "Plugin/promo/Tests/PromoDocumentTestsSupport.h"

namespace
{
// A document with two fields, enough to see what the wrapper does with a derived document.
class NoteDocument : public nbx::Manifest
{
public:
    bool Parse(nbx::JsonReader& reader, const picojson::value& content) override
    {
        return reader.Read(content, "title", title) && reader.Read(content, "count", count);
    }
    picojson::value Serialize() override
    {
        picojson::object content;
        content["title"] = picojson::value(title);
        content["count"] = picojson::value(static_cast<double>(count));
        return picojson::value(content);
    }

    nb::string title;
    int count = 0;
};

std::string ChecksumText(const picojson::value& wrapper)
{
    return wrapper.get("checksum").is<std::string>() ? wrapper.get("checksum").get<std::string>() : "";
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

TEST(CheckedDocument, WrittenDocumentParsesBackWithEqualFieldsAndChecksum)
{
    NoteDocument written;
    written.title = "Caf\xc3\xa9 \"quoted\"";
    written.count = 42;
    EXPECT_EQ(written.GetSizeHint(), 0u);
    const picojson::value wrapper = written.SerializeChecked(0);
    EXPECT_EQ(written.GetSizeHint(), nbx::Manifest::kDefaultSizeHint);

    // The checksum covers picojson's compact content text followed by the integrity text, in
    // upper-case digits.
    const std::string checksum = ChecksumText(wrapper);
    EXPECT_EQ(checksum, nbx::Manifest::ComputeChecksum(wrapper.get("content").serialize() +
                                                       nbx::Manifest::kIntegrityText));
    EXPECT_EQ(checksum.size(), 40u);
    for (const char c : checksum)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << checksum;

    // Files are written indented; the reader does not care.
    const std::string text = wrapper.serialize(true);
    NoteDocument read;
    ASSERT_TRUE(read.ParseChecked(text)) << read.GetParseErrors();
    EXPECT_EQ(read.title, written.title);
    EXPECT_EQ(read.count, written.count);
    EXPECT_EQ(read.GetSizeHint(), text.size() + nbx::Manifest::kSizeHintMargin);
    EXPECT_EQ(read.GetDocument().serialize(), wrapper.serialize());

    // The same bytes as those the written checksum names, and as a second writing gives.
    NoteDocument again;
    ASSERT_TRUE(again.ParseChecked(read.SerializeChecked(0).serialize()));
    EXPECT_EQ(again.GetChecksum(), read.GetChecksum());
    nbx::JsonReader reader;
    nbx::Manifest::Checksum decoded{};
    ASSERT_TRUE(nbx::Manifest::ParseChecksum(reader, checksum, decoded));
    EXPECT_EQ(read.GetChecksum(), decoded);
    EXPECT_NE(decoded, nbx::Manifest::Checksum{});
}

TEST(CheckedDocument, WrapperTextsThatFailNameTheReason)
{
    const std::string content = "{\"title\":\"t\",\"count\":1}";
    const std::string good = nbtest::WrapDocument(content);
    const std::string digits = Lower(nbx::Manifest::ComputeChecksum(content + nbx::Manifest::kIntegrityText));
    auto wrap = [](const std::string& checksum, const std::string& body)
    { return "{\"checksum\":" + checksum + ",\"content\":" + body + "}"; };
    struct Case
    {
        const char* name;
        std::string text;
        bool parses;
        std::string error;
    };
    const Case cases[] = {
        {"upper-case digits", good, true, ""},
        {"lower-case digits", wrap("\"" + digits + "\"", content), true, ""},
        {"39 digits", wrap("\"" + digits.substr(1) + "\"", content), false, "Invalid checksum length."},
        {"41 digits", wrap("\"" + digits + "0\"", content), false, "Invalid checksum length."},
        {"bare document", content, false, "Value does not contain key \"checksum\""},
        {"no content", "{\"checksum\":\"" + digits + "\"}", false, "Value does not contain key \"content\""},
        {"content array", wrap("\"" + digits + "\"", "[1,2]"), false,
         "Value is expected to be object but is array."},
        {"checksum number", wrap("12", content), false, "Value is expected to be nb::string but is number."},
        {"outer array", "[" + good + "]", false, "Value is expected to be object but is array."},
        {"not JSON", good.substr(0, good.size() - 1), false, "JSON parse error: "},
        {"derived field missing", nbtest::WrapDocument("{\"title\":\"t\"}"), false,
         "Value does not contain key \"count\""},
    };
    for (const Case& c : cases)
    {
        NoteDocument document;
        EXPECT_EQ(document.ParseChecked(c.text), c.parses) << c.name;
        if (c.parses)
        {
            EXPECT_EQ(document.GetParseErrors(), "") << c.name;
            EXPECT_EQ(document.title, "t") << c.name;
        }
        else
            EXPECT_EQ(document.GetParseErrors().rfind(c.error, 0), 0u)
                << c.name << ": " << document.GetParseErrors();
    }
}

TEST(CheckedDocument, ChecksumDigitsDecodeHighDigitFirst)
{
    nbx::JsonReader reader;
    nbx::Manifest::Checksum out{};
    ASSERT_TRUE(nbx::Manifest::ParseChecksum(reader, "00ff10Ab" + std::string(32, '0'), out));
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0x10);
    EXPECT_EQ(out[3], 0xAB);
    // An odd length fails too, leaving the output alone.
    out.fill(7);
    EXPECT_FALSE(nbx::Manifest::ParseChecksum(reader, std::string(1, 'a'), out));
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(reader.GetErrorText(), "Invalid checksum length.");
}

TEST(CheckedDocument, UpdateChecksumRebuildsOnlyADirtyDocument)
{
    NoteDocument document;
    ASSERT_TRUE(document.ParseChecked(nbtest::WrapDocument("{\"title\":\"a\",\"count\":1}")));
    const nbx::Manifest::Checksum before = document.GetChecksum();
    document.count = 2;
    document.UpdateChecksum(0);
    EXPECT_EQ(document.GetChecksum(), before) << "not marked dirty";

    document.MarkDirty();
    document.UpdateChecksum(0);
    EXPECT_FALSE(document.IsDirty());
    EXPECT_NE(document.GetChecksum(), before);
    NoteDocument reread;
    ASSERT_TRUE(reread.ParseChecked(document.GetDocument().serialize()));
    EXPECT_EQ(reread.count, 2);
    EXPECT_EQ(reread.GetChecksum(), document.GetChecksum());
}

TEST(PromoConfig, ContentsParseOrFailAtTheFirstBadMember)
{
    struct Case
    {
        const char* name;
        std::string content;
        bool parses;
        std::string error;
    };
    const Case cases[] = {
        {"full", nbtest::ConfigContent("app", "https://promo.example/nbpromo/json/1?app_id=app&package_id=4"),
         true, ""},
        {"empty lists",
         "{\"app_id\":\"app\",\"rotor_categories\":[],\"rotor_elements\":[],\"update_url\":\"http://h/\"}",
         true, ""},
        {"invalid update address",
         "{\"app_id\":\"app\",\"rotor_categories\":[],\"rotor_elements\":[],\"update_url\":\"http://a b\"}",
         true, ""},
        {"tag is a string",
         "{\"app_id\":\"app\",\"rotor_categories\":[],\"rotor_elements\":[{\"id\":\"g\",\"tags\":[\"new\"]}],"
         "\"update_url\":\"http://h/\"}",
         false, "Value is expected to be object but is nb::string."},
        {"category name is a number",
         "{\"app_id\":\"app\",\"rotor_categories\":[],\"rotor_elements\":[{\"id\":\"g\",\"categories\":[3]}],"
         "\"update_url\":\"http://h/\"}",
         false, "Value is expected to be nb::string but is number."},
        {"category without name",
         "{\"app_id\":\"app\",\"rotor_categories\":[{\"id\":\"c\"}],\"rotor_elements\":[],\"update_url\":"
         "\"http://h/\"}",
         false, "Value does not contain key \"name\""},
        {"no update address", "{\"app_id\":\"app\",\"rotor_categories\":[],\"rotor_elements\":[]}", false,
         "Value does not contain key \"update_url\""},
        {"application id is a number",
         "{\"app_id\":5,\"rotor_categories\":[],\"rotor_elements\":[],\"update_url\":\"http://h/\"}", false,
         "Value is expected to be nb::string but is number."},
    };
    for (const Case& c : cases)
    {
        nbx::PromoConfig config;
        EXPECT_EQ(config.Initialize(nullptr, nbtest::WrapDocument(c.content)), c.parses) << c.name;
        EXPECT_EQ(config.GetParseErrors(), c.error) << c.name;
        EXPECT_EQ(static_cast<bool>(nbx::PromoConfig::Create(nullptr, nbtest::WrapDocument(c.content))),
                  c.parses)
            << c.name;
    }
}

TEST(PromoConfig, FieldsKeepDocumentOrderAndSerialisingDropsTheCategories)
{
    const std::string content =
        "{\"app_id\":\"app\",\"extra\":true,"
        "\"rotor_categories\":[{\"id\":\"c2\",\"name\":\"B\"},{\"id\":\"c1\",\"name\":\"A\"}],"
        "\"rotor_elements\":[{\"id\":\"z\",\"tags\":[{\"t\":1},{\"t\":2}],\"categories\":[\"c2\",\"c1\"]},"
        "{\"id\":\"a\"}],\"update_url\":\"HTTP://Promo.Example/nbpromo/json/1?app_id=app&package_id=3\"}";
    int owner = 0;
    auto* ownerPointer = reinterpret_cast<nbx::PromoClient*>(&owner);
    std::shared_ptr<nbx::PromoConfig> config =
        nbx::PromoConfig::Create(ownerPointer, nbtest::WrapDocument(content));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->GetOwner(), ownerPointer);
    EXPECT_EQ(config->GetApplicationId(), "app");
    ASSERT_EQ(config->GetRotorCategories().size(), 2u);
    EXPECT_EQ(config->GetRotorCategories()[0].id, "c2");
    EXPECT_EQ(config->GetRotorCategories()[1].name, "A");
    ASSERT_EQ(config->GetRotorElements().size(), 2u);
    const nbx::PromoConfig::RotorElement& first = config->GetRotorElements()[0];
    EXPECT_EQ(first.id, "z");
    ASSERT_EQ(first.tags.size(), 2u);
    EXPECT_EQ(first.tags[1].at("t").get<double>(), 2);
    EXPECT_EQ(first.categories, (std::vector<nb::string>{"c2", "c1"}));
    EXPECT_TRUE(config->GetRotorElements()[1].tags.empty());
    EXPECT_TRUE(config->GetRotorElements()[1].categories.empty());
    EXPECT_EQ(config->GetUpdateUri().ToString(),
              "http://promo.example/nbpromo/json/1?app_id=app&package_id=3");

    const picojson::value written = config->Serialize();
    EXPECT_FALSE(written.contains("rotor_categories"));
    EXPECT_FALSE(written.contains("extra"));
    EXPECT_EQ(written.get("rotor_elements").get(1).serialize(),
              "{\"categories\":[],\"id\":\"a\",\"tags\":[]}");
    EXPECT_EQ(written.get("update_url").get<std::string>(), config->GetUpdateUri().ToString());
    nbx::PromoConfig reread;
    EXPECT_FALSE(reread.ParseChecked(config->SerializeChecked(0).serialize()));
    EXPECT_EQ(reread.GetParseErrors(), "Value does not contain key \"rotor_categories\"");
}
