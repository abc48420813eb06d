#pragma once
#include <cstdint>

#include "screen/text_screen.h"

namespace screen {

// Where a TextScreen is shown and keys come from.
class Display {
public:
    virtual ~Display() = default;
    // Shows the screen: characters, attributes, cursor and any beeps counted
    // since the last call.
    virtual void present(const TextScreen& screen) = 0;
    // Waits for a key and returns its PC BIOS code (scan code high, ASCII low).
    virtual std::uint16_t read_key() = 0;
    virtual bool key_ready() = 0;
    virtual void beep() = 0;
    // Drops the keys typed ahead of the program, for a prompt whose answer
    // must not come from an earlier keystroke.
    virtual void discard_typed_ahead() {
        while (key_ready()) read_key();
    }
    // Asks that the screen last presented stay on the terminal, as plain
    // text, once the program has ended and the terminal has been given back:
    // for an end whose last screen says why the program stopped. A display
    // with nowhere to leave it does nothing.
    virtual void keep_last_screen_on_exit() {}
};

}  // namespace screen
