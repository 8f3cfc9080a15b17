// Owned and borrowed UTF-16 text: conversion, copies and who frees what.

#include "Runtime/Foundation/Strings/UTF16String.h"

#include <gtest/gtest.h>

#include <string>

// 64-bit layout: text pointer, 32-bit length, owns flag, padded to 16 bytes.
static_assert(sizeof(UTF16String) == 16);

TEST(UTF16String, ConvertsUTF8AndCopiesIntoOwnedBuffers)
{
    const UTF16String empty("");
    EXPECT_EQ(empty.text(), nullptr);
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_FALSE(empty.owns());

    const UTF16String text("h\xC3\xA9llo"); // "héllo": 6 bytes, 5 units
    ASSERT_TRUE(text.owns());
    EXPECT_EQ(std::u16string(text.text(), text.length()), u"h\u00E9llo");

    const UTF16String illegal("a\x80"
                              "b");
    EXPECT_TRUE(illegal.owns());
    EXPECT_EQ(illegal.length(), 0u);

    UTF16String copy(text);
    EXPECT_TRUE(copy.owns());
    EXPECT_NE(copy.text(), text.text());
    EXPECT_EQ(std::u16string(copy.text(), copy.length()), u"h\u00E9llo");
    copy = empty;
    EXPECT_EQ(copy.text(), nullptr);
    EXPECT_FALSE(copy.owns());
    copy = text;
    const UTF16String& self = copy;
    copy = self; // self-assignment keeps the text
    EXPECT_EQ(std::u16string(copy.text(), copy.length()), u"h\u00E9llo");
}

TEST(UTF16String, BorrowedCharactersAreNeverFreedOrCopied)
{
    char16_t managed[] = u"managed";
    {
        UTF16String text("owned");
        text.BorrowFrom(managed, 7);
        EXPECT_EQ(text.text(), managed);
        EXPECT_FALSE(text.owns());
        UTF16String copy(text); // a copy of a borrowed string owns its own units
        EXPECT_TRUE(copy.owns());
        EXPECT_NE(copy.text(), managed);
        text = UTF16String("other"); // leaves the borrowed units alone
        text.BorrowFrom(nullptr, 3);
        EXPECT_EQ(text.text(), nullptr);
        EXPECT_EQ(text.length(), 0u);
    }
    EXPECT_EQ(std::u16string(managed), u"managed");
}
