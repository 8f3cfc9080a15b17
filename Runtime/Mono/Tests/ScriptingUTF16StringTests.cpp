// Managed strings borrowed as engine UTF-16 text and made from it, on the started runtime.

#include "Runtime/Mono/ScriptingUTF16String.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace monotest;

namespace
{
class ScriptingUTF16StringTest : public ScriptingFixture
{
};
} // namespace

TEST_F(ScriptingUTF16StringTest, BorrowsTheManagedCharactersWithoutCopyingOrFreeingThem)
{
    MonoString* managed = scripting_string_new("h\xC3\xA9llo \xF0\x9F\x98\x80"); // "héllo 😀"
    UTF16String text("owned before");
    ASSERT_TRUE(text.owns());
    BorrowFromScriptingString(text, managed);
    EXPECT_FALSE(text.owns());
    ASSERT_EQ(text.length(), 8u) << "five letters, a space and a surrogate pair";
    EXPECT_EQ(std::u16string(text.text(), text.length()), u"h\u00e9llo \U0001F600");
    // The borrowed units are the managed string's own: the text points into it.
    const char* begin = reinterpret_cast<const char*>(managed);
    EXPECT_GT(reinterpret_cast<const char*>(text.text()), begin);
    EXPECT_LT(reinterpret_cast<const char*>(text.text()), begin + 64);

    // Assigning over a borrowed text leaves the managed characters alone.
    text = UTF16String("x");
    EXPECT_EQ(scripting_cpp_string_for(managed), "h\xC3\xA9llo \xF0\x9F\x98\x80");
}

TEST_F(ScriptingUTF16StringTest, NullAndEmptyManagedStringsBorrowAsTheEmptyText)
{
    for (MonoString* managed : {static_cast<MonoString*>(nullptr), scripting_string_new("")})
    {
        UTF16String text("abc");
        BorrowFromScriptingString(text, managed);
        EXPECT_EQ(text.text(), nullptr);
        EXPECT_EQ(text.length(), 0u);
        EXPECT_FALSE(text.owns());
    }
}

TEST_F(ScriptingUTF16StringTest, MakesAManagedStringOfTheCodeUnitsAndNullForTheEmptyText)
{
    const UTF16String text("Caf\xC3\xA9 \xE2\x82\xAC");
    MonoString* managed = UTF16StringToScripting(text);
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(scripting_cpp_string_for(managed), "Caf\xC3\xA9 \xE2\x82\xAC");

    // Round trip through a borrow keeps every unit.
    UTF16String borrowed;
    BorrowFromScriptingString(borrowed, managed);
    EXPECT_EQ(std::u16string(borrowed.text(), borrowed.length()), std::u16string(text.text(), text.length()));

    EXPECT_EQ(UTF16StringToScripting(UTF16String()), nullptr);
    EXPECT_EQ(UTF16StringToScripting(UTF16String("")), nullptr);
}
