#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tarvo::testing_support {

// Names each row of a table of cases after its `name` field.
inline constexpr auto nameOfRow = [](const auto& row) { return std::string(row.param.name); };

// Shows a row by its name wherever GoogleTest prints a parameter (test lists, failure messages). Bring it
// into the rows' namespace with a using-declaration so that GoogleTest finds it.
template <typename Row>
    requires requires(const Row& row) { std::string(row.name); }
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

}  // namespace tarvo::testing_support
