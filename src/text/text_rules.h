#pragma once
// Text rules shared by the settings, the colour codes and the run control: Unicode trimming,
// reading of integer and real texts, the text form of numbers, and the few byte-level rules of file
// names and text files. All texts are UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sc {

// The UTF-8 byte-order mark: the tables start with it, and a settings file may.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// True for every Unicode white-space character (ASCII blanks, U+0085, U+00A0, U+3000, ...).
bool is_unicode_space(char32_t cp);

// The value 0..9 of any Unicode decimal digit (ASCII, full-width, Arabic-Indic, ...), or -1.
int unicode_digit_value(char32_t cp);

// The code points of a UTF-8 text, or std::nullopt when it is malformed (overlong forms, surrogates
// and values past U+10FFFF included).
std::optional<std::u32string> decode_utf8(std::string_view text);

// Decodes the code point at text[pos] (pos < text.size()); returns its length in bytes, or 0 for a
// malformed sequence (overlong forms, surrogates and values past U+10FFFF included).
std::size_t decode_utf8_at(std::string_view text, std::size_t pos, char32_t& cp);

// The text with every byte that is not part of a well-formed UTF-8 character replaced by U+FFFD, so
// that strict readers take it: a file name on a POSIX system may hold any bytes, but a table or a log
// line is UTF-8.
std::string valid_utf8(std::string_view text);

// Removes white space at both ends. Invalid UTF-8 is left as it is.
std::string trim(std::string_view text);

// A path as typed or pasted into a field: trimmed, and then without one pair of double quotes when
// the text both starts and ends with one (Windows' "copy as path" puts the path in quotes), trimmed
// again inside them. Only that one pair goes; quotes within the path stay. `""` gives an empty path.
std::string path_text(std::string_view text);

// Optional white space, optional ASCII sign, one or more decimal digits, optional white space.
// std::nullopt for anything else, including "15.0" and values beyond 64 bits.
std::optional<std::int64_t> parse_integer(std::string_view text);

// Optional white space and sign, digits with an optional decimal point (at least one digit),
// an optional exponent, optional white space. Digits may be any Unicode decimal digit. No words for
// infinity or not-a-number and no underscores; a value too large for a double fails, one too small
// reads as zero.
std::optional<double> parse_real(std::string_view text);

// ASCII letters lower-cased, every other byte left alone. Enough for comparing file extensions:
// no other character lower-cases to an ASCII letter.
std::string ascii_lower(std::string_view text);

// The text with the letters that case-insensitive file systems take for one another made the same:
// ASCII, Latin-1 and full-width Latin capitals lower-cased. Other characters are left alone, which
// makes two names compare different where such a file system might take them for one.
std::string fold_name_case(std::string_view text);

// The extension of a file name from its last dot on (dot included), or "" when the name has no
// dot or nothing but dots before its last one (".png" alone has no extension). `name` is a final
// path component.
std::string extension_of_name(std::string_view name);

// Plain decimal: 15, -5.
std::string format_integer(std::int64_t value);

// Shortest text that reads back to the same double, always with a point: 12.0, 0.25, 40.0.
// Decimal exponents from -4 to 15 are written out; beyond, scientific as in 1e+16 and 1.5e-07.
std::string format_real(double value);

}  // namespace sc
