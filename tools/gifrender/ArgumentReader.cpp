/*
 * Walks the arguments with two indexes: next() sets current_ and moves next_ past it, and value()
 * moves next_ once more, so an option's value never comes up as an argument itself. is(), value()
 * and takeOperand() index current_ unchecked, so they need a next() that returned true.
 */
#include "tools/gifrender/ArgumentReader.h"

namespace tarvo::gifrender {

namespace {

bool looksLikeOption(const std::string& argument) { return argument.size() > 1 && argument.front() == '-'; }

}  // namespace

bool ArgumentReader::next() {
    // Only the first "--" met here is dropped; once optionsEnded_ is set, a second one becomes an
    // operand.
    if (!optionsEnded_ && next_ < arguments_.size() && arguments_[next_] == "--") {
        optionsEnded_ = true;
        ++next_;
    }
    if (next_ >= arguments_.size()) return false;
    current_ = next_++;
    return true;
}

bool ArgumentReader::is(const char* option) const { return !optionsEnded_ && arguments_[current_] == option; }

const std::string& ArgumentReader::value() {
    if (next_ >= arguments_.size()) throw UsageError{arguments_[current_] + " needs a value"};
    return arguments_[next_++];
}

void ArgumentReader::takeOperand() {
    const std::string& argument = arguments_[current_];
    if (!optionsEnded_ && looksLikeOption(argument)) throw UsageError{"unknown option \"" + argument + "\""};
    operands_.push_back(argument);
}

Arguments operandsOf(const Arguments& arguments) {
    ArgumentReader reader(arguments);
    while (reader.next()) reader.takeOperand();
    return reader.operands();
}

}  // namespace tarvo::gifrender
