#pragma once
// Result<T>: a value, or an error text that says what went wrong and how to fix it. For data and I/O
// that can be bad; the caller must look at it.

#include <optional>
#include <string>
#include <utility>

namespace vq {

struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit, `return value;`
    Result(Error e) : error_(std::move(e.message)) {}  // NOLINT: implicit, `return Error{...};`

    bool Ok() const { return value_.has_value(); }
    explicit operator bool() const { return Ok(); }
    const T& Value() const& { return *value_; }
    T& Value() & { return *value_; }
    T&& Value() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    const std::string& ErrorText() const { return error_; }  // empty when Ok()
    T ValueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }

private:
    std::optional<T> value_;
    std::string error_;
};

// A result with no value: success, or an error text.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error e) : error_(std::move(e.message)), ok_(false) {}  // NOLINT: implicit
    static Status Success() { return {}; }
    bool Ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& ErrorText() const { return error_; }

private:
    std::string error_;
    bool ok_ = true;
};

}  // namespace vq
