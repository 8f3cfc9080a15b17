// The legacy program class: known to the registry as class 109 below the text asset, and
// stored exactly as a text asset is.

#include "Runtime/Shaders/Tests/MaterialTestSupport.h"

#include <gtest/gtest.h>

// Gives a CGProgram and a TextAsset the same name, script and path and compares the bytes each one
// writes, so a field that only one of the two streams breaks the equality. Those bytes are then
// read into a fresh CGProgram, which must return the same script and path.
TEST(CGProgramTest, IsClass109AndStreamsLikeATextAsset)
{
    materialtest::MaterialTestHolder<CGProgram> program;
    ASSERT_NE(program.object, nullptr);
    EXPECT_EQ(program->GetClassID(), 109);
    EXPECT_STREQ(Object::ClassIDToString(109), "CGProgram");
    EXPECT_EQ(Object::GetSuperClassID(109), 49);
    EXPECT_TRUE(program->IsDerivedFrom(TextAsset::GetClassIDStatic()));
    EXPECT_TRUE(program->GetFirstExtraText().empty());
    EXPECT_TRUE(program->GetSecondExtraText().empty());

    program->SetName("Legacy");
    program->AssignScript("program text");
    program->SetPathName("Assets/legacy.cg");
    // Gets the same three values as the program, so a difference in the bytes can come only from
    // how the two classes are written.
    materialtest::MaterialTestHolder<TextAsset> text;
    text->SetName("Legacy");
    text->AssignScript("program text");
    text->SetPathName("Assets/legacy.cg");
    const std::vector<uint8_t> bytes = materialtest::WriteMaterialBytes<false>(*program);
    EXPECT_EQ(bytes, materialtest::WriteMaterialBytes<false>(*text));

    materialtest::MaterialTestHolder<CGProgram> copy;
    materialtest::ReadMaterialBytes<false>(*copy, bytes);
    EXPECT_EQ(copy->GetScript(), "program text");
    EXPECT_EQ(copy->GetPathName(), "Assets/legacy.cg");
    EXPECT_TRUE(copy->GetFirstExtraText().empty()) << "the extra texts are not stored";
}
