#pragma once
// A Display for tests: keys come from a script, screens are kept for
// inspection. When the script runs dry, read_key throws KeysExhausted with a
// dump of the screen, so a test that waits for one key too many says where.
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/display.h"

namespace screen {

struct KeysExhausted : std::runtime_error {
    explicit KeysExhausted(const std::string& screen_dump)
        : std::runtime_error("key script ran dry at this screen:\n" + screen_dump), screen(screen_dump) {}
    std::string screen;
};

class HeadlessDisplay : public Display {
public:
    HeadlessDisplay() = default;
    explicit HeadlessDisplay(std::vector<std::uint16_t> keys);

    void add_keys(const std::vector<std::uint16_t>& keys);
    void add_key(std::uint16_t key) { keys_.push_back(key); }
    void add_text(std::string_view text);
    std::size_t keys_left() const { return keys_.size(); }

    void present(const TextScreen& screen) override;
    std::uint16_t read_key() override;
    bool key_ready() override { return !keys_.empty(); }
    void beep() override { ++beeps_; }
    // A script's keys answer the waits in turn: none was typed ahead.
    void discard_typed_ahead() override {}
    void keep_last_screen_on_exit() override { last_screen_kept_ = true; }
    // Whether the program asked for its last screen to stay after it ended.
    bool last_screen_kept() const { return last_screen_kept_; }

    // The screen as last presented.
    const TextScreen& last() const { return last_; }
    // The screen as it stood at each key wait, in order (when recording).
    void record_key_waits(bool on) { recording_ = on; }
    const std::vector<TextScreen>& key_wait_screens() const { return waits_; }
    std::size_t presents() const { return presents_; }
    // Beeps asked for directly plus those counted on presented screens.
    unsigned beeps() const { return beeps_ + last_.beeps(); }

private:
    std::deque<std::uint16_t> keys_;
    TextScreen last_;
    std::vector<TextScreen> waits_;
    bool recording_ = false;
    std::size_t presents_ = 0;
    unsigned beeps_ = 0;
    bool last_screen_kept_ = false;
};

}  // namespace screen
