/*
 * Feeds scripted keys from the front of a queue and keeps a copy of the last presented screen,
 * which read_key uses for its records and its error.
 */
#include "screen/headless_display.h"

#include "screen/keys.h"

namespace screen {

HeadlessDisplay::HeadlessDisplay(std::vector<std::uint16_t> keys) : keys_(keys.begin(), keys.end()) {}

void HeadlessDisplay::add_keys(const std::vector<std::uint16_t>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }

void HeadlessDisplay::add_text(std::string_view text) { add_keys(key::of_text(text)); }

void HeadlessDisplay::present(const TextScreen& screen) {
    last_ = screen;
    ++presents_;
}

std::uint16_t HeadlessDisplay::read_key() {
    // Recorded before the empty check, so the wait that throws is included.
    if (recording_) waits_.push_back(last_);
    if (keys_.empty()) throw KeysExhausted(last_.dump());
    const std::uint16_t k = keys_.front();
    keys_.pop_front();
    return k;
}

}  // namespace screen
