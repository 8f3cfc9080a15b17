// The core binding tables of the scripting bridge over the started runtime: managed scripts
// create, find, re-parent and destroy game objects and read the time manager and the random
// generator through them; the wrapper's layout and the fast component query's slot.

#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace monotest;

namespace
{
class CoreBindingsTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        EnsureScriptClasses();
        gotest::EnsureGameObjectClasses();
        m_TransformFactory.reset(new gotest::TransformFactoryScope());
        m_Time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        StoreManagerInContext(ManagerContext::kTimeManager, m_Time);
        LoggedEntries().clear();
    }
    void TearDown() override
    {
        StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Time);
        m_TransformFactory.reset();
    }

    static std::string Call(const char* method)
    {
        ScriptingInvocation invocation("Assembly-CSharp.dll", "", "CoreBindingCalls", method);
        EXPECT_FALSE(invocation.method.IsEmpty()) << method;
        MonoObject* exception = nullptr;
        MonoObject* result = invocation.Invoke(&exception);
        if (exception != nullptr)
        {
            ScriptingExceptionInfo info;
            Scripting::ExtractExceptionInfo(exception, info);
            ADD_FAILURE() << method << " raised " << info.message << "\n" << info.stackTrace;
        }
        return scripting_cpp_string_for(reinterpret_cast<MonoString*>(result));
    }

    TimeManager* m_Time = nullptr;
    std::unique_ptr<gotest::TransformFactoryScope> m_TransformFactory;
};

TEST_F(CoreBindingsTest, ADestroyedObjectRaisesAnEmptyNullReferenceWhileInstanceIDBindingsStayQuiet)
{
    EXPECT_EQ(Call("DestroyedObject"), "True|System.NullReferenceException:|quiet|null|False");
}

TEST_F(CoreBindingsTest, GameObjectsAreCreatedFoundByPathAndRefuseUndefinedTags)
{
    // "/R/C" is the child C of a root R only; a relative path also finds the nested one.
    EXPECT_EQ(Call("FindByPath"), "True|True|True|True|True");
    EXPECT_EQ(Call("CreationAndTags"), "True,True|ZelvaEngine.ZelvaException:Tag: nope is not defined.|"
                                       "New Game Object,Renamed,True,True,False,True,True,False");
}

TEST_F(CoreBindingsTest, TransformsBoundTheirChildrenLookAtAndReparentKeepingLocalValues)
{
    EXPECT_EQ(Call("TransformHierarchy"),
              "ZelvaEngine.ZelvaException:Transform child out of bounds|"
              "ZelvaEngine.ZelvaException:Transform child out of bounds|Child|1|True|True|"
              "System.NullReferenceException:|True|True,1000,2000,3000,True");
}

TEST_F(CoreBindingsTest, TheSeedReadsBackUntilTheFirstDrawAndTimeSettingsAreClampedOrRefused)
{
    EXPECT_EQ(Call("TimeAndRandom"), "1,1812433254|True|2000|5");
    EXPECT_EQ(CountLogged("Time.timeScale is out of range. Needs to be between 0 and 100."), 1);
    EXPECT_EQ(GetScriptingRand().y, 1900727103u) << "after one draw y holds the third word set from seed 1";
}

// The 64-bit wrapper: the instance ID right after the 16-byte object header, the native
// pointer 8-byte aligned after it.
TEST_F(CoreBindingsTest, TheWrapperFieldsLieAfterTheObjectHeader)
{
    const ScriptingWrapperLayout& layout = GetScriptingWrapperLayout();
    EXPECT_EQ(layout.instanceIDOffset, 16);
    EXPECT_EQ(layout.cachedPtrOffset, 24);
}
} // namespace
