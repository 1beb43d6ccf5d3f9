/*
 * Checks the parser that turns a form's text into a tree of objects, each with a name, a class,
 * properties in order and child objects. One test walks through a whole form, one looks at string
 * notation, and a table of broken texts pins down the error messages. Lines count from 1, both in
 * the tree and in the errors.
 */
#include "platform/ui/FormDefinition.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "tests/support/NamedCases.h"

namespace tarvo {
namespace {

using Kind = TDefinitionValue::Kind;

TEST(FormDefinition, ReadsObjectsPropertiesAndChildrenInOrder) {
    const TDefinitionObject form = parseFormDefinition(R"(object Form1: TForm1
  Left = 288
  Font.Height = -11
  Caption = 'Tarvo U'
  Color = clBtnFace
  BorderIcons = [biSystemMenu, biMinimize]
  Font.Style = []
  object Image1: TImage
    Picture.Resource = 'BANNER'
  end
  object Image2: TImage
    Top = 70
  end
end
)");
    EXPECT_EQ(form.name, "Form1");
    EXPECT_EQ(form.className, "TForm1");
    // Only the form's own properties count; those of the two images stay with their objects.
    ASSERT_EQ(form.properties.size(), 6u);
    EXPECT_EQ(form.properties[0].name, "Left");
    EXPECT_EQ(form.properties[0].value.kind, Kind::Integer);
    EXPECT_EQ(form.properties[0].value.integer, 288);
    EXPECT_EQ(form.properties[0].line, 2);
    // A dotted name is one key, not a path into a nested object.
    EXPECT_EQ(form.find("Font.Height")->value.integer, -11);
    EXPECT_EQ(form.find("Caption")->value.kind, Kind::String);
    EXPECT_EQ(form.find("Caption")->value.text, "Tarvo U");
    EXPECT_EQ(form.find("Color")->value.kind, Kind::Identifier);
    EXPECT_EQ(form.find("Color")->value.text, "clBtnFace");
    EXPECT_EQ(form.find("BorderIcons")->value.kind, Kind::Set);
    EXPECT_EQ(form.find("BorderIcons")->value.set, (std::vector<std::string>{"biSystemMenu", "biMinimize"}));
    EXPECT_TRUE(form.find("Font.Style")->value.set.empty());
    // An absent property gives null. The other lookups use the result at once, so they rely on the
    // property being there.
    EXPECT_EQ(form.find("Missing"), nullptr);
    ASSERT_EQ(form.children.size(), 2u);
    EXPECT_EQ(form.children[0].name, "Image1");
    EXPECT_EQ(form.children[0].className, "TImage");
    EXPECT_EQ(form.children[0].find("Picture.Resource")->value.text, "BANNER");
    EXPECT_EQ(form.children[1].find("Top")->value.integer, 70);
    // An object's line is the one with its "object" word: seven lines for the form and its
    // properties, three for Image1, then this.
    EXPECT_EQ(form.children[1].line, 11);
}

TEST(FormDefinition, ReadsQuotesAndCharacterCodesInStrings) {
    // Quoted pieces and character codes that touch join into one string: a doubled quote gives one
    // quote, #32 a blank and #33 the exclamation mark.
    const TDefinitionObject form = parseFormDefinition("object A: TA\n  Caption = 'It''s'#32'here'#33\nend");
    EXPECT_EQ(form.find("Caption")->value.text, "It's here!");
}

struct BrokenCase {
    const char* name;
    const char* text;
    const char* message;
};

class BrokenDefinition : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenDefinition, NamesTheLineAndWhatIsWrong) {
    const auto& row = GetParam();
    try {
        parseFormDefinition(row.text);
        FAIL() << "no error";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.message(), row.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BrokenDefinition,
    ::testing::Values(
        BrokenCase{"Empty", "", "Form definition, line 1: a name is missing"},
        BrokenCase{"NoObject", "form A: TA\nend", "Form definition, line 1: \"object\" is missing"},
        BrokenCase{"NoColon", "object A TA\nend", "Form definition, line 1: \":\" is missing"},
        BrokenCase{"NoEnd", "object A: TA\n  Left = 1\n", "Form definition, line 3: \"end\" is missing for A"},
        BrokenCase{"NoEquals", "object A: TA\n  Left 1\nend", "Form definition, line 2: \"=\" is missing"},
        BrokenCase{"NoValue", "object A: TA\n  Left = )\nend", "Form definition, line 2: a value is missing"},
        BrokenCase{"OpenString", "object A: TA\n  Caption = 'x\nend",
                   "Form definition, line 2: a string is not closed"},
        BrokenCase{"BadNumber", "object A: TA\n  Left = 12x\nend", "Form definition, line 2: a bad number"},
        BrokenCase{"BadCharacterCode", "object A: TA\n  Caption = #300\nend",
                   "Form definition, line 2: a bad character code"},
        BrokenCase{"OpenSet", "object A: TA\n  Icons = [a, b\nend", "Form definition, line 3: \",\" is missing"},
        BrokenCase{"TextAfterEnd", "object A: TA\nend\nend", "Form definition, line 3: text after the last \"end\""}),
    testing::caseName<BrokenCase>);

}  // namespace
}  // namespace tarvo
