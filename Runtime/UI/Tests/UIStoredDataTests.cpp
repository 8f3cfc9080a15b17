// Stored canvases, canvas groups and canvas renderers read back from damaged data: a cut
// stream ends in the tolerant reader's out-of-bounds state without a bad read, and values
// that no setter would store are put right by the consistency check or the setter.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// Puts `value` in place of the first occurrence of `marker`.
template <class T> bool Patch(dynamic_array<uint8_t>& bytes, T marker, T value, size_t offset = 0)
{
    for (size_t i = 0; i + sizeof(T) <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &marker, sizeof(T)) == 0)
        {
            if (i + offset + sizeof(T) > bytes.size())
                return false;
            std::memcpy(bytes.data() + i + offset, &value, sizeof(T));
            return true;
        }
    return false;
}

TEST(UIStoredDataTest, CutStreamsEndInTheReadersError)
{
    struct Case
    {
        const char* name;
        std::function<Zelva::Component*()> make;
        // Alignment bytes at the end: cutting only those loses no value.
        size_t trailingPadding;
    };
    const Case cases[] = {
        {"canvas", [] { return static_cast<Zelva::Component*>(uitest::Produce<Canvas>()); }, 0},
        {"canvas group", [] { return static_cast<Zelva::Component*>(uitest::Produce<CanvasGroup>()); }, 1},
        {"canvas renderer", [] { return static_cast<Zelva::Component*>(uitest::Produce<CanvasRenderer>()); },
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Zelva::Component* source = c.make();
        const dynamic_array<uint8_t> whole = uitest::StoredBytes(*source);
        ASSERT_FALSE(whole.empty());
        {
            Zelva::Component* target = c.make();
            EXPECT_FALSE(uitest::ReadStoredBytes(*source, *target, whole));
            Object::DestroySingleObject(target);
        }
        for (size_t length = 0; length + c.trailingPadding < whole.size(); ++length)
        {
            SCOPED_TRACE(length);
            dynamic_array<uint8_t> cut(kMemTempAlloc);
            cut.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            Zelva::Component* target = c.make();
            EXPECT_TRUE(uitest::ReadStoredBytes(*source, *target, cut));
            Object::DestroySingleObject(target);
        }
        Object::DestroySingleObject(source);
    }
}

TEST(UIStoredDataTest, UnknownStoredSortingLayerBecomesZeroThroughTheSetter)
{
    gotest::EnsureGameObjectClasses();
    classtest::MakeProducible<TagManager>();
    auto* tags = static_cast<TagManager*>(
        Object::Produce(TagManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    tags->Reset();
    StoreManagerInContext(ManagerContext::kTagManager, tags);

    // The sorting layer ID follows the plane distance and the four flags.
    Canvas* written = uitest::Produce<Canvas>();
    const float marker = 123.25f;
    written->SetPlaneDistance(marker);
    dynamic_array<uint8_t> bytes = uitest::StoredBytes(*written);
    ASSERT_TRUE(Patch<float>(bytes, marker, marker));
    size_t at = 0;
    while (std::memcmp(bytes.data() + at, &marker, sizeof(float)) != 0)
        ++at;
    const int32_t unknown = 777;
    ASSERT_LE(at + 12, bytes.size());
    std::memcpy(bytes.data() + at + 8, &unknown, sizeof(unknown));

    Canvas* loaded = uitest::Produce<Canvas>();
    ASSERT_FALSE(uitest::ReadStoredBytes(*written, *loaded, bytes));
    ASSERT_EQ(loaded->GetEffectiveSortingLayerID(), 777);
    loaded->SetSortingLayerID(778);
    EXPECT_EQ(loaded->GetEffectiveSortingLayerID(), 0);
    EXPECT_EQ(loaded->GetCachedSortingLayerValue(), 0);

    // An overlay canvas ignores the setter.
    Patch<int32_t>(bytes, unknown, unknown);
    ASSERT_FALSE(uitest::ReadStoredBytes(*written, *loaded, bytes));
    loaded->SetOwnRenderModeInternal(kCanvasScreenSpaceOverlay);
    loaded->SetSortingLayerID(0);
    EXPECT_EQ(loaded->GetEffectiveSortingLayerID(), 777);

    Object::DestroySingleObject(loaded);
    Object::DestroySingleObject(written);
    StoreManagerInContext(ManagerContext::kTagManager, nullptr);
    Object::DestroySingleObject(tags);
}
} // namespace
