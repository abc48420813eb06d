/*
 * Reads one JSON value as a whole number with an upper bound. JSON integers, whole floats and "0x"
 * texts are all brought to one 64-bit value, which is then held against the maximum. Whatever does
 * not fit goes to fail, which throws a Problem naming the place, so no code after a call to it
 * runs.
 */
#include "machine/sim/description/field_reading.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace machine::sim::schema {

void fail(const std::string& where, const std::string& what) { throw Problem{where + ": " + what}; }

namespace {

// The key is null for an element of a list, where `where` already names the list.
std::string place(const std::string& where, const char* key) { return key == nullptr ? where : where + "." + key; }

std::string out_of_range(const std::string& figure, std::uint64_t max) {
    return figure + " is out of range (at most " + std::to_string(max) + ")";
}

}  // namespace

std::uint64_t number(const nlohmann::json& value, const std::string& where, const char* key, std::uint64_t max) {
    std::uint64_t n = 0;
    if (value.is_number_unsigned()) {
        n = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        // is_number_integer also holds for unsigned values, so the unsigned test has to come
        // first. The parser keeps a number as signed only when it is written with a minus.
        fail(place(where, key), "must not be negative");
    } else if (value.is_number_float()) {
        // 1e3 or 2.0 is a whole number written another way; a figure too
        // large for any integer type arrives here too, and is out of range
        // rather than "not a number".
        const double v = value.get<double>();
        char figure[32];
        std::snprintf(figure, sizeof figure, "%g", v);
        if (v < 0) fail(place(where, key), "must not be negative");
        if (v != std::floor(v)) fail(place(where, key), std::string(figure) + " is not a whole number");
        // The largest 64-bit maximum rounds up to 2^64 as a double, so the first test alone would
        // let 2^64 through to a cast that is undefined for it.
        if (v > static_cast<double>(max) || v >= 0x1p64) fail(place(where, key), out_of_range(figure, max));
        n = static_cast<std::uint64_t>(v);
    } else if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        // 3 to 18 characters are "0x" and 1 to 16 digits, as many as 64 bits hold.
        if (s.size() < 3 || s.size() > 18 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) {
            fail(place(where, key),
                 quoted_for_message(s) + " is not a number (write 0x and hexadecimal digits, or a plain number)");
        }
        for (std::size_t i = 2; i < s.size(); ++i) {
            const char c = s[i];
            unsigned digit = 0;
            if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
            else fail(place(where, key), quoted_for_message(s) + " is not a hexadecimal number");
            if (n > (std::numeric_limits<std::uint64_t>::max() >> 4)) fail(place(where, key), "number too large");
            // "0x1A" gives 1, then 1 << 4 | 10 = 26.
            n = n << 4 | digit;
        }
    } else {
        fail(place(where, key), "must be a number");
    }
    // Floats are checked again here, exactly: above 2^53 the maximum may have been rounded when it
    // was made a double.
    if (n > max) fail(place(where, key), out_of_range(std::to_string(n), max));
    return n;
}

}  // namespace machine::sim::schema
