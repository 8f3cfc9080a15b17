// The macros that binding files define their tables, getters and adders through: the adder
// must hand every part to the adder it is given, with its table and place, in the order listed,
// since parts at one place register in the order they were added.

#include "Runtime/Mono/ScriptBindingTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
void First() {}
void Second() {}

#define FIRST_BINDINGS(X)                                                                                    \
    X("ZelvaEngine.Texture::First", First)                                                                   \
    X("ZelvaEngine.Texture::FirstAgain", First)
#define SECOND_BINDINGS(X) X("ZelvaEngine.RenderTexture::Second", Second)

ZELVA_DEFINE_BINDING_TABLE(kFirstBindings, FIRST_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kSecondBindings, SECOND_BINDINGS)

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetFirstTable, kFirstBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetSecondTable, kSecondBindings)

// Listed against the place order on purpose: the adder keeps the listed order and leaves the
// ordering by place to the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddTestTables,
                                 {kCoreTableTexture, kTexturePlaceRenderTexture, &GetSecondTable},
                                 {kCoreTableTexture, kTexturePlaceTexture, &GetFirstTable},
                                 {kCoreTableCamera, 0, &GetSecondTable})

struct AddedPart
{
    CoreBindingTable table;
    int place;
    const BindingTable* part;
    bool operator==(const AddedPart&) const = default;
};
std::vector<AddedPart>& Added()
{
    static std::vector<AddedPart> added;
    return added;
}
void Record(CoreBindingTable table, int place, const BindingTable* part)
{
    Added().push_back({table, place, part});
}
} // namespace

TEST(BindingTableMacros, TheAdderHandsOnEveryPartInTheListedOrderWithItsTableAndPlace)
{
    Added().clear();
    AddTestTables(&Record);
    const std::vector<AddedPart> expected = {
        {kCoreTableTexture, kTexturePlaceRenderTexture, &kSecondBindings},
        {kCoreTableTexture, kTexturePlaceTexture, &kFirstBindings},
        {kCoreTableCamera, 0, &kSecondBindings},
    };
    EXPECT_EQ(Added(), expected);
}

TEST(BindingTableMacros, TheGetterGivesTheTableItselfWithItsNamesAndFunctionsInOrder)
{
    const BindingTable& table = GetFirstTable();
    EXPECT_EQ(&table, &kFirstBindings);
    ASSERT_EQ(CountBindingTable(table), 2);
    EXPECT_STREQ(table.names[0], "ZelvaEngine.Texture::First");
    EXPECT_STREQ(table.names[1], "ZelvaEngine.Texture::FirstAgain");
    EXPECT_EQ(table.names[2], nullptr);
    EXPECT_EQ(table.functions[0], reinterpret_cast<const void*>(&First));
    EXPECT_EQ(table.functions[1], reinterpret_cast<const void*>(&First));
    EXPECT_EQ(table.functions[2], nullptr);
}
