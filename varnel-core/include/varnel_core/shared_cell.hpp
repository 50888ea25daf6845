// SharedCell: a reference-counted object that holders on the main thread borrow for one call
// at a time. A holder that finds it borrowed skips its work (or fails) instead of waiting or
// re-entering. Main thread only: the borrow flag is not atomic.
#pragma once

#include <memory>
#include <utility>

namespace varnel_core {

template <typename T>
class SharedCell {
  struct Inner {
    std::unique_ptr<T> value;
    bool borrowed = false;
  };

 public:
  // Holds the borrow until it goes out of scope; empty when the cell was busy.
  class Borrow {
   public:
    explicit Borrow(Inner* inner) noexcept : inner_(inner) {
      if (inner_ != nullptr) inner_->borrowed = true;
    }
    explicit operator bool() const noexcept { return inner_ != nullptr; }
    Borrow(Borrow&& other) noexcept : inner_(std::exchange(other.inner_, nullptr)) {}
    Borrow& operator=(Borrow&&) = delete;
    ~Borrow() {
      if (inner_ != nullptr) inner_->borrowed = false;
    }
    T& operator*() const noexcept { return *inner_->value; }
    T* operator->() const noexcept { return inner_->value.get(); }

   private:
    Inner* inner_;
  };

  SharedCell() = default;
  template <typename... Args>
  static SharedCell make(Args&&... args) {
    return adopt(std::make_unique<T>(std::forward<Args>(args)...));
  }
  static SharedCell adopt(std::unique_ptr<T> value) {
    SharedCell cell;
    cell.inner_ = std::make_shared<Inner>();
    cell.inner_->value = std::move(value);
    return cell;
  }

  explicit operator bool() const noexcept { return inner_ != nullptr; }
  bool is_borrowed() const noexcept { return inner_ != nullptr && inner_->borrowed; }

  // A borrow, or an empty one while another holder is inside a call on it.
  Borrow try_borrow() const noexcept {
    if (inner_ == nullptr || inner_->borrowed) return Borrow(nullptr);
    return Borrow(inner_.get());
  }

  long use_count() const noexcept { return inner_.use_count(); }

 private:
  std::shared_ptr<Inner> inner_;
};

}  // namespace varnel_core
