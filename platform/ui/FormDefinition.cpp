/*
 * Turns the text of a form definition into a tree of objects, properties and values in one pass,
 * by recursive descent. The parser's methods share one read position and one line count, and each
 * goes on where the last one stopped. An object's body is read word by word: a nested object
 * recurses, while a property hands its right side to the value reader, which picks the kind from
 * the first character. Errors leave as EReadError carrying the current line, so a caller gets a
 * whole tree or none.
 */
#include "platform/ui/FormDefinition.h"

#include <cctype>
#include <charconv>

#include "platform/core/Exceptions.h"

namespace tarvo {

// Compares names exactly, case included, and the first of several equal names wins, as the parser
// keeps duplicates. The pointer leads into the properties vector, so changing that vector can
// invalidate it.
const TDefinitionProperty* TDefinitionObject::find(std::string_view propertyName) const {
    for (const auto& property : properties) {
        if (property.name == propertyName) return &property;
    }
    return nullptr;
}

namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    TDefinitionObject parseDocument() {
        TDefinitionObject root = parseObject();
        skipBlanks();
        // Blanks are skipped first so that a final newline is accepted; a second top-level object
        // is not.
        if (position_ != text_.size()) fail("text after the last \"end\"");
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw EReadError("Form definition, line " + std::to_string(line_) + ": " + what);
    }

    void skipBlanks() {
        while (position_ < text_.size()) {
            const char c = text_[position_];
            if (c == '\n') {
                // Lines are counted only here, so code that steps over a newline by other means
                // would make later error messages name the wrong line.
                ++line_;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                return;
            }
            ++position_;
        }
    }

    bool atEnd() const { return position_ >= text_.size(); }
    // The '\0' at the end matches no token, which lets callers test the next character without a
    // bounds check.
    char peek() const { return atEnd() ? '\0' : text_[position_]; }

    // The cast matters: isalpha is undefined for negative values, which bytes above 127 give where
    // char is signed.
    static bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
    static bool isNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

    // A name, with dots between its parts when dotted is true.
    std::string name(bool dotted) {
        skipBlanks();
        if (!isNameStart(peek())) fail("a name is missing");
        const std::size_t start = position_;
        while (!atEnd() && (isNamePart(peek()) || (dotted && peek() == '.'))) ++position_;
        return std::string(text_.substr(start, position_ - start));
    }

    void expect(char wanted) {
        skipBlanks();
        if (peek() != wanted) fail(std::string("\"") + wanted + "\" is missing");
        ++position_;
    }

    TDefinitionObject parseObject() {
        skipBlanks();
        TDefinitionObject object;
        object.line = line_;
        if (name(false) != "object") fail("\"object\" is missing");
        object.name = name(false);
        expect(':');
        object.className = name(false);
        for (;;) {
            skipBlanks();
            if (atEnd()) fail("\"end\" is missing for " + object.name);
            // Remembered because the word must be read before its role is known; parseObject
            // expects to read "object" itself, so the position goes back to it.
            const std::size_t mark = position_;
            const int markLine = line_;
            const std::string word = name(true);
            // The whole dotted word is compared, so "end.x" is still a property name.
            if (word == "end") return object;
            if (word == "object") {
                position_ = mark;
                line_ = markLine;
                // Children and properties go into separate lists, so their order relative to each
                // other is not kept.
                object.children.push_back(parseObject());
                continue;
            }
            TDefinitionProperty property;
            property.name = word;
            property.line = markLine;
            expect('=');
            property.value = value();
            object.properties.push_back(std::move(property));
        }
    }

    TDefinitionValue value() {
        skipBlanks();
        TDefinitionValue result;
        const char c = peek();
        if (c == '\'' || c == '#') {
            result.kind = TDefinitionValue::Kind::String;
            result.text = string();
        } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c)) != 0) {
            result.kind = TDefinitionValue::Kind::Integer;
            result.integer = integer();
        } else if (c == '[') {
            result.kind = TDefinitionValue::Kind::Set;
            ++position_;
            skipBlanks();
            // Tested before the loop because name() would reject "]"; for the same reason "[a,]"
            // fails after its comma.
            if (peek() == ']') {
                ++position_;
                return result;
            }
            for (;;) {
                result.set.push_back(name(false));
                skipBlanks();
                if (peek() == ']') {
                    ++position_;
                    return result;
                }
                expect(',');
            }
        } else if (isNameStart(c)) {
            result.kind = TDefinitionValue::Kind::Identifier;
            result.text = name(true);
        } else {
            fail("a value is missing");
        }
        return result;
    }

    std::int64_t integer() {
        const std::size_t start = position_;
        if (peek() == '+') ++position_;
        // from_chars takes a minus but no plus, so the digits start after a leading "+".
        const std::size_t digits = position_;
        if (peek() == '-') ++position_;
        while (!atEnd() && std::isdigit(static_cast<unsigned char>(peek())) != 0) ++position_;
        std::int64_t number = 0;
        const char* first = text_.data() + digits;
        const char* last = text_.data() + position_;
        const auto [end, error] = std::from_chars(first, last, number);
        // Catches a lone sign, a number beyond 64 bits and a letter straight after the digits, as
        // in "12ab".
        if (error != std::errc() || end != last || position_ == start || (!atEnd() && isNamePart(peek()))) {
            fail("a bad number");
        }
        return number;
    }

    // Quoted pieces and #nn character codes, in any sequence: 'It''s' or 'A'#13#10'B'.
    std::string string() {
        std::string result;
        for (;;) {
            if (peek() == '\'') {
                ++position_;
                for (;;) {
                    // Refusing a newline here also keeps the line count right, since this loop
                    // does not update it.
                    if (atEnd() || peek() == '\n') fail("a string is not closed");
                    const char c = text_[position_++];
                    if (c != '\'') {
                        result += c;
                    } else if (peek() == '\'') {
                        // In 'It''s' the quote after "t" is followed by another, so one quote is
                        // stored and the piece goes on to "s".
                        result += '\'';
                        ++position_;
                    } else {
                        break;
                    }
                }
            } else if (peek() == '#') {
                ++position_;
                const std::size_t start = position_;
                while (!atEnd() && std::isdigit(static_cast<unsigned char>(peek())) != 0) ++position_;
                unsigned code = 0;
                const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + position_, code);
                // Each code becomes one byte: #13 is stored, #300 fails, and so does "#" without
                // digits.
                if (error != std::errc() || start == position_ || code > 255) fail("a bad character code");
                (void)end;
                result += static_cast<char>(code);
            } else {
                // No blanks are skipped between pieces, so they must touch to form one string.
                return result;
            }
        }
    }

    // Only a view: the text must outlive the parser, while the tree holds its own copies.
    std::string_view text_;
    std::size_t position_ = 0;
    int line_ = 1;
};

}  // namespace

TDefinitionObject parseFormDefinition(std::string_view text) { return Parser(text).parseDocument(); }

}  // namespace tarvo
