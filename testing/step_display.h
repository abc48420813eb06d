#pragma once
// Key scripts in steps that find their screens by what they show. A flat
// script counts key waits: one wait more or less on the way (a message box
// added, a question dropped) shifts every key after it, and the test fails
// far from the cause, or not at all. A step instead waits for a screen that
// shows its text and only then types its keys, one a key wait; when the
// screen at that wait shows something else, the run stops there with a
// failure that names the text and shows the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "screen/headless_display.h"
#include "testing/screen_checks.h"

namespace test_support {

// Ends a run as a script that ran dry does, so that run_program reports it,
// but says which text the screen was to show.
class StepScreenMissed : public screen::KeysExhausted {
public:
    StepScreenMissed(std::size_t wait, const std::string& text, const std::string& screen_dump)
        : KeysExhausted(screen_dump),
          message_("key wait " + std::to_string(wait) + " was to show \"" + text + "\":\n" + screen_dump) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class StepDisplay : public screen::HeadlessDisplay {
public:
    // After the keys before it (of add_keys and of earlier steps) are used
    // up, the next key wait must show `text`; then `keys` answer that wait
    // and the ones after it.
    StepDisplay& at(std::string text, const std::vector<std::uint16_t>& keys) {
        steps_.push_back({std::move(text), keys, no_wait});
        return *this;
    }

    std::uint16_t read_key() override {
        const std::size_t wait = waits_++;
        if (keys_left() == 0 && next_ < steps_.size()) {
            Step& step = steps_[next_++];
            if (!screen_has(last(), step.text)) {
                failed_ = true;
                throw StepScreenMissed(wait, step.text, last().dump());
            }
            step.wait = wait;
            add_keys(step.keys);
        }
        return HeadlessDisplay::read_key();
    }

    // The key wait (counted from 0, as key_wait_screens() counts them when
    // recording from the start) at which step `n` found its text.
    std::size_t step_wait(std::size_t n) const {
        if (n >= steps_.size() || steps_[n].wait == no_wait) {
            ADD_FAILURE() << "step " << n << " never found its screen";
            return no_wait;
        }
        return steps_[n].wait;
    }
    // How many steps were given so far: the number the next one gets.
    std::size_t step_count() const { return steps_.size(); }
    // Whether every step found its screen and typed all its keys.
    bool all_steps_done() const { return !failed_ && next_ == steps_.size() && keys_left() == 0; }

private:
    static constexpr std::size_t no_wait = static_cast<std::size_t>(-1);
    struct Step {
        std::string text;
        std::vector<std::uint16_t> keys;
        std::size_t wait;
    };
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::size_t waits_ = 0;
    bool failed_ = false;
};

}  // namespace test_support
