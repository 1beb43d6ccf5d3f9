#pragma once

#include <cstddef>
#include <string>

#include "tools/gifrender/Commands.h"

namespace tarvo::gifrender {

// A command's arguments, read one at a time: options (and their values) up to "--", operands anywhere. "-" is
// an operand (standard input or output); any other argument starting with '-' before "--" is an option, and
// one the command does not know is a usage error, never a file name. After "--" everything is an operand, so
// that a file named "--frames" can be given.
//
//     ArgumentReader reader(arguments);
//     while (reader.next()) {
//         if (reader.is("--delay")) delay = parseCount(reader.value(), "--delay");
//         else reader.takeOperand();
//     }
class ArgumentReader {
public:
    explicit ArgumentReader(const Arguments& arguments) : arguments_(arguments) {}

    // Moves to the next argument, past the "--" that ends the options; false once none is left.
    bool next();
    // Whether the current argument is the option named (never after "--").
    bool is(const char* option) const;
    // The argument after the current option, taken with it; UsageError "<option> needs a value" when none.
    const std::string& value();
    // Takes the current argument as an operand; UsageError "unknown option \"<argument>\"" for an option.
    void takeOperand();

    const Arguments& operands() const { return operands_; }

private:
    const Arguments& arguments_;
    std::size_t next_ = 0;
    std::size_t current_ = 0;
    bool optionsEnded_ = false;
    Arguments operands_;
};

// The operands of a command that has no options.
Arguments operandsOf(const Arguments& arguments);

}  // namespace tarvo::gifrender
