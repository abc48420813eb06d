#pragma once
// What a save or a merge tells its caller: on failure, the message promkit
// shows and, for a caller that can say more, which step failed and the
// system's reason; on success, what the caller needs to report (for
// instance what became of the old file).
#include <optional>
#include <string>

namespace builder::core {

struct ImageWriteFailure {
    std::string message;  // promkit's text
    std::string detail;   // the step and the system's reason, naming files; may be empty
};

template <typename T>
struct ImageWriteOutcome {
    std::optional<ImageWriteFailure> failure;
    T done{};

    explicit operator bool() const { return !failure; }
    const std::string& error() const { return failure->message; }
    // The message with the detail after it, when there is one.
    std::string full_error() const {
        return failure->detail.empty() ? failure->message : failure->message + ": " + failure->detail;
    }
    const T& operator*() const { return done; }
    const T* operator->() const { return &done; }
};

}  // namespace builder::core
