#pragma once

#include <QString>

#include <cassert>
#include <utility>
#include <variant>

namespace bookkeeping {

// Where a failure goes: a warning box, an error box, or a "DBエラー: ..." line on standard output.
enum class FailureKind { warning, error, diagnostic };

struct Failure {
    FailureKind kind = FailureKind::error;
    QString title;
    QString text;

    friend bool operator==(const Failure&, const Failure&) = default;
};

inline Failure warning(QString title, QString text) {
    return {FailureKind::warning, std::move(title), std::move(text)};
}
inline Failure error(QString title, QString text) {
    return {FailureKind::error, std::move(title), std::move(text)};
}
inline Failure diagnostic(QString text) {
    return {FailureKind::diagnostic, QString(), std::move(text)};
}

// A value or the failure that replaced it. Core functions return these so that no exception
// reaches Qt's event loop.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Failure& failure() const {
        assert(!ok());
        return std::get<1>(state_);
    }

  private:
    std::variant<T, Failure> state_;
};

struct Done {
    friend bool operator==(const Done&, const Done&) = default;
};
using Status = Result<Done>;

}  // namespace bookkeeping
