#pragma once
// SHA-256 of bytes in memory, for the digests a run's records carry.

#include <array>
#include <cstdint>
#include <span>

namespace t720x {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);

}  // namespace t720x
