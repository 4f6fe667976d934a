/*
 * Pins down what hex_to_rgb accepts and what its errors must say. One table pairs texts with the
 * colour they must give, the other pairs texts with what the error must mention, and one
 * parameterised body runs over the rows of each. Two single tests add the choice of the reported
 * pair and malformed UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "pixels/color.h"
#include "support/param_names.h"
#include "support/printers.h"

namespace sc {
namespace {

// Serves twice: as the exact error expected for a wrong length, and as the mark in a BadCode row
// that selects that check.
const std::string kSixDigits = "6桁のカラーコードを指定してください。";

struct GoodCode {
    std::string text;
    Rgb expected;
};

class HexToRgbGood : public ::testing::TestWithParam<GoodCode> {};

TEST_P(HexToRgbGood, Parses) {
    const Result<Rgb> result = hex_to_rgb(GetParam().text);
    // A fatal check, so value() is not read from a failed result.
    ASSERT_TRUE(result.ok()) << GetParam().text << " -> " << result.error();
    EXPECT_EQ(result.value(), GetParam().expected) << GetParam().text;
    EXPECT_TRUE(result.error().empty());
}

// Each pair of digits is one channel: "#f2cbd1" gives f2 = 242, cb = 203, d1 = 209. Case, blanks
// around the code and the number of leading '#' must not change the result, and decimal digits of
// other scripts count by their value.
INSTANTIATE_TEST_SUITE_P(
    Codes, HexToRgbGood,
    ::testing::Values(GoodCode{"#d0d7db", {208, 215, 219}}, GoodCode{"#c83838", {200, 56, 56}},
                      GoodCode{"#f2cbd1", {242, 203, 209}}, GoodCode{"#D0D7DB", {208, 215, 219}},
                      GoodCode{"#F2cBd1", {242, 203, 209}}, GoodCode{"c83838", {200, 56, 56}},
                      GoodCode{"##c83838", {200, 56, 56}}, GoodCode{"#####f2cbd1", {242, 203, 209}},
                      GoodCode{"  #d0d7db  ", {208, 215, 219}}, GoodCode{"\t\n#d0d7db\r\n", {208, 215, 219}},
                      GoodCode{"\u3000#c83838\u3000", {200, 56, 56}},           // ideographic space
                      GoodCode{"\u00a0\u2003 f2cbd1 \u0085", {242, 203, 209}},  // other Unicode blanks
                      GoodCode{"#000000", {0, 0, 0}}, GoodCode{"#ffffff", {255, 255, 255}},
                      // Full-width digits from a Japanese input method, and other scripts' digits.
                      GoodCode{"\uff11\uff12\uff13\uff14\uff15\uff16", {0x12, 0x34, 0x56}},
                      GoodCode{"#\uff10\uff10ff\uff19\uff19", {0, 255, 0x99}},
                      GoodCode{"\u0661\u0662ab\u0967\u0968", {0x12, 0xab, 0x12}}),
    // Named by the text: "#d0d7db" -> Hash_d0d7db, "\u3000#c83838\u3000" -> U3000_Hash_c83838_U3000.
    [](const ::testing::TestParamInfo<GoodCode>& param_info) {
        return sc::testing::name_from_text(param_info.param.text);
    });

struct BadCode {
    std::string text;
    std::string expected_in_error;  // the whole six-digit text, or the offending pair
};

class HexToRgbBad : public ::testing::TestWithParam<BadCode> {};

TEST_P(HexToRgbBad, FailsWithText) {
    const Result<Rgb> result = hex_to_rgb(GetParam().text);
    ASSERT_FALSE(result.ok()) << GetParam().text;
    // A wrong length must give exactly the fixed message. With six characters, the error must
    // differ from it and quote the bad pair: "d0#7db" splits into d0, #7, db, so '#7' is expected.
    if (GetParam().expected_in_error == kSixDigits) {
        EXPECT_EQ(result.error(), kSixDigits) << GetParam().text;
    } else {
        EXPECT_NE(result.error(), kSixDigits);
        EXPECT_NE(result.error().find("'" + GetParam().expected_in_error + "'"), std::string::npos)
            << GetParam().text << " -> " << result.error();
    }
}

// Signs and inner blanks are listed because common number parsers take "+f", "-1" or " f", while a
// colour code must not.
INSTANTIATE_TEST_SUITE_P(
    Codes, HexToRgbBad,
    ::testing::Values(BadCode{"#fff", kSixDigits}, BadCode{"#c838381", kSixDigits}, BadCode{"", kSixDigits},
                      BadCode{"   ", kSixDigits}, BadCode{"###", kSixDigits}, BadCode{"#d0d7d", kSixDigits},
                      BadCode{"#d0d7db#", kSixDigits},
                      // '#' only leads: one in the middle is a character of the code.
                      BadCode{"d0#7db", "#7"},
                      // Length counts characters, not bytes: six full-width letters are six.
                      BadCode{"\uff44\uff10\uff44\uff17\uff44\uff42", "\uff44\uff10"}, BadCode{"#zz0000", "zz"},
                      BadCode{"#00gg00", "gg"}, BadCode{"#0000xy", "xy"}, BadCode{"#12345g", "5g"},
                      BadCode{"#+f0000", "+f"}, BadCode{"#-10000", "-1"}, BadCode{"#f 0000", "f "},
                      BadCode{"#00 f00", " f"}, BadCode{"#d0\u3000d7d", "\u3000d"},
                      BadCode{"#d0d7d\uff42", "d\uff42"},   // a full-width letter is not a hex digit
                      BadCode{"#\u00bd00000", "\u00bd0"}),  // a numeric but not decimal character
    [](const ::testing::TestParamInfo<BadCode>& param_info) {
        // GoogleTest needs a unique, non-empty name for each row, even for the empty text and the
        // one of blanks only.
        return sc::testing::name_from_text(param_info.param.text);
    });

TEST(HexToRgb, FirstBadPairIsNamed) {
    const Result<Rgb> result = hex_to_rgb("#zzyyxx");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("'zz'"), std::string::npos);
    // Reporting stops at the first bad pair, so the later ones must not show up.
    EXPECT_EQ(result.error().find("yy"), std::string::npos);
}

TEST(HexToRgb, MalformedUtf8IsRefusedNotCrashed) {
    EXPECT_FALSE(hex_to_rgb(std::string("#d0d7d\xff")).ok());
    EXPECT_FALSE(hex_to_rgb(std::string("#d0d7\xe3\x80")).ok());  // a cut-off sequence
    // The literal is split because a hex escape takes in every hex digit after it, and "d0d7d"
    // would become part of \xaf.
    EXPECT_FALSE(hex_to_rgb(std::string("\xc0\xaf"
                                        "d0d7d"))
                     .ok());
}

}  // namespace
}  // namespace sc
