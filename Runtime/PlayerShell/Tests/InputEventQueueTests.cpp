/*
 * Checks the queue that carries input events to the GUI, and how an event owns its command name.
 * Events go in through AddEvent, are marked or removed by index while the GUI looks at them, and
 * leave from the front through PopEvent. The queue is a single shared object, so the fixture
 * empties it after each test.
 */
#include "Runtime/PlayerShell/Input/InputEventQueue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
InputEvent MakeEvent(int type, int button)
{
    InputEvent event;
    event.type = type;
    event.button = button;
    return event;
}

class InputEventQueueTest : public ::testing::Test
{
protected:
    // An event left behind would shift the indices and counts the next test expects.
    void TearDown() override { GetGUIEventQueue().ClearEvents(); }
};

TEST_F(InputEventQueueTest, ANewEventIsIgnoredAndEmpty)
{
    InputEvent event;
    EXPECT_EQ(event.type, InputEvent::kIgnore);
    EXPECT_EQ(event.type, 11);
    EXPECT_EQ(event.button, 0);
    EXPECT_EQ(event.clickCount, 0);
    EXPECT_EQ(event.pressure, 0.0f);
    EXPECT_EQ(event.character, 0);
    EXPECT_EQ(event.keyCode, 0);
    EXPECT_EQ(event.commandName, nullptr);
}

TEST_F(InputEventQueueTest, EventsOfType11And16AreRefusedAndTheRestKeepTheirOrder)
{
    InputEventQueue& queue = GetGUIEventQueue();
    // Seven events go in and two are refused, which leaves five. The button is the type plus 100,
    // so a mix-up of fields or of order shows in the checks below.
    for (int type : {0, 11, 1, 16, 2, 4, 12})
        queue.AddEvent(MakeEvent(type, type + 100));
    ASSERT_EQ(queue.GetEventCount(), 5);
    const int expected[] = {0, 1, 2, 4, 12};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(queue.GetEvent(i).type, expected[i]);
        EXPECT_EQ(queue.GetEvent(i).button, expected[i] + 100);
    }
}

TEST_F(InputEventQueueTest, TheGUIPassRemovesUsedEventsAndThePopTakesTheRest)
{
    InputEventQueue& queue = GetGUIEventQueue();
    queue.AddEvent(MakeEvent(InputEvent::kMouseDown, 0));
    queue.AddEvent(MakeEvent(InputEvent::kKeyDown, 7));
    queue.AddEvent(MakeEvent(InputEvent::kMouseUp, 0));
    // The GUI marks the first and the last used, then removes them from the highest index down.
    queue.GetEvent(0).type = InputEvent::kUsed;
    queue.GetEvent(2).type = InputEvent::kUsed;
    // Removing an event moves the later ones down by one. Going from the highest index, the
    // indices still to be visited stay valid.
    for (int i = queue.GetEventCount() - 1; i >= 0; --i)
        if (queue.GetEvent(i).type == InputEvent::kUsed)
            queue.RemoveEvent(i);
    queue.RemoveEvent(5); // out of range: nothing

    // Starts with values unlike those of the queued event, so the pop has to overwrite them.
    InputEvent out = MakeEvent(InputEvent::kScrollWheel, 42);
    ASSERT_TRUE(queue.PopEvent(out));
    EXPECT_EQ(out.type, InputEvent::kKeyDown);
    EXPECT_EQ(out.button, 7);
    // An empty queue answers false and leaves the caller's event alone.
    EXPECT_FALSE(queue.PopEvent(out));
    EXPECT_EQ(out.type, InputEvent::kKeyDown);
    EXPECT_EQ(out.button, 7);

    queue.AddEvent(MakeEvent(InputEvent::kMouseMove, 0));
    queue.ClearEvents();
    EXPECT_EQ(queue.GetEventCount(), 0);
}

TEST_F(InputEventQueueTest, ACopiedEventOwnsItsCommandName)
{
    // On the heap so that it can be deleted before its copies are read. A copy that shared the
    // name's memory would then point to freed storage.
    InputEvent* original = new InputEvent(MakeEvent(InputEvent::kKeyDown, 1));
    original->SetCommandName("Copy");
    InputEvent copy(*original);
    InputEvent assigned;
    assigned.SetCommandName("Paste");
    // The target already has a name of its own, so assignment has to replace "Paste" and not just
    // fill an empty field.
    assigned = *original;
    ASSERT_NE(copy.commandName, nullptr);
    EXPECT_NE(copy.commandName, original->commandName);
    delete original;
    EXPECT_STREQ(copy.commandName, "Copy");
    EXPECT_STREQ(assigned.commandName, "Copy");

    // The queue keeps its own copy too, and pops it into the caller's event.
    InputEventQueue& queue = GetGUIEventQueue();
    {
        InputEvent queued = MakeEvent(InputEvent::kKeyUp, 3);
        queued.SetCommandName("SelectAll");
        // The event ends with this block, before the pop, so the name read below cannot be
        // borrowed from it.
        queue.AddEvent(queued);
    }
    InputEvent out;
    out.SetCommandName("Old");
    ASSERT_TRUE(queue.PopEvent(out));
    EXPECT_STREQ(out.commandName, "SelectAll");
    // A null name removes the one that is set and leaves the pointer null.
    out.SetCommandName(nullptr);
    EXPECT_EQ(out.commandName, nullptr);
}
} // namespace
