#pragma once
// The one way an operation below the programs says it failed: a result that
// holds either its value or a message for the user. The caller decides how
// to show the message (an error box, a line on stderr); nothing down here
// prints or ends the program.
#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace posix {

// What `failure(message)` makes; converts to any Result.
struct Failure {
    std::string message;
};

inline Failure failure(std::string message) { return Failure{std::move(message)}; }

template <typename T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure f) : error_(std::move(f.message)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return *value_;
    }
    const T& value() const& {
        assert(ok());
        return *value_;
    }
    T&& value() && {
        assert(ok());
        return std::move(*value_);
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Empty when the operation succeeded.
    const std::string& error() const { return error_; }

private:
    std::optional<T> value_;
    std::string error_;
};

struct Success {};
inline Success success() { return {}; }

template <>
class [[nodiscard]] Result<void> {
public:
    Result(Success) : ok_(true) {}
    Result(Failure f) : ok_(false), error_(std::move(f.message)) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& error() const { return error_; }

private:
    bool ok_;
    std::string error_;
};

}  // namespace posix
