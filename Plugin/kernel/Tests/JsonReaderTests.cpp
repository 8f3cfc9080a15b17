/*
 * Checks how nbx::JsonReader parses text, reads typed values and reports errors. Most tests turn a
 * literal into a picojson value through a shared helper, then hand it to a separate reader, so the
 * error text under test comes from that reader alone. Failures return false, leave the output as
 * it was, add one line to the error text and set a flag that later successes do not clear.
 * Table-driven cases build a new reader per row because this state accumulates.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Plugin/kernel/Utilities/JsonReader.h"

namespace
{
// Parses with a reader of its own, so callers' readers stay without errors. EXPECT_TRUE is used
// because gtest's ASSERT macros cannot return from a non-void function; after a failed parse the
// test is marked failed but still runs on with the returned value.
picojson::value ParseOrFail(const std::string& text)
{
    nbx::JsonReader reader;
    picojson::value value;
    EXPECT_TRUE(reader.Parse(text, value)) << reader.GetErrorText();
    return value;
}

TEST(JsonReaderTest, StartsEmptyAndNotFailed)
{
    nbx::JsonReader reader;
    EXPECT_EQ(reader.GetErrorText(), "");
    EXPECT_FALSE(reader.HasFailed());
}

TEST(JsonReaderTest, TypeNames)
{
    // Names are per JSON type, not per value: true and false both give "bool". Strings are
    // reported as "nb::string", the same spelling the wrong-type messages use.
    const struct
    {
        const char* json;
        const char* name;
    } cases[] = {
        {"null", "null"},        {"true", "bool"}, {"false", "bool"},       {"-1.5", "number"},
        {"\"x\"", "nb::string"}, {"[1]", "array"}, {"{\"a\":1}", "object"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(nbx::JsonReader::GetValueTypeName(ParseOrFail(c.json)), c.name) << c.json;
}

TEST(JsonReaderTest, ReadsEachTypeFromAnObject)
{
    const picojson::value doc =
        ParseOrFail(R"({"i": 7, "d": 2.5, "s": "text", "o": {"k": 1}, "a": [1, 2, 3]})");
    // One reader serves all five reads, so the HasFailed and GetErrorText checks at the end cover
    // every one of them. The type of each output variable selects the conversion.
    nbx::JsonReader reader;
    int i = 0;
    double d = 0;
    nb::string s;
    picojson::object o;
    picojson::array a;
    EXPECT_TRUE(reader.Read(doc, "i", i));
    EXPECT_TRUE(reader.Read(doc, "d", d));
    EXPECT_TRUE(reader.Read(doc, "s", s));
    EXPECT_TRUE(reader.Read(doc, "o", o));
    EXPECT_TRUE(reader.Read(doc, "a", a));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(s, "text");
    // This has to stop the test on failure: operator[] on a missing key would insert a null value,
    // and get<double>() on that is invalid.
    ASSERT_EQ(o.count("k"), 1u);
    EXPECT_EQ(o["k"].get<double>(), 1.0);
    // Guards the a[2] access below against an out-of-range index.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[2].get<double>(), 3.0);
    EXPECT_FALSE(reader.HasFailed());
    EXPECT_EQ(reader.GetErrorText(), "");
}

TEST(JsonReaderTest, IntegersTruncateTowardZeroAndSaturateOutsideTheRange)
{
    // Fractions are dropped toward zero, so -2.9 gives -2 rather than -3, and 2147483647.9 still
    // fits as INT_MAX. Values beyond int are clamped: 1e300 becomes INT_MAX and still counts as a
    // success.
    const struct
    {
        const char* json;
        int expected;
    } cases[] = {
        {"2.9", 2},
        {"-2.9", -2},
        {"-0.5", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483647.9", INT_MAX},
        {"1e300", INT_MAX},
        {"-1e300", INT_MIN},
    };
    for (const auto& c : cases)
    {
        // The row number is a pointer difference, which works only while c is a reference into
        // cases; a copied element would have an unrelated address.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.json);
        nbx::JsonReader reader;
        // 12345 matches no expected value, so a conversion that succeeds without writing its
        // output is caught.
        int out = 12345;
        EXPECT_TRUE(reader.Convert(ParseOrFail(c.json), out)) << c.json;
        EXPECT_EQ(out, c.expected) << c.json;
        EXPECT_FALSE(reader.HasFailed());
    }
}

TEST(JsonReaderTest, MissingKeyMessageAndUnchangedOutput)
{
    const picojson::value doc = ParseOrFail(R"({"present": 1})");
    nbx::JsonReader reader;
    // A nonzero start value shows that the failed read neither writes nor resets the output.
    int out = 99;
    EXPECT_FALSE(reader.Read(doc, "absent", out));
    EXPECT_EQ(out, 99);
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_EQ(reader.GetErrorText(), "Value does not contain key \"absent\"");

    // A value that is not an object gives the same message.
    nbx::JsonReader other;
    picojson::value member;
    EXPECT_FALSE(other.GetMember(ParseOrFail("[1]"), "present", member));
    EXPECT_EQ(other.GetErrorText(), "Value does not contain key \"present\"");
}

TEST(JsonReaderTest, WrongTypeMessages)
{
    const picojson::value doc =
        ParseOrFail(R"({"number": 12, "text": "t", "flag": true, "nothing": null, "list": [], "map": {}})");
    // expectedType only picks the branch below, and so the output type. The message uses the
    // reader's own names, which is why int and double rows both expect "number".
    const struct
    {
        const char* key;
        const char* expectedType;
        const char* message;
    } cases[] = {
        {"number", "string", "Value is expected to be nb::string but is number."},
        {"text", "int", "Value is expected to be number but is nb::string."},
        {"flag", "double", "Value is expected to be number but is bool."},
        {"nothing", "object", "Value is expected to be object but is null."},
        {"map", "array", "Value is expected to be array but is object."},
        {"list", "object", "Value is expected to be object but is array."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.key);
        nbx::JsonReader reader;
        // Held as std::string so that == compares characters; on two const char* it would compare
        // addresses.
        const std::string type = c.expectedType;
        // Starts as true so the EXPECT_FALSE below passes only if Read really returned false.
        bool ok = true;
        if (type == "string")
        {
            nb::string out = "keep";
            ok = reader.Read(doc, c.key, out);
            EXPECT_EQ(out, "keep");
        }
        else if (type == "int")
        {
            int out = 5;
            ok = reader.Read(doc, c.key, out);
            EXPECT_EQ(out, 5);
        }
        else if (type == "double")
        {
            double out = 5;
            ok = reader.Read(doc, c.key, out);
            EXPECT_EQ(out, 5);
        }
        else if (type == "object")
        {
            picojson::object out;
            ok = reader.Read(doc, c.key, out);
            EXPECT_TRUE(out.empty());
        }
        else
        {
            picojson::array out;
            ok = reader.Read(doc, c.key, out);
            EXPECT_TRUE(out.empty());
        }
        EXPECT_FALSE(ok) << c.key;
        EXPECT_TRUE(reader.HasFailed()) << c.key;
        EXPECT_EQ(reader.GetErrorText(), c.message) << c.key;
    }
}

TEST(JsonReaderTest, ErrorsAccumulateOneLinePerFailureInReadingOrder)
{
    const picojson::value doc = ParseOrFail(R"({"name": 3, "size": 4})");
    nbx::JsonReader reader;
    nb::string name;
    int size = 0;
    int width = 0;
    EXPECT_FALSE(reader.Read(doc, "name", name));
    EXPECT_TRUE(reader.Read(doc, "size", size)); // a success between failures adds nothing
    EXPECT_FALSE(reader.Read(doc, "width", width));
    EXPECT_EQ(size, 4);
    // Lines are separated by a newline with none at the end, and the successful "size" read
    // between the failures leaves no blank line.
    EXPECT_EQ(reader.GetErrorText(),
              "Value is expected to be nb::string but is number.\nValue does not contain key \"width\"");
    EXPECT_TRUE(reader.HasFailed());

    // Later successes never clear the flag.
    EXPECT_TRUE(reader.Read(doc, "size", size));
    EXPECT_TRUE(reader.HasFailed());
}

TEST(JsonReaderTest, AddErrorFormats)
{
    // Errors can also be added directly with printf-style arguments; they set the failed flag and
    // join the text just as read failures do.
    nbx::JsonReader reader;
    reader.AddError("element %d of \"%s\"", 3, "list");
    reader.AddError("second");
    EXPECT_EQ(reader.GetErrorText(), "element 3 of \"list\"\nsecond");
    EXPECT_TRUE(reader.HasFailed());
}

TEST(JsonReaderTest, ArrayElementsThroughConvert)
{
    const picojson::value doc = ParseOrFail(R"({"sizes": [1, 2.7, "three", 4]})");
    nbx::JsonReader reader;
    picojson::array sizes;
    ASSERT_TRUE(reader.Read(doc, "sizes", sizes));
    std::vector<int> values;
    // A failed element is skipped and the loop goes on: 1 gives 1, 2.7 truncates to 2, "three"
    // adds an error line, and 4 is still converted. The message does not say which element failed.
    for (const picojson::value& element : sizes)
    {
        int v = 0;
        if (reader.Convert(element, v))
            values.push_back(v);
    }
    EXPECT_EQ(values, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(reader.GetErrorText(), "Value is expected to be number but is nb::string.");
}

TEST(JsonReaderTest, TruncatedOrCraftedTextGivesAnErrorAndTheFailedFlag)
{
    // The last entry passes its length explicitly because it holds a NUL byte; without the 7, the
    // string would end at the colon and lose the NUL and the closing brace.
    const std::string cases[] = {
        "",
        "{",
        "{\"a\": ",
        "{\"a\": [1, 2",
        "\"unterminated",
        "[1e999]", // beyond double: picojson throws, the reader reports
        "{\"a\": -1e400}",
        "{\"a\" 1}",
        "[\"\\ud800\"]",        // a lone surrogate escape
        std::string(5000, '['), // deeper than picojson's nesting limit
        std::string("{\"a\":\0}", 7),
    };
    for (const std::string& text : cases)
    {
        nbx::JsonReader reader;
        // Starts as a number because a default-constructed value is null, which could not be told
        // apart from an output that had been reset.
        picojson::value value(3.0);
        // Only the first 20 characters are printed, which keeps the 5000-bracket case readable.
        EXPECT_FALSE(reader.Parse(text, value)) << text.substr(0, 20);
        EXPECT_TRUE(reader.HasFailed());
        // rfind with position 0 can match only at the start, so a result of 0 means the text
        // begins with the prefix. The rest of the message is left open here.
        EXPECT_EQ(reader.GetErrorText().rfind("JSON parse error: ", 0), 0u) << reader.GetErrorText();
        EXPECT_TRUE(value.is<double>()) << "the output is left unchanged";
    }

    nbx::JsonReader reader;
    picojson::value value;
    EXPECT_FALSE(reader.Parse("{\"a\": 1e999}", value));
    EXPECT_EQ(reader.GetErrorText(), "JSON parse error: number out of range");
    // A parse failure joins later read errors like any other line.
    int out = 0;
    // The failed parse left value as null, not an object, so the lookup reports a missing key even
    // though the text contained "a".
    EXPECT_FALSE(reader.Read(value, "a", out));
    EXPECT_EQ(reader.GetErrorText(),
              "JSON parse error: number out of range\nValue does not contain key \"a\"");
}
} // namespace
