#pragma once
// Result channels of background jobs.
//
// A job starter (GUI thread) makes a fresh channel, keeps the receiving end in the job's slot of
// `App` and moves the sending end into the worker. The channel is unbounded and multi-producer,
// single-consumer. Dropping the receiving end makes every later send fail, which is how a newer
// start of the same job (or the closing window) silences an older worker: only the newest job of a
// kind is ever applied. Once every sending end is gone and the queue is empty, the receiving end
// reports "disconnected".
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace channel {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> queue;
  std::size_t senders = 1;
  bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Receiver;

// The sending end. Copyable (each copy counts as a sender); send() returns false when the
// receiving end is gone, and the message is then dropped.
template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  bool send(T message) const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(message));
    return true;
  }
  // True while the receiving end exists (a worker may stop early when it is gone).
  bool receiver_alive() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_alive;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    --state_->senders;
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// What one poll of a receiving end found.
template <class T>
struct Polled {
  enum class State { Empty, Message, Disconnected };
  State state = State::Empty;
  std::optional<T> message;  // set when state is Message

  bool empty() const { return state == State::Empty; }
  bool disconnected() const { return state == State::Disconnected; }
};

// The receiving end: move-only. Dropping it drops every waiting message.
template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // Takes at most one message without waiting.
  Polled<T> try_recv() {
    Polled<T> out;
    if (!state_) {
      out.state = Polled<T>::State::Disconnected;
      return out;
    }
    std::lock_guard lock(state_->mutex);
    if (!state_->queue.empty()) {
      out.state = Polled<T>::State::Message;
      out.message.emplace(std::move(state_->queue.front()));
      state_->queue.pop_front();
    } else if (state_->senders == 0) {
      out.state = Polled<T>::State::Disconnected;
    }
    return out;
  }

  // Takes every waiting message (streams such as progress reports).
  std::vector<T> drain() {
    std::vector<T> out;
    if (!state_) return out;
    std::lock_guard lock(state_->mutex);
    while (!state_->queue.empty()) {
      out.push_back(std::move(state_->queue.front()));
      state_->queue.pop_front();
    }
    return out;
  }

  // True when no sender is left and nothing is waiting.
  bool disconnected() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 && state_->queue.empty();
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// A fresh channel: one sending end, one receiving end.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

// A job slot of `App`: the receiving end of the running job of one kind, or empty.
template <class T>
using Slot = std::optional<Receiver<T>>;

// Puts a fresh channel's receiving end into the slot (dropping any older one first, so the older
// worker's send fails) and returns the sending end for the worker.
template <class T>
Sender<T> refill(Slot<T>& slot) {
  slot.reset();
  auto [tx, rx] = channel<T>();
  slot.emplace(std::move(rx));
  return std::move(tx);
}

// The message convention of job channels: the payload, or the sentence shown to the operator.
template <class T>
using WorkerResult = std::expected<T, std::string>;

// Messages of account-bound jobs carry the account id they were started for; the receiver drops a
// message whose id is not the signed-in account's.
template <class T>
struct AccountResult {
  std::string account_id;
  WorkerResult<T> result;
};

// One poll of a slot in the per-frame update. Nothing waiting: nothing happens. A message: the slot is
// emptied first (the job counts as finished), then `apply(message)` runs. Disconnected without a
// message (the worker ended without sending, e.g. after a panic): the slot is emptied so the job can
// be started again, then `on_closed()` runs. Returns true when the slot was emptied.
template <class T, class Apply, class OnClosed>
bool poll_slot(Slot<T>& slot, Apply&& apply, OnClosed&& on_closed) {
  if (!slot) return false;
  Polled<T> polled = slot->try_recv();
  if (polled.empty()) return false;
  slot.reset();
  if (polled.message) {
    std::forward<Apply>(apply)(std::move(*polled.message));
  } else {
    std::forward<OnClosed>(on_closed)();
  }
  return true;
}

template <class T, class Apply>
bool poll_slot(Slot<T>& slot, Apply&& apply) {
  return poll_slot(slot, std::forward<Apply>(apply), [] {});
}

}  // namespace channel
