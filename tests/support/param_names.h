#pragma once
// Names of parameterised cases, so that test lists show readable names that stay the same from one
// build to the next (without a name generator gtest names a case by its bytes or its index).
// Pass one of these, or a lambda that uses name_from_text, as the last argument of
// INSTANTIATE_TEST_SUITE_P. gtest itself refuses names that are empty, hold other characters than
// letters, digits and '_', or occur twice in a suite.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace sc::testing {

// A name made from any UTF-8 text: runs of ASCII letters and digits stay as they are, every other
// character becomes a word, and the parts are joined with '_'. Blanks and common signs have names
// (Space, Tab, Lf, Cr, Hash, Dot, Comma, Minus, Plus, ...), other characters their code point
// (U3000, UFF11), bytes that are not UTF-8 their value (XFF); the empty text is "Empty".
// "#d0d7db" -> "Hash_d0d7db", " 15.0" -> "Space_15_Dot_0", "\u3000#c83838" -> "U3000_Hash_c83838".
std::string name_from_text(std::string_view text);

// For cases that carry their name in a `name` field.
struct NameField {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

}  // namespace sc::testing
