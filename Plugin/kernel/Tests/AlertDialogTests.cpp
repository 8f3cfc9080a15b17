#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "Plugin/kernel/Platform/Dispatch.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Utilities/AlertDialog.h"

using namespace nbprv;

namespace
{
// A host whose window handle and dialog the test chooses.
class DialogHost : public nbtest::TestHost
{
public:
    void* GetWindowHandle() const override { return window; }
    std::shared_ptr<IAlertDialog> CreateAlertDialog() override { return dialog; }
    void* window = nullptr;
    std::shared_ptr<IAlertDialog> dialog;
};

// Every test runs with a registered host, a recording box and a clean dispatch queue.
class AlertDialogTest : public ::testing::Test
{
protected:
    AlertDialogTest() : scope(&host) {}
    void SetUp() override
    {
        Internal::ProcessDispatchQueue();
        box = std::make_shared<RecordingAlertBox>();
        Internal::SetAlertBox(box);
    }
    void TearDown() override
    {
        Internal::ProcessDispatchQueue();
        Internal::SetAlertBox(nullptr);
    }

    // A kernel dialog whose callback records the reported positions.
    std::shared_ptr<IAlertDialog> MakeDialog()
    {
        std::shared_ptr<IAlertDialog> dialog = CreateAlertDialog();
        EXPECT_TRUE(dialog);
        dialog->SetCallback(
            [this](std::shared_ptr<IAlertDialog> from, AlertButton::Type position)
            {
                EXPECT_TRUE(from);
                reported.push_back(position);
            });
        return dialog;
    }

    DialogHost host;
    nbtest::ScopedHost scope;
    nbtest::LogCapture log;
    std::shared_ptr<RecordingAlertBox> box;
    std::vector<int> reported;
};

const char kInvalid[] = "AlertDialog: Invalid button index.";
} // namespace

TEST_F(AlertDialogTest, NewDialogIsEmptyAndCannotShow)
{
    std::shared_ptr<IAlertDialog> dialog = CreateAlertDialog();
    ASSERT_TRUE(dialog);
    EXPECT_NE(dynamic_cast<Internal::AlertDialogImpl*>(dialog.get()), nullptr);
    EXPECT_EQ(dialog->GetTitle(), nullptr);
    EXPECT_EQ(dialog->GetMessage(), nullptr);
    for (int position = -1; position <= 3; ++position)
        EXPECT_EQ(dialog->GetButton(position), nullptr) << position;
    EXPECT_EQ(dialog->GetButtonCount(), 0);
    EXPECT_EQ(dialog->GetButtonOrder(), 0);
    EXPECT_EQ(dialog->GetCancelButton(), -1);
    EXPECT_FALSE(dialog->GetCallback());

    EXPECT_FALSE(dialog->Show());
    Internal::ProcessDispatchQueue();
    EXPECT_TRUE(box->GetShown().empty()); // nothing was queued
}

TEST_F(AlertDialogTest, SettersKeepCopiesAndTheButtonCount)
{
    std::shared_ptr<IAlertDialog> dialog = CreateAlertDialog();
    ASSERT_TRUE(dialog);
    std::string caption = "first";
    dialog->SetButton(1, caption.c_str());
    caption = "changed";
    dialog->SetButton(1, "again");
    EXPECT_EQ(dialog->GetButtonCount(), 1);
    EXPECT_STREQ(dialog->GetButton(1), "again");
    dialog->SetButton(3, "ignored");
    dialog->SetButton(-1, "ignored");
    EXPECT_EQ(dialog->GetButtonCount(), 1);
    dialog->SetButton(1, nullptr);
    EXPECT_EQ(dialog->GetButtonCount(), 0);
    EXPECT_EQ(dialog->GetButton(1), nullptr);
    dialog->SetButton(2, nullptr); // clearing an empty position changes nothing
    EXPECT_EQ(dialog->GetButtonCount(), 0);

    dialog->SetTitle("title");
    dialog->SetMessage("message");
    EXPECT_STREQ(dialog->GetTitle(), "title");
    EXPECT_STREQ(dialog->GetMessage(), "message");
    dialog->SetTitle(nullptr);
    EXPECT_EQ(dialog->GetTitle(), nullptr);

    struct Case
    {
        int set;
        int expected;
    };
    for (const Case& c : {Case{2, 2}, Case{5, 2}, Case{-1, -1}, Case{0, 0}, Case{-2, 0}, Case{3, 0}})
    {
        dialog->SetCancelButton(c.set);
        EXPECT_EQ(dialog->GetCancelButton(), c.expected) << c.set;
    }
    dialog->SetButtonOrder(77);
    EXPECT_EQ(dialog->GetButtonOrder(), 77);
}

TEST_F(AlertDialogTest, DisplayOrderDefaultButtonAndReportedPositions)
{
    struct Case
    {
        std::vector<int> positions; // the positions set, captions "p<position>"
        int order;
        int pressed; // display index
        std::vector<std::string> shown;
        int reported;
    };
    const Case cases[] = {
        {{0, 1, 2}, 0, 0, {"p0", "p1", "p2"}, 0},
        {{0, 1, 2}, 1, 2, {"p0", "p1", "p2"}, 2}, // the alert utility's hint keeps the order
        {{0, 1, 2}, 2, 2, {"p2", "p1", "p0"}, 0}, // reversed: the default (rightmost) is position 0
        {{0, 1, 2}, 2, 0, {"p2", "p1", "p0"}, 2},
        {{0, 2}, 0, 1, {"p0", "p2"}, 2}, // a gap: position 1 is never reported
        {{0, 2}, 0, 0, {"p0", "p2"}, 0},
        {{1}, 0, 0, {"p1"}, 1},
        {{0, 1}, 7, 1, {"p0", "p1"}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        reported.clear();
        box = std::make_shared<RecordingAlertBox>(std::vector<int>{c.pressed});
        Internal::SetAlertBox(box);
        std::shared_ptr<IAlertDialog> dialog = MakeDialog();
        dialog->SetTitle("t");
        dialog->SetMessage("m");
        for (int position : c.positions)
            dialog->SetButton(position, ("p" + std::to_string(position)).c_str());
        dialog->SetButtonOrder(c.order);
        ASSERT_TRUE(dialog->Show());
        EXPECT_TRUE(box->GetShown().empty()); // shown on the draining thread, not in Show
        Internal::ProcessDispatchQueue();

        const auto shown = box->GetShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "t");
        EXPECT_EQ(shown[0].message, "m");
        EXPECT_EQ(std::vector<std::string>(shown[0].captions.begin(), shown[0].captions.end()), c.shown);
        EXPECT_EQ(shown[0].defaultIndex, static_cast<int>(c.shown.size()) - 1);
        EXPECT_EQ(reported, std::vector<int>{c.reported});
    }
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(AlertDialogTest, NullTitleAndMessageShowEmptyTextsAndTheOwnerIsTheHostWindow)
{
    int window = 0;
    host.window = &window;
    box->AddAnswer(0);
    std::shared_ptr<IAlertDialog> dialog = MakeDialog();
    dialog->SetButton(0, "ok");
    ASSERT_TRUE(dialog->Show());
    Internal::ProcessDispatchQueue();
    const auto shown = box->GetShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "");
    EXPECT_EQ(shown[0].message, "");
    EXPECT_EQ(shown[0].owner, &window);
}

TEST_F(AlertDialogTest, TheBoxShowsTheCaptionsAsTheyWereWhenShown)
{
    box->AddAnswer(1);
    std::shared_ptr<IAlertDialog> dialog = MakeDialog();
    dialog->SetButton(0, "Rate");
    dialog->SetButton(1, "Later");
    ASSERT_TRUE(dialog->Show());
    // Changed before the game thread displays the box.
    dialog->SetButton(0, "a much longer caption that needs its own buffer");
    dialog->SetButton(1, nullptr);
    Internal::ProcessDispatchQueue();
    const auto shown = box->GetShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].captions, (std::vector<nb::string>{"Rate", "Later"}));
    EXPECT_EQ(reported, std::vector<int>{1});
}

TEST_F(AlertDialogTest, ShownTwiceGivesTwoBoxesAndTwoCalls)
{
    box->AddAnswer(0);
    box->AddAnswer(1);
    std::shared_ptr<IAlertDialog> dialog = MakeDialog();
    dialog->SetButton(0, "a");
    dialog->SetButton(1, "b");
    ASSERT_TRUE(dialog->Show());
    ASSERT_TRUE(dialog->Show());
    Internal::ProcessDispatchQueue();
    EXPECT_EQ(box->GetShown().size(), 2u);
    EXPECT_EQ(reported, (std::vector<int>{0, 1}));
}

TEST_F(AlertDialogTest, EmptyCallbackShowsTheBoxAndCallsNothing)
{
    box->AddAnswer(0);
    std::shared_ptr<IAlertDialog> dialog = CreateAlertDialog();
    dialog->SetButton(0, "a");
    ASSERT_TRUE(dialog->Show());
    Internal::ProcessDispatchQueue();
    EXPECT_EQ(box->GetShown().size(), 1u);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(AlertDialogTest, NoBoxAnswerLogsTheInvalidIndexAndCallsNothing)
{
    // -1: no display, or the box ended without a button; 5: an answer that names no entry.
    for (int answer : {-1, 5})
    {
        log.Clear();
        box = std::make_shared<RecordingAlertBox>(std::vector<int>{answer});
        Internal::SetAlertBox(box);
        std::shared_ptr<IAlertDialog> dialog = MakeDialog();
        dialog->SetButton(0, "a");
        dialog->SetButton(1, "b");
        ASSERT_TRUE(dialog->Show());
        Internal::ProcessDispatchQueue();
        EXPECT_EQ(box->GetShown().size(), 1u);
        EXPECT_TRUE(reported.empty());
        const auto records = log.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].kind, 'e');
        EXPECT_EQ(records[0].message, kInvalid);
    }
}

TEST_F(AlertDialogTest, WithoutADisplayTheSdlBoxGivesNoButton)
{
    nbtest::ScopedEnvironment x11("DISPLAY", nullptr);
    nbtest::ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    SdlAlertBox sdl;
    EXPECT_EQ(sdl.Show(nullptr, "t", "m", {"a", "b"}, 1), -1);

    Internal::SetAlertBox(nullptr); // the default box
    std::shared_ptr<IAlertDialog> dialog = MakeDialog();
    dialog->SetButton(0, "a");
    ASSERT_TRUE(dialog->Show());
    Internal::ProcessDispatchQueue();
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{kInvalid});
}

TEST_F(AlertDialogTest, TheCallbackMayDropTheLastReferenceAndReplaceItself)
{
    box->AddAnswer(0);
    std::shared_ptr<IAlertDialog> dialog = CreateAlertDialog();
    std::weak_ptr<IAlertDialog> watch = dialog;
    int calls = 0;
    dialog->SetButton(0, "a");
    dialog->SetCallback(
        [&](std::shared_ptr<IAlertDialog> from, AlertButton::Type position)
        {
            ++calls;
            EXPECT_EQ(position, AlertButton::First);
            from->SetCallback(nullptr);
            dialog.reset();
        });
    ASSERT_TRUE(dialog->Show());
    Internal::ProcessDispatchQueue();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(watch.expired()); // the task released its reference after the call
}

TEST_F(AlertDialogTest, TheHostsDialogComesFirst)
{
    host.dialog = Internal::CreateAlertDialogImpl();
    EXPECT_EQ(CreateAlertDialog(), host.dialog);
    host.dialog.reset();
    std::shared_ptr<IAlertDialog> own = CreateAlertDialog();
    EXPECT_NE(dynamic_cast<Internal::AlertDialogImpl*>(own.get()), nullptr);
}

namespace
{
// Records the dismissal target that Dismiss works out.
class DismissRecorder : public BaseAlertDialog
{
public:
    bool ShowImpl(const char*, const char*, const std::vector<ButtonInfo>& buttons) override
    {
        shownCount = static_cast<int>(buttons.size());
        return true;
    }
    void DismissImpl(int position) override { targets.push_back(position); }
    std::vector<int> targets;
    int shownCount = -1;
};
} // namespace

TEST(AlertDialogDismissTest, TargetIsTheCancelPositionWhenBelowTheButtonCount)
{
    auto dialog = std::make_shared<DismissRecorder>();
    EXPECT_FALSE(dialog->Initialize(nullptr));
    ASSERT_TRUE(dialog->Initialize(dialog));
    dialog->SetButton(0, "a");
    dialog->SetButton(1, "b");
    dialog->Dismiss();          // cancel -1
    dialog->SetCancelButton(2); // two buttons only
    dialog->Dismiss();
    dialog->SetCancelButton(1);
    dialog->Dismiss();
    EXPECT_EQ(dialog->targets, (std::vector<int>{-1, -1, 1}));
    EXPECT_TRUE(dialog->Show());
    EXPECT_EQ(dialog->shownCount, 2);
}

TEST(AlertDialogLayoutTest, ButtonInfoIsAPointerThenA32BitIndex)
{
    // 64-bit layout: the caption pointer takes 8 bytes, the index 4, padding 4.
    EXPECT_EQ(sizeof(BaseAlertDialog::ButtonInfo), 16u);
    EXPECT_EQ(offsetof(BaseAlertDialog::ButtonInfo, text), 0u);
    EXPECT_EQ(offsetof(BaseAlertDialog::ButtonInfo, index), 8u);
    EXPECT_EQ(sizeof(BaseAlertDialog::ButtonInfo::index), 4u);
}
