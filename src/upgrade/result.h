/*
 * Result<T> keeps a variant where index 0 is the value and index 1 the error, so ok() is only an
 * index test. Result<void> keeps an optional error, and empty means success. The accessors assert
 * the matching state, so callers must check ok() before calling value() or error().
 */
#pragma once
// Errors travel as values: UpgradeError carries one message text shown to the
// user unchanged; Result<T> holds a value or an UpgradeError.

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace upgrade {

class UpgradeError {
 public:
  explicit UpgradeError(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  bool operator==(const UpgradeError&) const = default;

 private:
  std::string text_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function returning Result<T> can return either a T or an
  // UpgradeError directly.
  Result(T value) : v_(std::move(value)) {}
  Result(UpgradeError error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const {
    assert(ok());
    return std::get<0>(v_);
  }
  const UpgradeError& error() const {
    assert(!ok());
    return std::get<1>(v_);
  }

 private:
  std::variant<T, UpgradeError> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  // A default-constructed Result<void> is a success; success() names that at call sites.
  Result() = default;
  Result(UpgradeError error) : error_(std::move(error)) {}
  static Result success() { return Result(); }
  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const UpgradeError& error() const {
    assert(!ok());
    return *error_;
  }

 private:
  std::optional<UpgradeError> error_;
};

using UpgradeResult = Result<void>;

}  // namespace upgrade
