/*
 * Checks how a package manifest is parsed, normalised, written back and merged. FileJson and
 * Content assemble the JSON text, WrapDocument puts it into a checksummed wrapper, and Parse hands
 * that to PromoManifest::Create and keeps both the manifest and the error text. The merge tests
 * take manifests parsed this way as their input. Results are flattened into "name=value" strings
 * and compared as whole lists, so a wrong order, a duplicate and a missing element all fail the
 * same comparison.
 */
#include "Plugin/promo/CrossPromotion/PackageManifest.h"

#include <gtest/gtest.h>

#include "Plugin/promo/CrossPromotion/PromoPackage.h"
#include "Plugin/promo/Resources/Resource.h"
#include "Plugin/promo/Tests/ZipTestsSupport.h"

namespace
{
using nbtest::ManifestContent;
using nbtest::TextResourceJson;
using nbtest::WrapDocument;

// Digests of 40 hexadecimal digits, the length the parser accepts. They are in upper case because
// Hex gives upper case and the tests compare the two as text; kDigestA also sorts before kDigestB,
// which the expected file order relies on.
const std::string kDigestA = "00112233445566778899AABBCCDDEEFF00112233";
const std::string kDigestB = "FFEEDDCCBBAA99887766554433221100FFEEDDCC";

// Both values go in unescaped, so they must not hold quotes or backslashes. The checksum may be
// malformed on purpose.
std::string FileJson(const std::string& name, const std::string& checksum)
{
    return "{\"filename\":\"" + name + "\",\"checksum\":\"" + checksum + "\"}";
}

// The files and resources are element lists without their brackets, joined by commas, and may be
// invalid on purpose. The extra text follows the package_id number directly, so it has to start
// with its own comma: ",\"update_url\":5" gives "package_id":1,"update_url":5,"files":[...].
std::string Content(const std::string& files, const std::string& resources, const std::string& extra = "",
                    int packageId = 1, const std::string& appId = "game")
{
    return "{\"app_id\":\"" + appId + "\",\"package_id\":" + std::to_string(packageId) + extra +
           ",\"files\":[" + files + "],\"resources\":[" + resources + "]}";
}

struct Parsed
{
    std::shared_ptr<nbx::PromoManifest> manifest;
    std::string error;
};

// The owner is passed by address and is static so that it outlives the manifests returned to the
// tests. On failure the manifest is null and the error holds the reason.
Parsed Parse(const std::string& wrapperText)
{
    static nbx::PromoPackage owner;
    Parsed parsed;
    nb::string error;
    parsed.manifest = nbx::PromoManifest::Create(&owner, wrapperText, error);
    parsed.error = error;
    return parsed;
}

std::string Hex(const nbx::Manifest::Checksum& checksum)
{
    return nbprv::Util::ToHexString(checksum.data(), checksum.size());
}

TEST(PackageManifest, ParseFailuresReportEveryBadElement)
{
    struct Case
    {
        const char* what;
        std::string content;
        std::string error;
    };
    // A wrong field of the document ends parsing with one message. Wrong elements of a list are
    // collected instead, one line for each, numbered from 0 in the order of the document. In the
    // long files case element 0 is good, 1 is a number, 2 has a 3-digit digest, 3 has none and 4
    // has 41 digits, so the report names 1 to 4.
    const Case cases[] = {
        {"no app_id", R"({"package_id":1,"files":[],"resources":[]})",
         "Value does not contain key \"app_id\""},
        {"package_id as text", R"({"app_id":"g","package_id":"1","files":[],"resources":[]})",
         "Value is expected to be number but is nb::string."},
        {"files as object", R"({"app_id":"g","package_id":1,"files":{},"resources":[]})",
         "Value is expected to be array but is object."},
        {"no resources", R"({"app_id":"g","package_id":1,"files":[]})",
         "Value does not contain key \"resources\""},
        {"bad files, all reported",
         Content(FileJson("a", kDigestA) + ",7," + FileJson("b", "abc") + ",{\"filename\":\"c\"}," +
                     FileJson("d", kDigestA + "0"),
                 ""),
         "File 1: Value is expected to be object but is number.\nFile 2: Invalid checksum length.\n"
         "File 3: Value does not contain key \"checksum\"\nFile 4: Invalid checksum length."},
        {"bad files stop before the resources", Content("3", "5"),
         "File 0: Value is expected to be object but is number."},
        {"bad resources, all reported",
         Content("", TextResourceJson("text.a", 1, "A") +
                         R"(,{"type":"foo","id":"x","version":1,"content":""},)" +
                         R"({"type":"tag","id":"t","version":1,"content":""},)" +
                         R"({"type":"text","id":"x","content":""})"),
         "Resource 1: \"foo\" is not know type of resource.\nResource 2: \nResource 3: "},
    };
    for (const Case& c : cases)
    {
        const Parsed parsed = Parse(WrapDocument(c.content));
        EXPECT_EQ(parsed.manifest, nullptr) << c.what;
        EXPECT_EQ(parsed.error, c.error) << c.what;
    }
    // The wrapper's own failures come through the same text.
    EXPECT_EQ(Parse(Content("", "")).error, "Value does not contain key \"checksum\"");
    nb::string error;
    // The document is valid here, so the null owner alone causes the refusal.
    EXPECT_EQ(nbx::PromoManifest::Create(nullptr, WrapDocument(Content("", "")), error), nullptr);
}

TEST(PackageManifest, FieldsAndTheirNormalForm)
{
    const std::string lower = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d";
    // Deliberately unsorted and repetitive. Of the six files b.png comes twice with one digest and
    // c.png three times with two digests, which leaves four. Of the four resources one remains per
    // identifier, which leaves two.
    const Parsed parsed = Parse(WrapDocument(
        Content(FileJson("b.png", kDigestA) + "," + FileJson("a.png", lower) + "," +
                    FileJson("b.png", kDigestA) + "," + FileJson("c.png", kDigestB) + "," +
                    FileJson("c.png", kDigestA) + "," + FileJson("c.png", kDigestB),
                TextResourceJson("text.z", 1, "Z1") + "," + TextResourceJson("text.a", 1, "A1") + "," +
                    TextResourceJson("text.z", 2, "Z2") + "," + TextResourceJson("text.a", 1, "A1 again"),
                ",\"update_url\":\"http://promo.example/nbpromo/resources/1?app_id=game\"", 42, "game")));
    ASSERT_NE(parsed.manifest, nullptr) << parsed.error;
    const nbx::PromoManifest& manifest = *parsed.manifest;
    EXPECT_EQ(manifest.GetAppId(), "game");
    EXPECT_EQ(manifest.GetPackageId(), 42);
    EXPECT_EQ(manifest.GetUpdateUrl().ToString(), "http://promo.example/nbpromo/resources/1?app_id=game");

    // Sorted by name; equal files once, same name with another digest kept.
    std::vector<std::string> files;
    for (const nbx::PromoManifest::File& file : manifest.GetFiles())
        files.push_back(file.filename + "=" + Hex(file.checksum));
    EXPECT_EQ(files,
              (std::vector<std::string>{"a.png=0A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D", "b.png=" + kDigestA,
                                        "c.png=" + kDigestA, "c.png=" + kDigestB}));

    // One resource per identifier, the highest version; of equal versions the first listed.
    std::vector<std::string> resources;
    for (const auto& resource : manifest.GetResources())
        resources.push_back(resource->GetId() + "@" + std::to_string(resource->GetVersion()) + "=" +
                            resource->AsText()->GetRawText(""));
    EXPECT_EQ(resources, (std::vector<std::string>{"text.a@1=A1", "text.z@2=Z2"}));

    // Written back: upper-case digests, the update address, and a text that parses again equal.
    const picojson::value written = parsed.manifest->Serialize();
    const std::string text = written.serialize();
    EXPECT_NE(text.find("0A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D"), std::string::npos);
    // The lower-case spelling is gone because the digest is kept as bytes and spelled anew when
    // written.
    EXPECT_EQ(text.find(lower), std::string::npos);
    // The written text gets a fresh wrapper and is parsed again. Equal output the second time
    // shows that the normal form is stable: sorting and removing duplicates change nothing
    // further.
    const Parsed again = Parse(WrapDocument(text));
    ASSERT_NE(again.manifest, nullptr) << again.error;
    EXPECT_EQ(again.manifest->Serialize().serialize(), text);
}

TEST(PackageManifest, OptionalUpdateAddress)
{
    struct Case
    {
        const char* extra;
        const char* address;
    };
    // An update_url that is a number or null counts as absent and does not make the manifest fail,
    // unlike the required fields above.
    const Case cases[] = {
        {"", ""},
        {",\"update_url\":5", ""},
        {",\"update_url\":null", ""},
        {",\"update_url\":\"https://a.example/next\"", "https://a.example/next"},
    };
    for (const Case& c : cases)
    {
        const Parsed parsed = Parse(WrapDocument(Content("", "", c.extra)));
        ASSERT_NE(parsed.manifest, nullptr) << c.extra << parsed.error;
        EXPECT_EQ(parsed.manifest->GetUpdateUrl().ToString(), c.address) << c.extra;
        // The key is written back just when there is an address, so a reader does not meet an
        // empty one.
        EXPECT_EQ(parsed.manifest->Serialize().contains("update_url"), *c.address != '\0') << c.extra;
    }
}

TEST(PackageManifest, MergeKeepsTheLatestFilesAndTheHighestVersions)
{
    // The two inputs pull in different directions. For shared.png the later manifest (revision 5)
    // wins with kDigestB, whatever the digests are. For resources the version decides: text.a
    // stays at version 2 from the older manifest although the newer one lists version 1, while
    // text.b moves from 1 to 4.
    const Parsed a = Parse(WrapDocument(
        Content(FileJson("shared.png", kDigestA) + "," + FileJson("only-a.png", kDigestA),
                TextResourceJson("text.a", 2, "A's") + "," + TextResourceJson("text.b", 1, "old b"),
                ",\"update_url\":\"http://a.example/\"", 3)));
    const Parsed b = Parse(WrapDocument(
        Content(FileJson("shared.png", kDigestB) + "," + FileJson("only-b.png", kDigestB),
                TextResourceJson("text.a", 1, "B's") + "," + TextResourceJson("text.b", 4, "new b"), "", 5)));
    ASSERT_NE(a.manifest, nullptr);
    ASSERT_NE(b.manifest, nullptr);

    // Declared before the merged manifest, which keeps this address, so that it is destroyed after
    // it.
    nbx::PromoPackage owner;
    std::shared_ptr<nbx::PromoManifest> merged = nbx::PromoManifest::Merge(&owner, {a.manifest, b.manifest});
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->GetOwner(), &owner);
    EXPECT_EQ(merged->GetPackageId(), 5);
    EXPECT_EQ(merged->GetAppId(), "game");
    EXPECT_TRUE(merged->GetUpdateUrl().IsEmpty()); // the last manifest's, which has none
    std::vector<std::string> files;
    for (const nbx::PromoManifest::File& file : merged->GetFiles())
        files.push_back(file.filename + "=" + Hex(file.checksum));
    EXPECT_EQ(files, (std::vector<std::string>{"only-a.png=" + kDigestA, "only-b.png=" + kDigestB,
                                               "shared.png=" + kDigestB}));
    std::vector<std::string> resources;
    for (const auto& resource : merged->GetResources())
    {
        resources.push_back(resource->GetId() + "=" + resource->AsText()->GetRawText(""));
        // Copies: the sources keep their own objects.
        for (const auto& source : {a.manifest, b.manifest})
            for (const auto& original : source->GetResources())
                EXPECT_NE(resource.get(), original.get());
    }
    EXPECT_EQ(resources, (std::vector<std::string>{"text.a=A's", "text.b=new b"}));

    // The merged document is checksummed and reads back with the same fields and digest.
    EXPECT_FALSE(merged->IsDirty());
    const std::string wrapper = merged->SerializeChecked(0).serialize(true);
    const Parsed reread = Parse(wrapper);
    ASSERT_NE(reread.manifest, nullptr) << reread.error;
    // Equal digests show that Merge had already computed the checksum of the combined content, not
    // taken over one from a source.
    EXPECT_EQ(reread.manifest->GetChecksum(), merged->GetChecksum());
    EXPECT_EQ(reread.manifest->Serialize().serialize(), merged->Serialize().serialize());

    // A list of one: a copy with its own resources.
    std::shared_ptr<nbx::PromoManifest> single = nbx::PromoManifest::Merge(&owner, {a.manifest});
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->Serialize().serialize(), a.manifest->Serialize().serialize());
    EXPECT_NE(single->GetResources().front().get(), a.manifest->GetResources().front().get());
}

TEST(PackageManifest, MergeRefusesBrokenChains)
{
    // Manifests without files or resources, so that a refusal can come from the revision or the
    // application identifier alone.
    auto make = [](int packageId, const std::string& appId)
    { return Parse(WrapDocument(Content("", "", "", packageId, appId))).manifest; };
    nbx::PromoPackage owner;
    struct Case
    {
        const char* what;
        std::vector<std::shared_ptr<nbx::PromoManifest>> list;
    };
    // Revisions must rise strictly from one element to the next, and the application must stay the
    // same. In 1, 7, 4 the first step is fine and 7 to 4 breaks the chain, although the last
    // revision is still above the first.
    const Case cases[] = {
        {"same revision", {make(5, "game"), make(5, "game")}},
        {"decreasing revision", {make(5, "game"), make(3, "game")}},
        {"other application", {make(3, "game"), make(5, "other")}},
        {"broken in the middle", {make(1, "game"), make(7, "game"), make(4, "game")}},
        {"empty element", {make(1, "game"), nullptr}},
        {"empty list", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nbx::PromoManifest::Merge(&owner, c.list), nullptr) << c.what;
    EXPECT_EQ(nbx::PromoManifest::Merge(nullptr, {make(1, "game")}), nullptr);
    // Gaps are allowed: 1, 2, 9 rises at each step, and that is enough.
    EXPECT_NE(nbx::PromoManifest::Merge(&owner, {make(1, "game"), make(2, "game"), make(9, "game")}),
              nullptr);
}
} // namespace
