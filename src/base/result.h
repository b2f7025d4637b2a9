#pragma once
// Errors travel as values: a command or helper answers a value or an error string.
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace marrowlark {

struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <class T>
class Result;

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}
  // A value of another type that T is built from, such as a sorted JSON value for an answer
  // whose keys keep their insertion order.
  template <class U>
  requires(!std::is_same_v<std::decay_t<U>, T> && !std::is_same_v<std::decay_t<U>, Error> &&
           !std::is_same_v<std::decay_t<U>, Result> && std::is_constructible_v<T, U&&>) Result(U&& value)
      : data_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  template <class U>
  requires(!std::is_same_v<U, T> && std::is_constructible_v<T, U&&>) Result(Result<U> other)
      : data_(other.ok() ? std::variant<T, Error>(std::in_place_index<0>, T(std::move(other).value()))
                         : std::variant<T, Error>(std::in_place_index<1>, Error{other.error()})) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(data_).message; }

 private:
  std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error.message)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool failed_ = false;
};

using Status = Result<void>;

// The system's message followed by " (os error N)", the form every command uses for OS failures.
std::string os_error_text(int code);
std::string os_error_text(const std::error_code& code);

}  // namespace marrowlark
