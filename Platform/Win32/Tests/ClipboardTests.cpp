/*
 * Exercises the clipboard layer and its movable memory blocks, first with the layer alone and then
 * with SDL's video running, where text has to pass through SDL. Text tests build a UTF-16 block
 * with one helper, hand it over with SetClipboardData and read it back with the other. A
 * successful hand-over moves ownership to the clipboard, while a refused one leaves the block with
 * the caller. The clipboard's state outlives a single call, so the tests empty and close it before
 * they end.
 */
#include "Platform/Win32/Clipboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace
{
// The size counts the terminating zero: u"x" makes a block of 2 units, 4 bytes. The caller owns
// the block until SetClipboardData accepts it.
win32::HGLOBAL ClipboardTestTextBlock(const std::u16string& text)
{
    win32::HGLOBAL block = win32::GlobalAlloc(win32::GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    void* memory = win32::GlobalLock(block);
    std::memcpy(memory, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    win32::GlobalUnlock(block);
    return block;
}

std::u16string ClipboardTestReadText()
{
    std::u16string text;
    win32::HGLOBAL block = win32::GetClipboardData(win32::CF_UNICODETEXT);
    if (block == nullptr)
        return u"<none>";
    const char16_t* units = static_cast<const char16_t*>(win32::GlobalLock(block));
    // The size test comes first, so a block without a zero is never read past its end: 6 bytes
    // allow the indices 0 to 2.
    for (std::size_t i = 0; i < win32::GlobalSize(block) / 2 && units[i] != 0; ++i)
        text += units[i];
    win32::GlobalUnlock(block);
    return text;
}
} // namespace

TEST(Win32Clipboard, OneOpenerAtATimeAndChangesOnlyWhileOpen)
{
    win32::HGLOBAL block = ClipboardTestTextBlock(u"x");
    // With the clipboard closed the hand-over is refused and the block stays the test's own, which
    // is why the same block can be handed over further down.
    EXPECT_EQ(win32::SetClipboardData(win32::CF_UNICODETEXT, block), nullptr);
    EXPECT_EQ(win32::GetLastError(), std::uint32_t(EPERM));
    EXPECT_FALSE(win32::EmptyClipboard());
    EXPECT_FALSE(win32::CloseClipboard());

    ASSERT_TRUE(win32::OpenClipboard(nullptr));
    // The refusal holds even for the same thread and the same null window; opening does not nest.
    EXPECT_FALSE(win32::OpenClipboard(nullptr));
    EXPECT_EQ(win32::GetLastError(), std::uint32_t(EBUSY));
    EXPECT_TRUE(win32::EmptyClipboard());
    EXPECT_EQ(win32::SetClipboardData(win32::CF_UNICODETEXT, block), block);
    // The clipboard owns the block now.
    EXPECT_EQ(win32::GlobalFree(block), block);
    // A block that already belongs to the clipboard cannot be handed over again, and the refusal
    // leaves the stored text alone: u"x" is still read below.
    EXPECT_EQ(win32::SetClipboardData(win32::CF_UNICODETEXT, block), nullptr);
    EXPECT_TRUE(win32::CloseClipboard());
    // Whether a format is present can be asked while the clipboard is closed; fetching its data
    // cannot.
    EXPECT_TRUE(win32::IsClipboardFormatAvailable(win32::CF_UNICODETEXT));
    EXPECT_EQ(win32::GetClipboardData(win32::CF_UNICODETEXT), nullptr);

    ASSERT_TRUE(win32::OpenClipboard(nullptr));
    EXPECT_EQ(ClipboardTestReadText(), u"x");
    EXPECT_TRUE(win32::EmptyClipboard());
    EXPECT_FALSE(win32::IsClipboardFormatAvailable(win32::CF_UNICODETEXT));
    EXPECT_EQ(ClipboardTestReadText(), u"<none>");
    EXPECT_TRUE(win32::CloseClipboard());
}

TEST(Win32Clipboard, FormatsAreHeldApartAndTextEndsAtTheBlockEnd)
{
    ASSERT_TRUE(win32::OpenClipboard(nullptr));
    win32::EmptyClipboard();
    win32::HGLOBAL image = win32::GlobalAlloc(win32::GMEM_MOVEABLE | win32::GMEM_ZEROINIT, 40);
    ASSERT_NE(win32::SetClipboardData(win32::CF_DIB, image), nullptr);
    EXPECT_TRUE(win32::IsClipboardFormatAvailable(win32::CF_DIB));
    EXPECT_FALSE(win32::IsClipboardFormatAvailable(win32::CF_UNICODETEXT));

    // A text block without a terminating zero: read to the block's end only.
    win32::HGLOBAL unterminated = win32::GlobalAlloc(win32::GMEM_MOVEABLE, 6);
    // Six bytes are the three letters alone; the literal's own terminator is left out on purpose.
    std::memcpy(win32::GlobalLock(unterminated), u"abc", 6);
    win32::GlobalUnlock(unterminated);
    ASSERT_NE(win32::SetClipboardData(win32::CF_UNICODETEXT, unterminated), nullptr);
    EXPECT_EQ(ClipboardTestReadText(), u"abc");
    // Adding text does not push out the image. Formats gather until EmptyClipboard drops them.
    EXPECT_TRUE(win32::IsClipboardFormatAvailable(win32::CF_DIB));
    win32::EmptyClipboard();
    win32::CloseClipboard();
}

TEST(Win32Clipboard, GlobalMemoryBlocks)
{
    // The forced failure covers one allocation only: the next GlobalAlloc below succeeds.
    win32::FailNextGlobalAllocForTests();
    EXPECT_EQ(win32::GlobalAlloc(win32::GMEM_MOVEABLE, 8), nullptr);
    EXPECT_EQ(win32::GetLastError(), std::uint32_t(ENOMEM));
    win32::HGLOBAL block = win32::GlobalAlloc(win32::GMEM_MOVEABLE | win32::GMEM_ZEROINIT, 0);
    ASSERT_NE(block, nullptr);
    // A request for 0 bytes still gives a block of 1 byte, so there is a byte to lock and read,
    // zeroed by GMEM_ZEROINIT.
    EXPECT_EQ(win32::GlobalSize(block), 1u);
    EXPECT_EQ(*static_cast<unsigned char*>(win32::GlobalLock(block)), 0);
    // Locks are counted. This is the second one, so the first unlock leaves one lock and returns
    // true, the next drops the last and returns false, and a further one finds nothing to release
    // and returns false too.
    EXPECT_NE(win32::GlobalLock(block), nullptr);
    EXPECT_TRUE(win32::GlobalUnlock(block));
    EXPECT_FALSE(win32::GlobalUnlock(block));
    EXPECT_FALSE(win32::GlobalUnlock(block));
    // Null means the block was freed; a refused free returns the handle itself.
    EXPECT_EQ(win32::GlobalFree(block), nullptr);
}

// With SDL's video running the text is the desktop's clipboard (the offscreen driver keeps
// one of its own, which is what another program would see through SDL).
TEST(Win32Clipboard, TextGoesThroughSDLWhileVideoRuns)
{
    // The hint has to be set before the video subsystem starts, because SDL chooses its driver
    // during that start.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "SDL video cannot start here: " << SDL_GetError();

    ASSERT_TRUE(win32::OpenClipboard(nullptr));
    win32::EmptyClipboard();
    // Seven characters and the terminator make 8 units, the 16 bytes expected from GlobalSize
    // below.
    win32::HGLOBAL block = ClipboardTestTextBlock(u"gr\u00fc\u00dfe \u20ac");
    EXPECT_EQ(win32::SetClipboardData(win32::CF_UNICODETEXT, block), block);
    // The clipboard owns the block, as it does without SDL: its handle stays valid, a free or
    // a second hand-over is refused.
    EXPECT_EQ(win32::GlobalSize(block), 16u);
    EXPECT_EQ(win32::GlobalFree(block), block);
    EXPECT_EQ(win32::GetLastError(), std::uint32_t(EPERM));
    EXPECT_EQ(win32::SetClipboardData(win32::CF_UNICODETEXT, block), nullptr);
    EXPECT_EQ(win32::GetLastError(), std::uint32_t(EINVAL));
    win32::CloseClipboard();
    char* seen = SDL_GetClipboardText();
    // SDL's text is UTF-8, so the two umlaut-range letters take two bytes each and the euro sign
    // three. The literal is split because a hex escape would otherwise take the following "e" as
    // another digit.
    EXPECT_STREQ(seen, "gr\xc3\xbc\xc3\x9f"
                       "e \xe2\x82\xac");
    SDL_free(seen);

    // Another program's text, also bytes that are no UTF-8.
    SDL_SetClipboardText("ok \xff\xfe end");
    ASSERT_TRUE(win32::OpenClipboard(nullptr));
    // The bytes ff and fe never occur in valid UTF-8. Only the text on both sides of them is
    // compared, so what they turn into stays open.
    const std::u16string read = ClipboardTestReadText();
    EXPECT_EQ(read.substr(0, 3), u"ok ");
    EXPECT_EQ(read.substr(read.size() - 3), u"end");

    // An empty text still counts as text.
    win32::EmptyClipboard();
    // Emptying must also remove text that was set through SDL and not by this layer.
    EXPECT_FALSE(win32::IsClipboardFormatAvailable(win32::CF_UNICODETEXT));
    EXPECT_NE(win32::SetClipboardData(win32::CF_UNICODETEXT, ClipboardTestTextBlock(u"")), nullptr);
    EXPECT_TRUE(win32::IsClipboardFormatAvailable(win32::CF_UNICODETEXT));
    EXPECT_EQ(ClipboardTestReadText(), u"");
    win32::EmptyClipboard();
    win32::CloseClipboard();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
