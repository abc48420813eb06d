/*
 * Supplies keys to the kit's callers, first from a queue filled by the program and then from the
 * display, and runs hot key handlers on the way. Queue, hot key list, screen and last error all
 * live in the shared kit state.
 */
#include <algorithm>
#include <new>
#include <stdexcept>

#include "kit/core/kit_state.h"
#include "kit/hot_keys.h"
#include "kit/kit_error.h"
#include "screen/keys.h"

namespace kit {

namespace {

screen::Display& display() {
    if (!state.display) throw std::logic_error("kit: no display attached");
    return *state.display;
}

// Queued keys need no display. Only when the queue is empty is the screen presented, so that its
// latest contents are shown before a key is asked for.
std::uint16_t next_raw_key() {
    if (!state.key_queue.empty()) {
        const std::uint16_t key = state.key_queue.front();
        state.key_queue.pop_front();
        return key;
    }
    screen::Display& d = display();
    d.present(state.screen);
    return d.read_key();
}

const HotKey* find_hot_key(std::uint16_t key) {
    for (const HotKey& h : state.hot_keys) {
        // An entry without a handler, which a swapped-in list may hold, is passed over and its key
        // stays an ordinary one.
        if (h.key == key && h.handler) return &h;
    }
    return nullptr;
}

// A hot key's handler may open windows and move or hide the cursor; whatever
// was waiting for the key finds the cursor as it left it.
void serve_hot_key(const HotKey& hot_key) {
    const HotKeyHandler handler = hot_key.handler;  // the handler may rebind its own key
    const int row = state.screen.cursor_row();
    const int column = state.screen.cursor_col();
    const screen::CursorShape shape = state.screen.cursor_shape();
    const bool visible = state.screen.cursor_visible();
    handler();
    state.screen.set_cursor(row, column);
    state.screen.set_cursor_shape(shape);
    state.screen.set_cursor_visible(visible);
}

}  // namespace

std::uint16_t read_key() {
    for (;;) {
        const std::uint16_t key = next_raw_key();
        const HotKey* hot_key = find_hot_key(key);
        if (!hot_key) {
            set_error(err::none);
            return key;
        }
        // Copied before the handler runs, because the handler may unbind this key or swap the
        // list, leaving hot_key dangling.
        const std::uint16_t return_code = hot_key->return_code;
        serve_hot_key(*hot_key);
        // A code of 0 swallows the key and the loop reads another. Any other code is returned as
        // the key, without a hot key lookup of its own.
        if (return_code != 0) {
            set_error(err::none);
            return return_code;
        }
    }
}

int wait_any_key() {
    // Drops only what the display holds; keys in the program's own queue remain and can answer the
    // wait at once.
    flush_type_ahead();
    return read_key() & 0xFF;
}

int queue_key(std::uint16_t key) {
    try {
        state.key_queue.push_back(key);
    } catch (const std::bad_alloc&) {
        return set_error(err::no_memory);
    }
    return set_error(err::none);
}

int queue_keys(std::string_view text) {
    for (char c : text) {
        // On failure the characters before this one stay queued.
        if (queue_key(screen::key::of_char(c)) != 0) return state.error;
    }
    return set_error(err::none);
}

void clear_key_queue() {
    state.key_queue.clear();
    set_error(err::none);
}

void flush_type_ahead() {
    set_error(err::none);
    if (state.display) state.display->discard_typed_ahead();
}

int bind_hot_key(std::uint16_t key, HotKeyHandler handler, std::uint16_t return_code) {
    auto found = std::find_if(state.hot_keys.begin(), state.hot_keys.end(),
                              [key](const HotKey& h) { return h.key == key; });
    // An empty handler unbinds the key, and succeeds even if the key was not bound.
    if (!handler) {
        if (found != state.hot_keys.end()) state.hot_keys.erase(found);
        return set_error(err::none);
    }
    try {
        if (found != state.hot_keys.end()) {
            found->handler = std::move(handler);
            found->return_code = return_code;
        } else {
            state.hot_keys.push_back(HotKey{key, std::move(handler), return_code});
        }
    } catch (const std::bad_alloc&) {
        return set_error(err::no_memory);
    }
    return set_error(err::none);
}

HotKeyList swap_hot_key_list(HotKeyList list) {
    // After the swap, list holds the former bindings, which the caller can pass back later to
    // restore them.
    std::swap(state.hot_keys, list);
    set_error(err::none);
    return list;
}

}  // namespace kit
