// Colour code text -> hex_to_rgb.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "pixels/color.h"
#include "text/text_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const sc::Result<sc::Rgb> result = sc::hex_to_rgb(text);
    const auto code_points = sc::decode_utf8(text);
    if (!result) {
        FUZZ_CHECK(!result.error().empty(), "a failure without its text");
        // The text quotes a piece of the code: cut on character boundaries, it stays UTF-8.
        if (code_points) FUZZ_CHECK(sc::decode_utf8(result.error()).has_value(), "the failure text is not UTF-8");
        return 0;
    }
    const sc::Rgb c = result.value();
    FUZZ_CHECK(c.r >= 0 && c.r <= 255 && c.g >= 0 && c.g <= 255 && c.b >= 0 && c.b <= 255, "(%d, %d, %d)", c.r, c.g,
               c.b);

    // The plain form of the same colour reads back to it.
    char plain[8];
    std::snprintf(plain, sizeof plain, "#%02x%02x%02X", c.r, c.g, c.b);
    const sc::Result<sc::Rgb> again = sc::hex_to_rgb(plain);
    FUZZ_CHECK(again && again.value() == c, "%s read back differently", plain);

    // Leading '#' are all removed, so one more changes nothing when the code does not begin with
    // white space (which the trimming would otherwise have taken away first).
    if (code_points && !code_points->empty() && !sc::is_unicode_space(code_points->front())) {
        const sc::Result<sc::Rgb> hashed = sc::hex_to_rgb("#" + std::string(text));
        FUZZ_CHECK(hashed && hashed.value() == c, "one more '#' changed the result");
    }
    return 0;
}
