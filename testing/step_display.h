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
        steps_.push_back({std::move(text), keys, 0, 0, no_wait});
        return *this;
    }
    // Answers `key` at every key wait until one shows `text`, which the next
    // step then answers; a screen that has not come after `most` keys is a
    // failure. For a run of questions whose number is no business of the
    // test.
    StepDisplay& press_until(std::string text, std::uint16_t key, std::size_t most) {
        steps_.push_back({std::move(text), {key}, most, 0, no_wait});
        return *this;
    }

    std::uint16_t read_key() override {
        const std::size_t wait = waits_++;
        while (keys_left() == 0 && next_ < steps_.size()) {
            Step& step = steps_[next_];
            const bool shown = screen_has(last(), step.text);
            if (step.most > 0 && !shown) {
                if (step.presses == step.most) fail(wait, step.text);
                ++step.presses;
                add_keys(step.keys);
                break;
            }
            if (!shown) fail(wait, step.text);
            step.wait = wait;
            ++next_;
            if (step.most == 0) add_keys(step.keys);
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
        std::size_t most;     // 0: typed once; else the key pressed up to this often
        std::size_t presses;  // of a press_until step so far
        std::size_t wait;     // where the text was found
    };

    [[noreturn]] void fail(std::size_t wait, const std::string& text) {
        failed_ = true;
        throw StepScreenMissed(wait, text, last().dump());
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::size_t waits_ = 0;
    bool failed_ = false;
};

}  // namespace test_support
