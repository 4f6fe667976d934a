/*
 * Reads and writes numbers as text and applies the rules for white space, letter case, quoted
 * paths and file extensions to UTF-8 bytes. decode_utf8_at is the base: the decoding, repairing,
 * folding and trimming loops step forward by the length it returns, and on its 0 decode_utf8 gives
 * up while valid_utf8 and fold_name_case go on by one byte. Both number readers go through
 * ascii_number_text first, so digits of other scripts reach the grammar checks as '0' to '9'.
 * Nothing is kept between calls, and a text that is no number comes back as nullopt.
 */
#include "text/text_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "text/unicode_tables.h"

namespace sc {

namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

}  // namespace

// Returns the bytes taken by the character at `pos`, or 0 when they are not well-formed UTF-8. The
// caller must keep `pos` below text.size(), since the lead byte is read unchecked. Example: E3 81
// 82 gives 3, and the bits 3, 1 and 2 join to U+3042.
std::size_t decode_utf8_at(std::string_view text, std::size_t pos, char32_t& cp) {
    // char may be signed; without the cast, bytes from 0x80 up could turn negative and fail the
    // range tests below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    std::size_t length;
    char32_t min_value;
    // Leads 80 to BF are continuation bytes, and C0 and C1 could start only overlong forms, so the
    // two-byte range begins at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        min_value = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        min_value = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        min_value = 0x10000;
    } else {
        return 0;
    }
    // Written as a subtraction so that nothing is read past the end when the text stops in
    // mid-character.
    if (text.size() - pos < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    // Refuses what the lead byte alone cannot rule out: overlong forms (E0 80 80 would be 0, below
    // 0x800), values past U+10FFFF (F4 90 80 80) and the surrogates.
    if (cp < min_value || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

namespace {

// The text with Unicode digits turned into ASCII ones and white space trimmed, or nullopt when a
// character is neither an ASCII character nor a decimal digit (or the UTF-8 is malformed). Other
// ASCII characters pass through unchanged for the grammar checks to judge.
std::optional<std::string> ascii_number_text(std::string_view text) {
    // The view of trim's temporary string lasts until decode_utf8 returns, which is enough because
    // the result owns its characters.
    const std::optional<std::u32string> decoded = decode_utf8(trim(text));
    if (!decoded) return std::nullopt;
    std::string ascii;
    ascii.reserve(decoded->size());
    for (const char32_t cp : *decoded) {
        const int digit = unicode_digit_value(cp);
        if (digit >= 0) {
            ascii.push_back(static_cast<char>('0' + digit));
        } else if (cp < 0x80) {
            ascii.push_back(static_cast<char>(cp));
        } else {
            return std::nullopt;
        }
    }
    return ascii;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Returns the first position at or after `pos` that holds no digit, so an unchanged position tells
// the callers that no digit was there.
std::size_t skip_digits(const std::string& text, std::size_t pos) {
    while (pos < text.size() && is_ascii_digit(text[pos])) ++pos;
    return pos;
}

}  // namespace

// The binary search needs the table in ascending order; a character added out of order could be
// missed.
bool is_unicode_space(char32_t cp) {
    const char32_t* end = unicode::kWhiteSpace + unicode::kWhiteSpaceCount;
    return std::binary_search(unicode::kWhiteSpace, end, cp);
}

// Gives 0 to 9 for a decimal digit, else -1. The table holds the zero of each run of ten digits
// and must be ascending.
int unicode_digit_value(char32_t cp) {
    if (cp >= U'0' && cp <= U'9') return static_cast<int>(cp - U'0');
    const char32_t* begin = unicode::kDecimalDigitZeros;
    const char32_t* end = begin + unicode::kDecimalDigitZeroCount;
    // upper_bound finds the first zero above cp, so the entry before it is the nearest zero at or
    // below. With U+FF10 in the table, U+FF15 has the offset 5 and is the digit 5; an offset of 10
    // or more lies past that run.
    const char32_t* after = std::upper_bound(begin, end, cp);
    if (after == begin) return -1;
    const char32_t offset = cp - *(after - 1);
    return offset < 10 ? static_cast<int>(offset) : -1;
}

// All or nothing: one malformed byte discards what was decoded so far. Empty text gives an empty
// string, not nullopt.
std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string decoded;
    decoded.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        const std::size_t length = decode_utf8_at(text, pos, cp);
        if (length == 0) return std::nullopt;
        decoded.push_back(cp);
        pos += length;
    }
    return decoded;
}

// Copies well-formed characters as they are and puts one replacement character for each byte at
// which decoding fails.
std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp = 0;
        const std::size_t length = decode_utf8_at(text, pos, cp);
        if (length == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
            // Going on by a single byte lets decoding pick up again at the next good lead: E3 41
            // becomes U+FFFD and "A", while a cut-off E3 81 becomes two U+FFFD.
            ++pos;
        } else {
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

namespace {

// Expects a valid code point, as surrogates and values past U+10FFFF are not checked here.
// Example: U+00E9 is written as C3 A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// Lowers basic Latin, Latin-1 and full-width Latin capitals; other scripts with case, such as
// Greek, stay as they are. Each folded letter takes as many bytes as its capital, so the result is
// as long as the input.
std::string fold_name_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp = 0;
        const std::size_t length = decode_utf8_at(text, pos, cp);
        if (length == 0) {
            // A malformed byte is copied unchanged, so names that differ in such bytes stay
            // different.
            out += text[pos++];
            continue;
        }
        char32_t folded = cp;
        if ((cp >= U'A' && cp <= U'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) {
            folded = cp + 0x20;  // ASCII and Latin-1 capitals (not the multiplication sign)
        } else if (cp >= 0xFF21 && cp <= 0xFF3A) {
            folded = cp + 0x20;  // full-width Latin capitals, as a Japanese input method types them
        }
        if (folded == cp) {
            out.append(text.substr(pos, length));
        } else {
            append_utf8(out, folded);
        }
        pos += length;
    }
    return out;
}

std::string trim(std::string_view text) {
    // Walk forward once, remembering where the first and the last non-blank character lie; a malformed
    // byte counts as non-blank, so it is never cut off.
    std::size_t first = text.size();
    std::size_t last_end = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = kInvalid;
        std::size_t length = decode_utf8_at(text, pos, cp);
        if (length == 0) length = 1;
        if (cp == kInvalid || !is_unicode_space(cp)) {
            first = std::min(first, pos);
            last_end = pos + length;
        }
        pos += length;
    }
    // Text that is empty or all blank leaves `first` at the size and `last_end` at 0. For "  a b "
    // they are 2 and 5, which keeps the inner space.
    if (first >= last_end) return {};
    return std::string(text.substr(first, last_end - first));
}

// Takes off one pair of double quotes around a path, and the blanks outside and inside them. A
// lone quote character is returned as it is, and "" gives an empty path.
std::string path_text(std::string_view text) {
    std::string path = trim(text);
    if (path.size() < 2 || path.front() != '"' || path.back() != '"') return path;
    return trim(std::string_view(path).substr(1, path.size() - 2));
}

// Accepts an optional ASCII sign and then digits up to the end; a number that does not fit in 64
// bits gives nullopt instead of wrapping.
std::optional<std::int64_t> parse_integer(std::string_view text) {
    const std::optional<std::string> ascii = ascii_number_text(text);
    if (!ascii || ascii->empty()) return std::nullopt;
    const std::string& s = *ascii;
    std::size_t pos = 0;
    const bool negative = s[0] == '-';
    if (s[0] == '+' || s[0] == '-') pos = 1;
    const std::size_t digits_begin = pos;
    // The first test refuses "12a" and "1.0", the second a sign with no digits after it.
    if (skip_digits(s, pos) != s.size() || digits_begin == s.size()) return std::nullopt;

    // Accumulate towards the negative side so that the most negative value fits as well.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (std::size_t i = digits_begin; i < s.size(); ++i) {
        const int digit = s[i] - '0';
        // Checked before multiplying, as signed overflow is undefined. Division rounds towards
        // zero, which makes the bound exact: at -922337203685477580 a next digit 8 passes and
        // reaches the minimum, while a 9 is refused.
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is
    // refused here; negating it would overflow.
    if (value == kMin) return std::nullopt;
    return -value;
}

// Checks the whole text against its own grammar before converting, so "inf", "nan" and "0x10",
// parts of which from_chars could take, are refused.
std::optional<double> parse_real(std::string_view text) {
    const std::optional<std::string> ascii = ascii_number_text(text);
    if (!ascii || ascii->empty()) return std::nullopt;
    const std::string& s = *ascii;

    // Grammar: [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits]
    std::size_t pos = 0;
    const bool negative = s[0] == '-';
    if (s[0] == '+' || s[0] == '-') pos = 1;
    const std::size_t int_begin = pos;
    pos = skip_digits(s, pos);
    const std::size_t int_digits = pos - int_begin;
    std::size_t frac_digits = 0;
    std::size_t frac_begin = pos;
    if (pos < s.size() && s[pos] == '.') {
        frac_begin = ++pos;
        pos = skip_digits(s, pos);
        frac_digits = pos - frac_begin;
    }
    // At least one digit is needed on either side of the point: "1." and ".5" pass, "." does not.
    if (int_digits + frac_digits == 0) return std::nullopt;
    const std::size_t mantissa_end = pos;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
        const std::size_t exp_begin = pos;
        pos = skip_digits(s, pos);
        if (pos == exp_begin) return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;

    // from_chars takes no plus sign; everything else already has its grammar.
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    const char* end = s.data() + s.size();
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ptr != end) return std::nullopt;
    // from_chars reports too large and too small with the same error and leaves `value` untouched,
    // so the two must be told apart from the text.
    if (result.ec == std::errc::result_out_of_range) {
        // Too small to represent reads as zero (like every common reader of decimal text); too large
        // to represent fails, since infinity is not a value this program accepts. Which one it is
        // follows from the decimal order of the leading digit.
        std::string mantissa_digits = s.substr(int_begin, int_digits);
        if (frac_digits > 0) mantissa_digits += s.substr(frac_begin, frac_digits);
        const std::size_t first_nonzero = mantissa_digits.find_first_not_of('0');
        // A mantissa of zeros is zero whatever its exponent, and it has no leading digit to take
        // an order from.
        if (first_nonzero == std::string::npos) return negative ? -0.0 : 0.0;
        // The value lies in [10^(order-1), 10^order).
        std::int64_t order = static_cast<std::int64_t>(int_digits) - static_cast<std::int64_t>(first_nonzero);
        if (mantissa_end < s.size()) {
            std::size_t exp_pos = mantissa_end + 1;
            const bool exp_negative = s[exp_pos] == '-';
            if (s[exp_pos] == '+' || s[exp_pos] == '-') ++exp_pos;
            std::int64_t exponent = 0;
            for (; exp_pos < s.size(); ++exp_pos) {
                // The cap keeps an exponent of any length from overflowing the sum, and is still
                // far beyond the range of a double.
                exponent = std::min<std::int64_t>(exponent * 10 + (s[exp_pos] - '0'), 1'000'000'000);
            }
            order += exp_negative ? -exponent : exponent;
        }
        if (order > 0) return std::nullopt;
        return negative ? -0.0 : 0.0;
    }
    if (result.ec != std::errc()) return std::nullopt;
    return value;
}

// Changes A to Z alone, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through intact.
std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Returns the extension with its dot and in its own case: "a.tar.gz" gives ".gz", and "a." gives
// ".". Folder separators are not looked at, so pass a file name, not a path.
std::string extension_of_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    // Dots at the very start begin no extension, so ".name" and "..name" have none.
    if (name.substr(0, dot).find_first_not_of('.') == std::string_view::npos) return {};
    return std::string(name.substr(dot));
}

std::string format_integer(std::int64_t value) {
    // The longest value, the 64-bit minimum, takes 20 characters. to_chars adds no terminator, so
    // the end comes from result.ptr.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Writes the fewest digits that read back as the same double, with a ".0" on whole numbers in
// fixed form. Exponents from -4 to 15 are written fixed, others in scientific form.
std::string format_real(double value) {
    // These must return early: the steps below rely on the 'e' of the scientific form, which the
    // texts of NaN and infinity lack.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    // The shortest round-trip digits, taken from the scientific form d.ddde±XX.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e_pos = sci.find('e');
    std::string_view mantissa = sci.substr(0, e_pos);
    int exponent = 0;
    // from_chars takes no plus sign, so the one in "e+03" is stepped over; a minus is left for it
    // to read.
    std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

    std::string sign;
    // The sign is taken from the text, not from a comparison with 0, so negative zero comes out as
    // "-0.0".
    if (!mantissa.empty() && mantissa[0] == '-') {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }

    if (exponent < -4 || exponent > 15) {
        // Scientific, with at least two exponent digits: 1e+16, 1.5e-07.
        std::string text = sign + digits.substr(0, 1);
        if (digits.size() > 1) text += "." + digits.substr(1);
        text += exponent < 0 ? "e-" : "e+";
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) text += "0";
        text += std::to_string(magnitude);
        return text;
    }

    // Fixed: the point goes after exponent + 1 digits.
    const int point = exponent + 1;
    std::string text = sign;
    // Three cases by where the point falls: 0.0001 has the digit 1 and point -3, giving "0." +
    // "000" + "1"; 1500 has the digits 15 and point 4, giving "1500.0"; 1234.5 has the digits
    // 12345 and point 4, giving "1234.5".
    if (point <= 0) {
        text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        text += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
        text += digits.substr(0, static_cast<std::size_t>(point)) + "." +
                digits.substr(static_cast<std::size_t>(point));
    }
    return text;
}

}  // namespace sc
