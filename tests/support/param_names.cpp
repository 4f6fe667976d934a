/*
 * Scans text from left to right and builds a name from parts holding only letters and digits,
 * joined by underscores. Each pass of the scan consumes a letter or digit, another ASCII
 * character, a whole UTF-8 sequence or one stray byte. Different texts can still give one name, as
 * "." and "Dot" both do, so a suite must not hold both.
 */
#include "support/param_names.h"

#include <cstdint>
#include <cstdio>

namespace sc::testing {
namespace {

// Explicit ranges keep the answer independent of the locale, unlike std::isalnum.
bool is_ascii_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

const char* ascii_sign_name(unsigned char c) {
    switch (c) {
        case ' ': return "Space";
        case '\t': return "Tab";
        case '\n': return "Lf";
        case '\r': return "Cr";
        case '#': return "Hash";
        case '.': return "Dot";
        case ',': return "Comma";
        case '-': return "Minus";
        case '+': return "Plus";
        case '_': return "Underscore";
        case '/': return "Slash";
        case '\\': return "Backslash";
        case '"': return "Quote";
        case '\'': return "Apostrophe";
        default: return nullptr;
    }
}

// The length of the well-formed UTF-8 sequence at text[pos] and its code point, or 0 when the bytes
// there are not one.
std::size_t utf8_sequence(std::string_view text, std::size_t pos, std::uint32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    std::uint32_t min = 0;
    // C0 and C1 could only begin overlong forms, and leads above F4 only code points past 10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1Fu;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0Fu;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07u;
        min = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E3 80 80 goes from 3 to C0 to 3000 (hex).
        cp = (cp << 6) | (byte(pos + i) & 0x3Fu);
    }
    // Comparing with min rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates
    // are refused too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string name_from_text(std::string_view text) {
    if (text.empty()) return "Empty";
    std::string name;
    bool in_word = false;  // the last part is a run of letters and digits
    const auto start_part = [&] {
        if (!name.empty()) name += '_';
    };
    char hex[16];
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (is_ascii_alnum(c)) {
            // Only the first character of a run starts a part, so "15" stays together.
            if (!in_word) start_part();
            name += static_cast<char>(c);
            in_word = true;
            ++pos;
            continue;
        }
        in_word = false;
        start_part();
        if (c < 0x80) {
            if (const char* sign = ascii_sign_name(c)) {
                name += sign;
            } else {
                std::snprintf(hex, sizeof hex, "U%04X", static_cast<unsigned>(c));
                name += hex;
            }
            ++pos;
            continue;
        }
        std::uint32_t cp = 0;
        if (const std::size_t length = utf8_sequence(text, pos, cp)) {
            std::snprintf(hex, sizeof hex, "U%04X", static_cast<unsigned>(cp));
            pos += length;
        } else {
            std::snprintf(hex, sizeof hex, "X%02X", static_cast<unsigned>(c));
            // Skipping just one byte lets the next be read afresh: E3 followed by "a" gives XE3_a.
            ++pos;
        }
        name += hex;
    }
    return name;
}

}  // namespace sc::testing
