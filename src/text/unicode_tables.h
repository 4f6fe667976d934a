#pragma once
// Generated Unicode tables (scripts/gen_unicode_tables.py writes unicode_tables.cpp). Internal to the text rules.

#include <cstddef>

namespace sc::unicode {

// The digit zero of every run of decimal digits (general category Nd), ascending. Each run holds the ten
// code points zero..zero+9 with the values 0..9.
extern const char32_t kDecimalDigitZeros[];
extern const std::size_t kDecimalDigitZeroCount;

// Every white-space character, ascending.
extern const char32_t kWhiteSpace[];
extern const std::size_t kWhiteSpaceCount;

}  // namespace sc::unicode
