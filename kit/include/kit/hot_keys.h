#pragma once
// Keys: the kit's own key queue, type-ahead, and hot keys that are served
// inside every key wait.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kit {

using HotKeyHandler = std::function<void()>;

struct HotKey {
    std::uint16_t key = 0;
    HotKeyHandler handler;
    // Given back as the key read once the handler returns; 0 swallows the key.
    std::uint16_t return_code = 0;
};

// The hot keys in force. An empty list suspends them all.
using HotKeyList = std::vector<HotKey>;

// The next key: keys queued by the program first, then the display's. A hot
// key's handler runs inside the wait, with the cursor's position and shape
// saved around it; then its return code is the key read, or with 0 the wait
// goes on.
std::uint16_t read_key();

// Empties the type-ahead, then waits for one key; gives its ASCII byte.
int wait_any_key();

// Keys the program feeds itself; read before anything typed.
int queue_key(std::uint16_t key);
// Each character of a text as the key that types it.
int queue_keys(std::string_view text);
// Drops every queued key.
void clear_key_queue();
// Drops what the user typed ahead. A HeadlessDisplay's script is its user
// answering each wait in turn, so it is never typed ahead and stays.
void flush_type_ahead();

// Binds a key (replacing an earlier binding of it) or, with no handler,
// unbinds it. 0, or kit_error 2 when there is no memory.
int bind_hot_key(std::uint16_t key, HotKeyHandler handler, std::uint16_t return_code);
// Puts a list in force and gives back the one it replaced.
HotKeyList swap_hot_key_list(HotKeyList list = {});

}  // namespace kit
