/*
 * Pins down the text rules that take in typed text: classing single characters, decoding and
 * repairing UTF-8, folding case, trimming, unquoting paths, and reading and writing numbers. Most
 * tests run a table of inputs and expected results in one loop, so a new rule is usually one more
 * row. The parts build on one another: the digit tests fix which characters the number tables may
 * hold, and the white space tests fix what trimming takes off. Reading and writing meet in the
 * last test, where what format_real writes must come back through parse_real as the same double.
 */
#include "text/text_rules.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace sc {
namespace {

// ---- white space and digits ------------------------------------------------------------------

TEST(UnicodeSpace, AcceptsExactlyTheWhiteSpaceCharacters) {
    // U+2000, U+2005 and U+200A stand for the whole run between them: both ends and a middle.
    // U+001C to U+001F count as white space here although Unicode's White_Space property leaves
    // them out, so a lookup of that property alone would fail this table.
    const char32_t spaces[] = {0x09, 0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,  0x85,
                               0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    // The cast makes the failure message a hexadecimal number; a char32_t cannot be streamed to a
    // narrow stream in C++20.
    for (char32_t cp : spaces) EXPECT_TRUE(is_unicode_space(cp)) << std::hex << static_cast<std::uint32_t>(cp);

    // Neighbours of the ranges and look-alikes that are not white space.
    const char32_t others[] = {0x00,   0x08,   0x0E,   0x1B,   0x21,   0x84,   0x86,   0x9F,
                               0xA1,   0x167F, 0x1FFF, 0x200B, 0x200C, 0x2027, 0x202A, 0x2030,
                               0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0x180E, U'a',   0x10FFFF};
    for (char32_t cp : others) EXPECT_FALSE(is_unicode_space(cp)) << std::hex << static_cast<std::uint32_t>(cp);
}

// A result of -1 means "no decimal digit", which keeps it apart from the digit zero. Both ends of
// a run and the characters just outside them are checked, so a bound that is off by one shows.
TEST(UnicodeDigit, ReadsDecimalDigitsOfManyScripts) {
    struct Case {
        char32_t cp;
        int value;
    };
    // The mathematical digits are several sets of ten in one run from U+1D7CE to U+1D7FF, so the
    // value is the distance from the start modulo ten: U+1D7D8 is 10 past it and gives 0, U+1D7FF
    // is 49 past it and gives 9. Characters with a numeric value that are no decimal digits, such
    // as ² or Ⅻ, give -1.
    const Case cases[] = {
        {U'0', 0},    {U'9', 9},     {0xFF10, 0},   {0xFF15, 5},    {0xFF19, 9},   // ASCII, full width
        {0x0660, 0},  {0x0669, 9},   {0x06F4, 4},   {0x0966, 0},    {0x096F, 9},   // Arabic-Indic, Devanagari
        {0x1946, 0},  {0x194F, 9},   {0x1D7CE, 0},  {0x1D7D7, 9},   {0x1D7D8, 0},  // Limbu, math bold/double-struck
        {0x1D7FF, 9}, {0x1E950, 0},  {0x1E959, 9},  {0x1FBF0, 0},   {0x1FBF9, 9},  // Adlam, segmented
        {U'/', -1},   {U':', -1},    {0xFF0F, -1},  {0xFF1A, -1},   {0x065F, -1},  // around the runs
        {0x066A, -1}, {0x00B2, -1},  {0x00BD, -1},  {0x2460, -1},   {0x216B, -1},  // ², ½, ①, Ⅻ
        {0x4E00, -1}, {0x1D7CD, -1}, {0x1FBFA, -1}, {0x10FFFF, -1}, {0, -1},       // 一, edges
    };
    for (const Case& c : cases)
        EXPECT_EQ(unicode_digit_value(c.cp), c.value) << std::hex << static_cast<std::uint32_t>(c.cp);
}

// ---- UTF-8 -------------------------------------------------------------------------------------

TEST(DecodeUtf8, DecodesValidAndRejectsMalformedText) {
    // The second text holds one character of each encoded length, one to four bytes; the third is
    // the highest code point there is.
    EXPECT_EQ(decode_utf8(""), std::u32string());
    EXPECT_EQ(decode_utf8("a\u00e9\u3000\U0001F600"), std::u32string(U"a\u00e9\u3000\U0001F600"));
    EXPECT_EQ(decode_utf8("\xF4\x8F\xBF\xBF"), std::u32string(U"\U0010FFFF"));

    // Overlong forms carry a valid code point in too many bytes: C0 AF holds the bits of 0x2F,
    // which is '/'. F4 90 80 80 would be 0x110000, one past the end. The last literal is split
    // because a hex escape takes every hex digit after it, and "\x80b" would be read as one
    // escape.
    const char* malformed[] = {
        "\x80",              // lone continuation byte
        "\xC3",              // truncated two-byte form
        "\xE3\x80",          // truncated three-byte form
        "\xC0\xAF",          // overlong '/'
        "\xE0\x80\xAF",      // overlong '/'
        "\xF0\x82\x82\xAC",  // overlong euro sign
        "\xED\xA0\x80",      // surrogate U+D800
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xFF",
        ("a\xE3\x80"
         "b"),  // continuation byte replaced by an ASCII one
    };
    for (const char* text : malformed) EXPECT_FALSE(decode_utf8(text).has_value()) << text;
}

// Each byte that belongs to no well-formed character becomes one U+FFFD; the rest stays as it was.
TEST(ValidUtf8, ReplacesEachInvalidByteAndKeepsTheRest) {
    // U+FFFD in UTF-8. It is counted per byte, not per broken character: the cut-off E3 80 before
    // "b" gives two of them, where many decoders put one.
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a\u00e9\u3000\U0001F600.png", "a\u00e9\u3000\U0001F600.png"},
        {"bad\xFF.png", "bad" + r + ".png"},
        {"\x80\x80", r + r},
        {"\xC0\xAF", r + r},          // overlong '/'
        {"\xED\xA0\x80", r + r + r},  // surrogate U+D800
        {"a\xE3\x80"
         "b",
         "a" + r + r + "b"},  // truncated three-byte form
        {"\xE3\x80\x80\xE3", "\xE3\x80\x80" + r},
    };
    for (const auto& [text, expected] : cases) {
        const std::string valid = valid_utf8(text);
        EXPECT_EQ(valid, expected) << text;
        // Checked apart from the expected text: whatever goes in, the result must be text that
        // decode_utf8 accepts.
        EXPECT_TRUE(decode_utf8(valid).has_value()) << text;
    }
}

// Only letters may move. Upper and lower case lie 0x20 apart in these ranges, but adding that to
// the whole block would turn the multiplication sign U+00D7 into the division sign U+00F7, and
// sharp s U+00DF into U+00FF. A malformed byte stays, and folding goes on after it.
TEST(FoldNameCase, MakesTheCasesOfLatinLettersOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"A_Output.PNG", "a_output.png"},
        {"\u00c4RGER \u00d7 \u00df", "\u00e4rger \u00d7 \u00df"},  // the sign stays, as does sharp s
        {"\uff21\uff3a\uff41", "\uff41\uff5a\uff41"},              // full-width Latin letters
        {"\u5199\u771f \u30ab\u30e1\u30e9.jpg", "\u5199\u771f \u30ab\u30e1\u30e9.jpg"},
        {"bad\xFFNAME", "bad\xFFname"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(fold_name_case(text), expected) << text;
}

// ---- trimming ----------------------------------------------------------------------------------

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // White space has to be judged by whole characters, not bytes. U+200B (E2 80 8B) shares its
    // first two bytes with the blank U+2003 (E2 80 83) yet stays, and the two bytes of a cut-off
    // U+3000 stay while the plain space behind them goes.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"\u3000\u3000", ""},
        {"abc", "abc"},
        {"  #d0d7db\t\r\n", "#d0d7db"},
        {"\u3000テスト\u3000", "テスト"},
        {"\u00a0x\u2003", "x"},
        {"\x1c\x1fx\x0b\x0c", "x"},
        {"\u0085\u2028\u2029x y\u202f\u205f\u1680", "x y"},
        {"a \u3000 b", "a \u3000 b"},        // inner blanks stay
        {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is no white space
        {"\ufeffx", "\ufeffx"},
        {" \xff ", "\xff"},         // a malformed byte is kept, blanks around it go
        {"\xe3\x80 ", "\xe3\x80"},  // a cut-off U+3000 is no blank
        {" C:\\Users\\名前\\square_output ", "C:\\Users\\名前\\square_output"},
    };
    for (const Case& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

// The order is trim, take one pair of quotes off, trim again. A quote goes only when its partner
// stands at the other end.
TEST(PathText, TakesOnePairOfSurroundingQuotesAway) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // A lone quote is both the first and the last character of its text, so the pair needs a
    // length of at least two. In ""a"" the outer pair goes and "a" keeps its own quotes.
    const Case cases[] = {
        {"\"C:\\画像\\a.png\"", "C:\\画像\\a.png"},  // Windows' "copy as path"
        {"  \"/data/in\"\u3000", "/data/in"},        // blanks outside the quotes go first
        {"\" /data/in\t\"", "/data/in"},             // and then blanks inside them
        {"\"/data/in", "\"/data/in"},                // only one side quoted
        {"/data/in\"", "/data/in\""},
        {"\"a\"b\"", "a\"b"},    // inner quotes stay
        {"\"\"a\"\"", "\"a\""},  // one pair only
        {"a\"b", "a\"b"},
        {"\"\"", ""},
        {"\"", "\""},  // one quote is no pair
        {"", ""},
        {"'/data/in'", "'/data/in'"},  // single quotes are left alone
    };
    for (const Case& c : cases) EXPECT_EQ(path_text(c.input), c.expected) << c.input;
}

// ---- integers ----------------------------------------------------------------------------------

TEST(ParseInteger, Table) {
    struct Case {
        std::string input;
        std::optional<std::int64_t> expected;
    };
    // An empty optional, so that a failed read cannot be taken for the number 0.
    const std::optional<std::int64_t> fails;
    // Digits may come from any script, but a sign must be ASCII and stand directly before them.
    // The lowest value has a magnitude one above the highest, so reading the digits as a positive
    // int64 and negating afterwards would lose it. The last row gives its length because a plain
    // literal would end at the NUL and read as "1".
    const Case cases[] = {
        {"15", 15},
        {" 38 ", 38},
        {"+5", 5},
        {"-5", -5},
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"１５", 15},  // full width
        {"\u3000１５\u3000", 15},
        {"\t\n 42 \r\n", 42},
        {"－５", fails},  // full-width minus is no sign
        {"+１２", 12},
        {"٣٤", 34},     // Arabic-Indic
        {"1٢３", 123},  // mixed scripts still read digit by digit
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", fails},
        {"-9223372036854775809", fails},
        {"99999999999999999999999", fails},
        {"15.0", fails},
        {"15.", fails},
        {".5", fails},
        {"1e3", fails},
        {"", fails},
        {"   ", fails},
        {"+", fails},
        {"-", fails},
        {"+-5", fails},
        {"--5", fails},
        {"+ 5", fails},
        {"1 5", fails},
        {"1\u30005", fails},
        {"1_000", fails},
        {"0x10", fails},
        {"abc", fails},
        {"15abc", fails},
        {"²", fails},
        {"①", fails},
        {"一", fails},
        {"1\xff", fails},
        {std::string("1\0", 2), fails},
    };
    // The brackets make blanks at the ends of the input visible in a failure message.
    for (const Case& c : cases) EXPECT_EQ(parse_integer(c.input), c.expected) << "[" << c.input << "]";
}

// ---- reals -------------------------------------------------------------------------------------

TEST(ParseReal, Table) {
    struct Case {
        std::string input;
        std::optional<double> expected;
    };
    const std::optional<double> fails;
    // The range is judged by the whole number, not by the exponent alone: 0.001e310 is 1e307 and
    // fits, 10000e305 is 1e309 and fails. Exponents too long for any integer type still have an
    // answer: failure upward, zero downward, and zero whenever the digits before them are zero.
    // Words such as "inf" and the hexadecimal form, which strtod takes, are refused.
    const Case cases[] = {
        {"38.0", 38.0},
        {"38", 38.0},
        {" 0.45 ", 0.45},
        {"+5", 5.0},
        {"-5", -5.0},
        {"-0.5", -0.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"-.5", -0.5},
        {"1e3", 1000.0},
        {"1E3", 1000.0},
        {"1e+3", 1000.0},
        {"1.5e-3", 0.0015},
        {".5e1", 5.0},
        {"5.e1", 50.0},
        {"１５", 15.0},
        {"３８．０", fails},  // full-width point is no point
        {"３８.０", 38.0},
        {"\u3000０.４５\u3000", 0.45},
        {"１e２", 100.0},
        {"1ｅ2", fails},  // full-width exponent letter
        {"0.1", 0.1},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"4.9e-324", 4.9e-324},
        {"1e-400", 0.0},  // too small: zero
        {"0.0001e-400", 0.0},
        {"1e400", fails},  // too large
        {"0.001e310", 1e307},
        {"10000e305", fails},
        {"1e999999999999999999999", fails},
        {"1e-999999999999999999999", 0.0},
        {"0e999999999999999999999", 0.0},
        {"e3", fails},
        {".", fails},
        {"-.", fails},
        {".e1", fails},
        {"1e", fails},
        {"1e+", fails},
        {"1e3.5", fails},
        {"1.2.3", fails},
        {"", fails},
        {"  ", fails},
        {"+", fails},
        {"++1", fails},
        {"1_000", fails},
        {"1_000.5", fails},
        {"inf", fails},
        {"-inf", fails},
        {"infinity", fails},
        {"nan", fails},
        {"NaN", fails},
        {"0x1p3", fails},
        {"1,5", fails},
        {"1 .5", fails},
        {"abc", fails},
        {"38.0abc", fails},
    };
    // An exact comparison, so the reader has to give the same double as the compiler does for the
    // literal.
    for (const Case& c : cases) EXPECT_EQ(parse_real(c.input), c.expected) << "[" << c.input << "]";
}

// The table above cannot see this, since -0.0 == 0.0 holds; only signbit tells the two apart.
TEST(ParseReal, NegativeZeroAndUnderflowKeepTheSign) {
    const std::optional<double> minus_zero = parse_real("-0.0");
    // ASSERT, not EXPECT: the next line dereferences the optional.
    ASSERT_TRUE(minus_zero.has_value());
    EXPECT_TRUE(std::signbit(*minus_zero));
    const std::optional<double> tiny = parse_real("-1e-400");
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(*tiny, 0.0);
    EXPECT_TRUE(std::signbit(*tiny));
}

// ---- number text form --------------------------------------------------------------------------

TEST(FormatInteger, PlainDecimal) {
    EXPECT_EQ(format_integer(15), "15");
    EXPECT_EQ(format_integer(-5), "-5");
    EXPECT_EQ(format_integer(0), "0");
    // Its magnitude does not fit in an int64, so a formatter that negates first would overflow
    // here.
    EXPECT_EQ(format_integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(format_integer(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
}

TEST(FormatReal, Table) {
    struct Case {
        double value;
        const char* expected;
    };
    // The text has as few digits as still lead back to the value: 0.1 needs one, 0.1 + 0.2 needs
    // seventeen. From 0.0001 up to just below 1e16 it is written plainly, with ".0" on whole
    // numbers; outside that it takes an exponent with a sign and at least two digits.
    // 9999999999999998.0 is the last double below the upper switch.
    const Case cases[] = {
        {38.0, "38.0"},
        {0.45, "0.45"},
        {40.0, "40.0"},
        {1.0, "1.0"},
        {-0.5, "-0.5"},
        {100000.0, "100000.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123.456, "123.456"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.2345e20, "1.2345e+20"},
        {1e100, "1e+100"},
        {-1e-100, "-1e-100"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {123456789.125, "123456789.125"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_real(c.value), c.expected) << c.expected;
}

TEST(FormatReal, ReadsBackToTheSameValue) {
    std::mt19937_64 random(12345);
    // Together with a mantissa below 10 this reaches from tiny values to almost 1e19, across both
    // switches between plain and exponent form.
    std::uniform_int_distribution<int> exponent(-12, 18);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    for (int i = 0; i < 20000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        const std::string text = format_real(value);
        // A point or an exponent marks the text as a real; "38" alone would look like an integer.
        ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
        const std::optional<double> back = parse_real(text);
        ASSERT_TRUE(back.has_value()) << text;
        // Exact on purpose, and ASSERT ends the test at the first mismatch instead of reporting
        // thousands.
        ASSERT_EQ(*back, value) << text;
    }
}

}  // namespace
}  // namespace sc
