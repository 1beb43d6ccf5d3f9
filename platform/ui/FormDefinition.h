#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// A form definition in its text layout, read into a tree before a form applies it:
//
//   object Form1: TForm1            an object: name, class, properties, then its children
//     Caption = 'Tarvo U'           a string: single quotes, '' for a quote, #nn for a character code
//     Width = 1280                  an integer, maybe negative
//     Color = clBtnFace             an identifier (True and False are identifiers too)
//     BorderIcons = [biSystemMenu]  a set of identifiers
//     object Image1: TImage
//       Picture.Resource = 'BANNER'
//     end
//   end
//
// Property names may be dotted (Font.Height). Anything else raises EReadError with the line number.
struct TDefinitionValue {
    enum class Kind { Integer, String, Identifier, Set };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    std::string text;              // the string or the identifier
    std::vector<std::string> set;  // the members of a set
};

struct TDefinitionProperty {
    std::string name;
    TDefinitionValue value;
    int line = 0;
};

struct TDefinitionObject {
    std::string name;
    std::string className;
    std::vector<TDefinitionProperty> properties;
    std::vector<TDefinitionObject> children;
    int line = 0;

    // The property of that name, or none.
    const TDefinitionProperty* find(std::string_view propertyName) const;
};

TDefinitionObject parseFormDefinition(std::string_view text);

}  // namespace tarvo
