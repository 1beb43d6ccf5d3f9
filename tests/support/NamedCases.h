#pragma once

// Tables of test cases whose rows carry a `name`: gtest names each instance after it and prints a
// failing row by it rather than by its bytes.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tarvo::testing {

template <typename Case>
concept NamedCase = requires(const Case& row) {
    { row.name } -> std::convertible_to<std::string>;
};

template <NamedCase Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

template <NamedCase Case>
void PrintTo(const Case& row, std::ostream* out) {
    *out << row.name;
}

}  // namespace tarvo::testing
