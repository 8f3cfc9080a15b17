// Which events fire between two times, forward and backward, with and without a wrap.

#include "Runtime/Animation/AnimationEvent.h"

#include <gtest/gtest.h>

#include <vector>

TEST(AnimationEventFiring, EventsBetweenTwoTimes)
{
    struct Case
    {
        const char* name;
        std::vector<float> times;
        float from, to;
        bool reverse;
        std::vector<int> fired;
    };
    const Case cases[] = {
        // The time reached fires, the time left does not; equal times fire in list order.
        {"forward", {0.2f, 0.5f, 0.5f}, 0.2f, 0.5f, false, {1, 2}},
        // Across the wrap neither end fires.
        {"forward looped", {0.0f, 0.1f, 0.95f}, 0.9f, 0.1f, false, {2, 0}},
        {"backward", {0.2f, 0.2f, 0.4f}, 0.5f, 0.2f, true, {2, 1, 0}},
        {"backward looped", {0.05f, 0.95f}, 0.1f, 0.9f, true, {0, 1}},
        {"no time passed", {0.0f, 0.5f}, 0.5f, 0.5f, false, {}},
        {"no events", {}, 0.0f, 1.0f, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationEventList events(c.times.size());
        for (size_t i = 0; i < c.times.size(); ++i)
            events[i].time = c.times[i];
        std::vector<int> fired;
        CollectEventsToFire(events, c.from, c.to, c.reverse, fired);
        EXPECT_EQ(c.fired, fired);
    }
}

TEST(AnimationEventList, InsertAndSortKeepTimeOrder)
{
    AnimationEventList events;
    AnimationEvent event;
    for (float t : {1.0f, 0.5f, 2.0f})
    {
        event.time = t;
        InsertAnimationEvent(events, event);
    }
    ASSERT_EQ(3u, events.size());
    EXPECT_FLOAT_EQ(0.5f, events[0].time);
    EXPECT_FLOAT_EQ(2.0f, events[2].time);
    events[0].time = 3.0f;
    SortAnimationEvents(events);
    EXPECT_FLOAT_EQ(1.0f, events[0].time);
    EXPECT_FLOAT_EQ(3.0f, events[2].time);
}
