#pragma once
// Pairs of hexadecimal digits to bytes and back, the inner loops of the
// Intel Hex reader and writer, inline because they run once a byte. Each
// has a portable form and, where the processor has vector registers, a
// faster one that must give the very same result.
// Decoding takes only the digits 0-9, A-F and a-f and says when anything
// else was there, so that the reader can leave such a record to its
// character-by-character rule.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A build can leave the vector forms out (T720X_HEX_VECTORS=OFF), to
// measure the portable ones alone.
#if defined(__SSE2__) && !defined(T720X_HEX_PORTABLE_ONLY)
#define T720X_HEX_VECTORS 1
#include <emmintrin.h>
#endif

namespace builder::core {

namespace hex_tables {

// Marks a pair holding a character that is no digit. It lies above every
// byte value, so or-ing the entries of a record tells whether any was bad.
inline constexpr std::uint16_t bad_pair = 0x100;

// Every two characters, the first in the low half of the index, to the byte
// they spell or bad_pair. Only the rows of real digits are ever touched: a
// few cache lines, not the table's size.
extern const std::array<std::uint16_t, 65536> pair_values;

// Each byte's two lower-case digits, side by side.
extern const std::array<char, 512> byte_digits;

}  // namespace hex_tables

// What decoding a run of digit pairs found: whether every character was a
// hexadecimal digit, and the sum of the bytes they spell modulo 256, all a
// record's checksum needs, which costs next to nothing while the bytes are
// in registers.
struct DecodedPairs {
    bool digits;
    std::uint8_t sum;
};

// The table's entry for the two characters at `text`: the byte they spell,
// or bad_pair.
inline std::uint16_t hex_pair_value(const char* text) {
    // Both characters in one load: the table's index has the first in its
    // low half, as a little-endian load gives it.
    std::uint16_t two;
    std::memcpy(&two, text, 2);
    if constexpr (std::endian::native == std::endian::big) two = static_cast<std::uint16_t>(two >> 8 | two << 8);
    return hex_tables::pair_values[two];
}

// Decodes `pairs` pairs of digits from `text` into `out`, the first digit
// of a pair the high half of its byte, through the table, on any machine.
// When any of the 2 * pairs characters is no hexadecimal digit, `digits`
// is false and what was stored and summed is of no use.
inline DecodedPairs decode_hex_pairs_portable(const char* text, std::size_t pairs, std::uint8_t* out) {
    // A plain loop of one load, one store, one or and one add a pair: an
    // optimising compiler runs it in vector registers of its own where the
    // machine has them, which beat bytes packed into words by hand. The
    // sum kept in a byte lets it add the bytes as they are stored.
    std::uint16_t seen = 0;
    std::uint8_t sum = 0;
    for (std::size_t k = 0; k < pairs; ++k) {
        const std::uint16_t value = hex_pair_value(text + 2 * k);
        const auto byte = static_cast<std::uint8_t>(value);
        out[k] = byte;
        seen |= value;
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    return {(seen & hex_tables::bad_pair) == 0, sum};
}

#if defined(T720X_HEX_VECTORS)

// The same sixteen bytes at a time in vector registers (every x86-64 has
// them), the rest through the table.
inline DecodedPairs decode_hex_pairs_vector(const char* text, std::size_t pairs, std::uint8_t* out) {
    __m128i good = _mm_set1_epi8(-1);
    // Sixteen characters to the bytes their eight pairs spell, each in
    // the low half of a 16-bit lane; `good` keeps only the lanes that held
    // a digit. A digit's low four bits are its value, a letter's plus 9.
    // A range test is one subtraction that moves the range's start to
    // -128 and one signed comparison.
    const auto pair_bytes = [&good](const char* at) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i is_digit = _mm_cmplt_epi8(_mm_sub_epi8(c, _mm_set1_epi8('0' - 128)), _mm_set1_epi8(-128 + 10));
        const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
        const __m128i is_letter =
            _mm_cmplt_epi8(_mm_sub_epi8(lower, _mm_set1_epi8(static_cast<char>('a' - 128))), _mm_set1_epi8(-128 + 6));
        good = _mm_and_si128(good, _mm_or_si128(is_digit, is_letter));
        const __m128i v = _mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)), _mm_and_si128(is_letter, _mm_set1_epi8(9)));
        return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 4), _mm_set1_epi16(0x00FF)), _mm_srli_epi16(v, 8));
    };
    // The bytes' sum in two 64-bit halves, sixteen bytes a step.
    __m128i sums = _mm_setzero_si128();
    std::size_t k = 0;
    for (; k + 16 <= pairs; k += 16) {
        const __m128i bytes = _mm_packus_epi16(pair_bytes(text + 2 * k), pair_bytes(text + 2 * k + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), bytes);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, _mm_setzero_si128()));
    }
    const DecodedPairs rest = decode_hex_pairs_portable(text + 2 * k, pairs - k, out + k);
    const auto sum = static_cast<std::uint8_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)) +
                                               rest.sum);
    return {rest.digits && _mm_movemask_epi8(good) == 0xFFFF, sum};
}

inline constexpr bool hex_pairs_in_vectors = true;

inline DecodedPairs decode_hex_pairs(const char* text, std::size_t pairs, std::uint8_t* out) {
    return decode_hex_pairs_vector(text, pairs, out);
}

#else

inline constexpr bool hex_pairs_in_vectors = false;

inline DecodedPairs decode_hex_pairs(const char* text, std::size_t pairs, std::uint8_t* out) {
    return decode_hex_pairs_portable(text, pairs, out);
}

#endif

// The byte's two lower-case digits at `out`; returns the position after them.
inline char* encode_hex_pair(std::uint8_t byte, char* out) {
    std::memcpy(out, &hex_tables::byte_digits[2 * std::size_t{byte}], 2);
    return out + 2;
}

// The `size` bytes from `data` as lower-case digit pairs at `out`, one
// byte at a time through a table; returns the sum of the bytes, for the
// record's checksum.
inline std::uint32_t encode_hex_pairs_portable(const std::uint8_t* data, std::size_t size, char* out) {
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k < size; ++k) {
        sum += data[k];
        out = encode_hex_pair(data[k], out);
    }
    return sum;
}

#if defined(T720X_HEX_VECTORS)

// The same sixteen bytes at a time in vector registers, the rest through
// the table.
inline std::uint32_t encode_hex_pairs_vector(const std::uint8_t* data, std::size_t size, char* out) {
    const __m128i low_nibbles = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero = _mm_set1_epi8('0');
    // From '9' + 1 on to 'a' on.
    const __m128i to_letters = _mm_set1_epi8('a' - '0' - 10);
    const auto digits = [&](__m128i nibbles) {
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, nine), to_letters);
        return _mm_add_epi8(_mm_add_epi8(nibbles, zero), letters);
    };
    __m128i sums = _mm_setzero_si128();
    std::size_t k = 0;
    for (; k + 16 <= size; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(v, _mm_setzero_si128()));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), low_nibbles);
        const __m128i low = _mm_and_si128(v, low_nibbles);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), digits(_mm_unpacklo_epi8(high, low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k + 16), digits(_mm_unpackhi_epi8(high, low)));
    }
    const auto sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    return sum + encode_hex_pairs_portable(data + k, size - k, out + 2 * k);
}

inline std::uint32_t encode_hex_pairs(const std::uint8_t* data, std::size_t size, char* out) {
    return encode_hex_pairs_vector(data, size, out);
}

#else

inline std::uint32_t encode_hex_pairs(const std::uint8_t* data, std::size_t size, char* out) {
    return encode_hex_pairs_portable(data, size, out);
}

#endif

}  // namespace builder::core
