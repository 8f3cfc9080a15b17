// Style fonts and measuring over the text module and a character-table font (8 pixels a
// character, line spacing 19), content placement, and the native button and toggle.

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Foundation/Interfaces/ObjectGUIState.h"
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/Text/TextRenderingModule.h"

#include <string>

namespace
{
using imguitest::GUIFixture;

// Gives each test a style whose sizes can be worked out by hand: 8 pixels a character, 19 a line,
// 8 of horizontal and 6 of vertical padding.
class GUIStyleTest : public GUIFixture
{
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
        // Only 'a' and the space are in the table, so texts whose size is checked are built from
        // these two.
        font = texttest::NewTableFont({{u'a', 8.0f}, {u' ', 8.0f}});
        font->m_LineSpacing = 19.0f;
        font->m_FontSize = 16;
        // The style refers to the font but does not own it; TearDown destroys it.
        style.m_Font = PPtr<Object>(font);
        // The four sides all differ, so a mix-up of left with right or top with bottom changes a
        // result.
        style.m_Padding.m_Left = 3;
        style.m_Padding.m_Right = 5;
        style.m_Padding.m_Top = 2;
        style.m_Padding.m_Bottom = 4;
        InitializeTextRenderingModule(ModuleManager::Get());
    }
    // Undoes SetUp in reverse: the text module is cleaned up while the font it may have used still
    // exists.
    void TearDown() override
    {
        CleanupTextRenderingModule();
        texttest::DestroyFont(font);
        GUIFixture::TearDown();
    }
    static GUIContent Text(const char* text)
    {
        GUIContent content;
        content.m_Text = UTF16String(text);
        return content;
    }
    Font* font = nullptr;
    GUIStyle style;
};

// The height is the line spacing times the style size over the font size. Size 8 on a 16 font
// gives 19 * 8 / 16 = 9.5, and 800 counts as 500, giving 593.75. A zero on either side means no
// scaling, which also avoids a division by zero.
TEST_F(GUIStyleTest, TheLineHeightScalesTheFontsWithTheStyleSizeCappedAt500)
{
    struct Case
    {
        const char* name;
        int styleSize;
        int fontSize;
        float expected;
    } cases[] = {
        {"own size", 0, 16, 19.0f},
        {"half size", 8, 16, 9.5f},
        {"over the cap", 800, 16, 19.0f * 500.0f / 16.0f},
        {"font without a size", 30, 0, 19.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        style.m_FontSize = c.styleSize;
        font->m_FontSize = c.fontSize;
        EXPECT_FLOAT_EQ(style.GetLineHeight(), c.expected);
    }
}

TEST_F(GUIStyleTest, EmptyContentMeasuresThePaddingsAndOneLine)
{
    const Vector2f size = style.CalcSize(GUIContent());
    EXPECT_EQ(size.x, 3.0f + 5.0f);
    // Even without text one line is reserved: 19 + 2 + 4 = 25.
    EXPECT_EQ(size.y, 19.0f + 2.0f + 4.0f);
    style.m_FixedWidth = 70.0f;
    // A fixed width replaces the measured one outright; the paddings are not added to it.
    EXPECT_EQ(style.CalcSize(GUIContent()).x, 70.0f);
}

TEST_F(GUIStyleTest, TextMeasuresItsLayoutAndWordWrapKeepsTheMinimumWidthAtMost32)
{
    const GUIContent content = Text("aaaaaaaaaa");
    const Vector2f size = style.CalcSize(content);
    // Ten characters of 8 pixels make 80, plus 3 + 5 of padding.
    EXPECT_EQ(size.x, 80.0f + 8.0f);
    float minimum = 0.0f, maximum = 0.0f;
    style.CalcMinMaxWidth(content, &minimum, &maximum);
    // Without word wrap the text cannot get narrower, so both widths are 88.
    EXPECT_EQ(minimum, maximum);
    EXPECT_EQ(maximum, 80.0f + 8.0f);
    style.m_WordWrap = true;
    style.CalcMinMaxWidth(content, &minimum, &maximum);
    // With word wrap the minimum is the text width or 32, whichever is smaller, plus the paddings:
    // 40 here, while the maximum stays 88.
    EXPECT_EQ(minimum, 32.0f + 8.0f);
    EXPECT_EQ(maximum, 80.0f + 8.0f);
    // Wrapped at 40 pixels (32 inside the paddings) the text takes several lines.
    EXPECT_GT(style.CalcHeight(Text("aaa aaa aaa aaa"), 40.0f), 2.0f * 19.0f);
}

TEST_F(GUIStyleTest, WithoutTheTextModuleTextMeasuresNothingAndNoLayoutIsMade)
{
    CleanupTextRenderingModule();
    EXPECT_EQ(style.GetGenerator(Rectf(0, 0, 100, 20), Text("aaa")), nullptr);
    // No text width is added, so only the paddings remain.
    EXPECT_EQ(style.CalcSize(Text("aaa")).x, 8.0f);
    float minimum = -1.0f, maximum = -1.0f;
    style.CalcMinMaxWidth(Text("aaa"), &minimum, &maximum);
    // The outputs are left as they were, so a caller has to give them initial values.
    EXPECT_EQ(minimum, -1.0f);
    EXPECT_EQ(style.GetNumCharactersThatFitWithinWidth(UTF16String("aaa"), 100.0f), 0);
    // Puts the module back because TearDown cleans it up again. The checks above are EXPECTs,
    // which do not leave the test, so this line is reached even if one fails.
    InitializeTextRenderingModule(ModuleManager::Get());
}

// The valid values are 0 to 8. The cases take the neighbours on both sides, -1 and 9, and one far
// off.
TEST_F(GUIStyleTest, AnAlignmentOutsideTheTableActsAsUpperLeft)
{
    for (int alignment : {-1, 9, 1000})
    {
        SCOPED_TRACE(alignment);
        style.m_Alignment = alignment;
        EXPECT_EQ(style.GetAlignment(), 0);
        const Vector2f f = GUIAlignmentFactors(alignment);
        EXPECT_EQ(f.x, 0.0f);
        EXPECT_EQ(f.y, 0.0f);
    }
    // In rows of three, 5 is the last column (x = 1) of the middle row (y = 0.5).
    EXPECT_EQ(GUIAlignmentFactors(5).x, 1.0f);
    EXPECT_EQ(GUIAlignmentFactors(5).y, 0.5f);
}

// The two integers before the offset are the image position and the alignment. Position 0 puts the
// image left of the text, 2 shows the image only and 3 the text only.
TEST_F(GUIStyleTest, ContentRectsScaleLargeImagesDownOnlyAndPutTheTextOnePixelAfterTheImage)
{
    const Rectf padded(10.0f, 20.0f, 100.0f, 40.0f);
    // Image left of a 30 x 10 text: an 80 x 80 image fits the height (40): scaled by one half.
    GUIContentRects left = CalcContentRects(padded, 80.0f, 80.0f, 30.0f, 10.0f, 0, 0, Vector2f());
    EXPECT_EQ(left.imageRect.width, 40.0f);
    EXPECT_EQ(left.imageRect.height, 40.0f);
    EXPECT_EQ(left.textRect.x, left.imageRect.x + 40.0f + 1.0f);
    // A small image stays its size, centred in the middle-centre alignment (image only).
    GUIContentRects only = CalcContentRects(padded, 10.0f, 6.0f, 0.0f, 0.0f, 2, 4, Vector2f());
    EXPECT_EQ(only.imageRect.width, 10.0f);
    // Centred inside the padded rectangle: 10 + (100 - 10) / 2 = 55, and for y 20 + (40 - 6) / 2 =
    // 37.
    EXPECT_EQ(only.imageRect.x, 55.0f);
    EXPECT_EQ(only.imageRect.y, 37.0f);
    // Text only, lower right with a content offset.
    GUIContentRects text = CalcContentRects(padded, 0.0f, 0.0f, 30.0f, 10.0f, 3, 8, Vector2f(1.0f, 2.0f));
    // Right edge less the text width plus the offset: 110 - 30 + 1 = 81; for y 60 - 10 + 2 = 52.
    EXPECT_EQ(text.textRect.x, 81.0f);
    EXPECT_EQ(text.textRect.y, 52.0f);
    EXPECT_EQ(text.imageRect.width, 0.0f);
}

// The steps depend on their order: the press makes the button hot, and only because of that does
// the release in the next step fire.
TEST_F(GUIStyleTest, TheButtonAsksWithItsHintAndFiresOnAReleaseInsideOrSpaceWhileFocused)
{
    ObjectGUIState list;
    const Rectf rect(10.0f, 10.0f, 50.0f, 20.0f);
    struct Step
    {
        const char* name;
        int type;
        // The button spans x from 10 to 60, so 20 is inside and 200 outside; y is 15, inside, in
        // every step.
        float x;
        char16_t character;
        bool fires;
        int typeAfter;
    } steps[] = {
        {"press inside", InputEvent::kMouseDown, 20.0f, 0, false, InputEvent::kUsed},
        {"release inside", InputEvent::kMouseUp, 20.0f, 0, true, InputEvent::kUsed},
        {"press outside", InputEvent::kMouseDown, 200.0f, 0, false, InputEvent::kMouseDown},
        {"space while focused", InputEvent::kKeyDown, 200.0f, 32, true, InputEvent::kUsed},
        {"another key", InputEvent::kKeyDown, 200.0f, 'x', false, InputEvent::kKeyDown},
    };
    // The control's ID is unknown before the first pass, so that step runs with no keyboard focus;
    // later steps give the button the focus by hand.
    int id = 0;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        SetEvent(s.type, s.x, 15.0f, s.character);
        // The clip stack is opened before the GUI pass and closed after it, so the button tests
        // the mouse in clip coordinates.
        State().m_Clip.BeginOnGUI(Event());
        State().BeginOnGUI(list);
        State().m_KeyboardControl = id;
        const bool fired = DoButton(State(), rect, Text("ok"), style);
        // Read before EndOnGUI, while the pass is still open, to focus the same button in the next
        // step.
        id = list.m_IDs[0].id;
        EXPECT_EQ(fired, s.fires);
        // The flag starts each pass at 0: the release sets it, and the press outside that follows
        // finds it cleared.
        EXPECT_EQ(State().m_Changed, s.fires ? 1 : 0);
        EXPECT_EQ(Event().type, s.typeAfter);
        State().EndOnGUI();
        State().m_Clip.EndOnGUI(Event());
    }
    EXPECT_EQ(list.m_IDs[0].hint, 2001146706);
    // Five passes with the same hint share one entry, so the button kept its ID from press to
    // release.
    EXPECT_EQ(list.m_IDs.size(), 1u);
}

TEST_F(GUIStyleTest, ADisabledButtonIgnoresAPressAndSpaceFlipsAFocusedToggle)
{
    ObjectGUIState list;
    const Rectf rect(0.0f, 0.0f, 50.0f, 20.0f);
    SetEvent(InputEvent::kMouseDown, 5.0f, 5.0f);
    State().m_Clip.BeginOnGUI(Event());
    State().BeginOnGUI(list);
    // Holds for this pass only: the toggle in the next pass reacts without the flag being set back
    // here.
    State().m_Enabled = 0;
    EXPECT_FALSE(DoButton(State(), rect, Text("off"), style));
    // The press was inside the rectangle, yet the button neither became hot nor used the event.
    EXPECT_EQ(State().m_EternalState->m_HotControl, 0);
    EXPECT_EQ(Event().type, InputEvent::kMouseDown);
    State().EndOnGUI();

    SetEvent(InputEvent::kKeyDown, 0.0f, 0.0f, 32);
    State().m_Clip.BeginOnGUI(Event());
    State().BeginOnGUI(list);
    const int id = State().GetControlID(77, 1);
    State().m_KeyboardControl = id;
    // The return value is the new state, not whether a click happened: false goes in and true
    // comes out.
    EXPECT_TRUE(DoToggle(State(), rect, id, false, Text("on"), style));
    EXPECT_EQ(State().m_Changed, 1);
    // The first space has been used by now, so a second flip needs a fresh event.
    SetEvent(InputEvent::kKeyDown, 0.0f, 0.0f, 32);
    EXPECT_FALSE(DoToggle(State(), rect, id, true, Text("on"), style));
    SetEvent(InputEvent::kKeyDown, 0.0f, 0.0f, 'q');
    // Any other key returns the value that was passed in, here true.
    EXPECT_TRUE(DoToggle(State(), rect, id, true, Text("on"), style));
    State().EndOnGUI();
}

// The tints are products. Text alpha is 0.8 * 0.5 = 0.4 and drops to 0.2 when disabled; the red
// and blue channels stay the same in both rounds.
TEST_F(GUIStyleTest, ADisabledGUIHalvesTheTextAndBackgroundAlpha)
{
    GUIStyleState look;
    look.m_TextColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 0.8f);
    State().m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f);
    State().m_BackgroundColor = ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f);
    for (bool enabled : {true, false})
    {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        State().m_Enabled = enabled ? 1 : 0;
        const float half = enabled ? 1.0f : 0.5f;
        EXPECT_FLOAT_EQ(GUIBackgroundTint(State()).a, 0.5f * half);
        EXPECT_FLOAT_EQ(GUIBackgroundTint(State()).r, 0.5f);
        EXPECT_FLOAT_EQ(GUITextTint(State(), look).a, 0.4f * half);
        EXPECT_FLOAT_EQ(GUITextTint(State(), look).b, 0.25f);
        EXPECT_FLOAT_EQ(GUIContentTint(State()).a, 0.5f * half);
    }
}

TEST_F(GUIStyleTest, ANullScriptContentIsReportedAndEmptiesTheRecord)
{
    GUIContent& content = GetTempGUIContent();
    // Filled first, because this record is shared between calls and text left from an earlier one
    // must not survive a null content.
    content.m_Text = UTF16String("old");
    content.m_Tooltip = UTF16String("tip");
    GUIContentFromScripting(nullptr, content);
    EXPECT_EQ(CountLogged("GUIContent is null. Use GUIContent.none."), 1);
    EXPECT_EQ(content.m_Text.length(), 0u);
    EXPECT_EQ(content.m_Tooltip.length(), 0u);
    EXPECT_EQ(content.m_Image.GetInstanceID(), 0);
}

TEST_F(GUIStyleTest, AStyleStateWithoutBackgroundFallsBackToNormal)
{
    const GUIStyleState& look = style.GetStyleState(State(), true, true, false, false);
    // Compares addresses: the method returns a reference to a member of the style, so the fallback
    // is m_Normal itself and not an equal copy.
    EXPECT_EQ(&look, &style.m_Normal);
    const GUIStyleState& on = style.GetStyleState(State(), true, false, true, false);
    EXPECT_EQ(&on, &style.m_Normal);
}
} // namespace
