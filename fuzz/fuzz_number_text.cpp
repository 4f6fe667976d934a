// Number text -> integer and real reading, and the number text form back.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/text_rules.h"

namespace {

bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// format_real must give the shortest text that reads back to exactly the same double, with a decimal
// point unless it is in scientific form (1e+16).
void check_real_text(double value) {
    const std::string text = sc::format_real(value);
    FUZZ_CHECK(text.find_first_of(".e") != std::string::npos, "%s has no point", text.c_str());
    const std::optional<double> back = sc::parse_real(text);
    FUZZ_CHECK(back.has_value(), "%s does not read back", text.c_str());
    FUZZ_CHECK(same_double(*back, value), "%s reads back as %.17g, not %.17g", text.c_str(), *back, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::optional<std::int64_t> integer = sc::parse_integer(text);
    const std::optional<double> real = sc::parse_real(text);
    if (integer) {
        const std::string plain = sc::format_integer(*integer);
        FUZZ_CHECK(sc::parse_integer(plain) == integer, "%s does not read back", plain.c_str());
        // Every integer text is a real text too, of the nearest double.
        FUZZ_CHECK(real.has_value(), "integer %lld is no real", static_cast<long long>(*integer));
        // (== rather than the bits: "-0" is the integer 0 and the real -0.0.)
        FUZZ_CHECK(*real == static_cast<double>(*integer), "integer %lld read as real %.17g",
                   static_cast<long long>(*integer), *real);
    }
    if (real) {
        FUZZ_CHECK(std::isfinite(*real), "a real text read as %g", *real);
        check_real_text(*real);
    }

    // The raw bytes as a double reach values that no short text does (subnormals, extremes).
    if (size == sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        if (std::isfinite(value)) check_real_text(value);
    }
    return 0;
}
