#pragma once
// The small channels between camera threads: a sending and a receiving end over one shared queue.
// Dropping the receiver makes the next send fail (so the sender stops); dropping every sender lets
// a waiting receiver see the channel disconnected. A bounded channel never waits on send: a value
// that finds it full is handed back.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace camera::chan {

enum class RecvStatus { Value, Empty, Timeout, Disconnected };

template <class T>
struct Shared {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<T> queue;
  std::size_t capacity = 0;  // 0: unbounded
  bool receiver_alive = true;
  int senders = 1;
};

template <class T>
class Sender;
template <class T>
class Receiver;

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity = 0);

enum class SendStatus { Sent, Full, Closed };

template <class T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& o) : s_(o.s_) {
    if (s_) {
      std::lock_guard lock(s_->mutex);
      ++s_->senders;
    }
  }
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Sender() { reset(); }

  void reset() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mutex);
      --s_->senders;
    }
    s_->cv.notify_all();
    s_.reset();
  }

  // Never waits: a full bounded channel refuses the value.
  SendStatus try_send(T value) {
    if (!s_) return SendStatus::Closed;
    {
      std::lock_guard lock(s_->mutex);
      if (!s_->receiver_alive) return SendStatus::Closed;
      if (s_->capacity != 0 && s_->queue.size() >= s_->capacity) return SendStatus::Full;
      s_->queue.push_back(std::move(value));
    }
    s_->cv.notify_one();
    return SendStatus::Sent;
  }
  bool send(T value) { return try_send(std::move(value)) == SendStatus::Sent; }
  bool receiver_alive() const {
    if (!s_) return false;
    std::lock_guard lock(s_->mutex);
    return s_->receiver_alive;
  }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);
  explicit Sender(std::shared_ptr<Shared<T>> s) : s_(std::move(s)) {}
  std::shared_ptr<Shared<T>> s_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)) {}
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      reset();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~Receiver() { reset(); }

  void reset() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mutex);
      s_->receiver_alive = false;
      s_->queue.clear();
    }
    s_.reset();
  }

  // Looks without waiting.
  RecvStatus try_recv(T& out) {
    if (!s_) return RecvStatus::Disconnected;
    std::lock_guard lock(s_->mutex);
    if (!s_->queue.empty()) {
      out = std::move(s_->queue.front());
      s_->queue.pop_front();
      return RecvStatus::Value;
    }
    return s_->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Empty;
  }

  // Waits until a value arrives, every sender is gone, or the deadline passes.
  RecvStatus recv_until(T& out, std::chrono::steady_clock::time_point deadline) {
    if (!s_) return RecvStatus::Disconnected;
    std::unique_lock lock(s_->mutex);
    s_->cv.wait_until(lock, deadline, [&] { return !s_->queue.empty() || s_->senders == 0; });
    if (!s_->queue.empty()) {
      out = std::move(s_->queue.front());
      s_->queue.pop_front();
      return RecvStatus::Value;
    }
    return s_->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Timeout;
  }
  RecvStatus recv_for(T& out, std::chrono::milliseconds timeout) {
    return recv_until(out, std::chrono::steady_clock::now() + timeout);
  }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>(std::size_t);
  explicit Receiver(std::shared_ptr<Shared<T>> s) : s_(std::move(s)) {}
  std::shared_ptr<Shared<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
  auto s = std::make_shared<Shared<T>>();
  s->capacity = capacity;
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace camera::chan
