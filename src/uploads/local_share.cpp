#include "uploads/local_share.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "base/textutil.h"
#include "base/timefmt.h"
#include "base/uuid.h"
#include "core/core.h"
#include "image/codec.h"
#include "platform/net.h"

namespace local_share {
namespace {

namespace fs = std::filesystem;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Any routable public address serves: connecting a UDP socket sends nothing.
constexpr const char* kProbeAddress = "192.0.2.1";
constexpr std::size_t kMaxHead = 8192;

const char* const kStyleRules[] = {
    R"(body{margin:0;background:#fff;color:#171717;font:14px system-ui,-apple-system,"Segoe UI",sans-serif})",
    R"(main{max-width:1100px;margin:auto;padding:24px 16px 48px})",
    R"(h1{margin:0 0 4px;font-size:28px})",
    R"(p{margin:6px 0;color:#737373;font-size:12px})",
    R"(.tabs{display:flex;gap:8px;flex-wrap:wrap;margin:16px 0})",
    R"(.tab{text-decoration:none;color:#171717;border:1px solid #e5e5e5;border-radius:999px;padding:6px 14px})",
    R"(.tab[aria-current="true"]{background:#9333ea;border-color:#9333ea;color:#fff})",
    R"(.grid{display:grid;grid-template-columns:repeat(2,minmax(0,1fr));gap:8px})",
    R"(.card{position:relative;border-radius:12px;overflow:hidden;background:#f5f5f5})",
    R"(.card img,.card video{display:block;width:100%;height:auto;object-fit:contain})",
    R"(.download{display:block;padding:8px;font-size:12px;color:#171717;text-decoration:none;text-align:center;border-top:1px solid #e5e5e5})",
    R"(.pagination{display:flex;align-items:center;justify-content:center;gap:16px;margin:24px 0})",
    R"(.button{border:1px solid #e5e5e5;border-radius:999px;padding:8px 16px;color:#171717;text-decoration:none})",
    R"(.empty{padding:48px 0;text-align:center;border:2px dashed #e5e5e5;border-radius:16px})",
    R"(@media(min-width:640px){.grid{grid-template-columns:repeat(3,minmax(0,1fr))}})",
    R"(@media(min-width:900px){.grid{grid-template-columns:repeat(4,minmax(0,1fr))}})",
};

bool is_share_id(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower_char(c);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_char(x) == lower_char(y); });
}

bool istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

bool iends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && iequals(s.substr(s.size() - suffix.size()), suffix);
}

// A decimal number with an optional leading '+', no overflow.
std::optional<std::uint64_t> parse_decimal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

struct Dated {
  std::string name;
  std::optional<std::int64_t> mtime;
};

void newest_first(std::vector<Dated>& v) {
  std::stable_sort(v.begin(), v.end(), [](const Dated& a, const Dated& b) {
    if (a.mtime && b.mtime) return *a.mtime > *b.mtime;
    return a.mtime.has_value() && !b.mtime.has_value();
  });
}

std::string http_date(std::int64_t secs) {
  auto t = timefmt::utc(secs * 1000);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", timefmt::weekday_short_name(t.weekday), t.day,
                     timefmt::month_short_name(t.month), t.year, t.hour, t.minute, t.second);
}

bool constant_time_prefix(std::string_view path, std::string_view prefix) {
  if (path.size() < prefix.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < prefix.size(); ++i) diff |= static_cast<unsigned char>(path[i] ^ prefix[i]);
  return diff == 0;
}

}  // namespace

// ---- start and stop ----

struct Connection;

struct ServeState {
  std::shared_ptr<const LocalShareContext> context;
  Timeouts timeouts;
  std::unique_ptr<platform::TcpListener> listener;
  std::unique_ptr<platform::WakeSignal> wake;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  // The slots, over every loop (under `slots_mutex`): how many connections hold one, and those of
  // them still waiting for a whole request head.
  std::mutex slots_mutex;
  int active = 0;
  std::vector<Connection*> waiting_heads;
  // Connections accepted while every slot is taken, unread, oldest first.
  struct Held {
    std::unique_ptr<platform::TcpConnection> socket;
    std::chrono::steady_clock::time_point opened;
  };
  std::deque<Held> held;
  std::atomic<std::size_t> held_count{0};
  std::condition_variable listener_closed_cv;
  int listening = 0;  // loops that still accept; the last one to stop closes the listener
  bool listener_closed = false;
};

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kListenerKey = 0;
constexpr std::uint64_t kWakeKey = 1;

}  // namespace

// One connection from its accept to its close.
struct Connection {
  std::uint64_t key = 0;
  std::unique_ptr<platform::TcpConnection> socket;
  std::string received;
  bool answering = false;
  // Set (under the slots' lock) when a newer connection took this one's slot: it is shut down and
  // closes without an answer.
  std::atomic<bool> evicted{false};
  // What its loop has read of the head so far, and whether the head is whole: read by the other
  // loops when they look for a slot to free.
  std::atomic<std::size_t> head_bytes{0};
  std::atomic<bool> head_whole{false};
  bool waiting_listed = false;   // in `waiting_heads` (under the slots' lock)
  bool watching_writes = false;  // the poll reports it writable too (once its answer waits for room)
  Reply reply;
  std::size_t sent = 0;  // of the reply's head and body
  Clock::time_point opened;
  Clock::time_point last_progress;

  Clock::time_point deadline(const Timeouts& t) const {
    if (answering) return last_progress + t.write;
    return std::min(opened + t.head, last_progress + t.read);
  }
};

namespace {

enum class Step : std::uint8_t { Wait, Close };

// A connection that has sent nothing yet is left alone this long: a guest's request may follow its
// connection a moment later on a busy machine. It is also the least age a connection's pace is
// measured over.
constexpr auto kSilentGrace = std::chrono::seconds(1);

// How much of its head a connection that holds a slot has sent, as another loop sees it: what its own
// loop has read and what waits in its socket (looked at without taking it); nothing when its whole
// head is there, read or not.
std::optional<std::size_t> head_sent(Connection& c) {
  if (c.head_whole.load()) return std::nullopt;
  char pending[kMaxHead];
  auto r = c.socket->try_peek(pending, sizeof pending);
  std::string_view arrived(pending, r.status == platform::IoStatus::Done ? r.bytes : 0);
  if (arrived.find("\r\n\r\n") != std::string_view::npos) return std::nullopt;
  return c.head_bytes.load() + arrived.size();
}

// Takes a slot for a new connection. At the cap, a connection still without a whole request head
// gives its slot up (it is shut down, its own loop closes it), so that peers that trickle their
// heads cannot keep guests with whole requests out: the one that has sent the least of a head for
// its age (the oldest of equals). A connection whose whole head has arrived, read or not, is never
// the one cut, nor one that has sent nothing yet within kSilentGrace. False when no slot can be
// freed: the new connection is closed without a byte.
bool take_slot_locked(ServeState& state, Clock::time_point now) {
  if (state.active < kMaxConnections) {
    ++state.active;
    return true;
  }
  auto chosen = state.waiting_heads.end();
  std::uint64_t chosen_bytes = 0;
  std::uint64_t chosen_age = 0;
  for (auto it = state.waiting_heads.begin(); it != state.waiting_heads.end(); ++it) {
    Connection& c = **it;
    std::optional<std::size_t> sent = head_sent(c);
    if (!sent || (*sent == 0 && now - c.opened < kSilentGrace)) continue;
    auto age = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::max<Clock::duration>(now - c.opened, kSilentGrace))
            .count());
    // Bytes for its age, compared without dividing: fewer bytes a millisecond first.
    bool slower = chosen == state.waiting_heads.end() || *sent * chosen_age < chosen_bytes * age ||
                  (*sent * chosen_age == chosen_bytes * age && c.opened < (*chosen)->opened);
    if (slower) {
      chosen = it;
      chosen_bytes = *sent;
      chosen_age = age;
    }
  }
  if (chosen == state.waiting_heads.end()) return false;
  Connection* cut = *chosen;
  state.waiting_heads.erase(chosen);
  cut->waiting_listed = false;
  cut->evicted.store(true);
  cut->socket->shutdown();
  return true;  // the slot passes to the new connection
}

bool take_slot(ServeState& state, Clock::time_point now) {
  std::lock_guard lock(state.slots_mutex);
  return take_slot_locked(state, now);
}

// A connection that found no slot waits for one, unread; false when too many wait already (it is
// closed without a byte).
bool hold(ServeState& state, std::unique_ptr<platform::TcpConnection>& socket, Clock::time_point opened) {
  std::lock_guard lock(state.slots_mutex);
  if (state.held.size() >= kMaxWaiting) return false;
  state.held.push_back({std::move(socket), opened});
  state.held_count.store(state.held.size());
  return true;
}

// The oldest waiting connection, with a slot taken for it: a free one, or one freed as for a
// newcomer. Those whose head deadline passed while they waited are closed unanswered on the way.
std::optional<ServeState::Held> next_held(ServeState& state, Clock::time_point now) {
  std::lock_guard lock(state.slots_mutex);
  std::optional<ServeState::Held> out;
  while (!state.held.empty() && now - state.held.front().opened >= state.timeouts.head) state.held.pop_front();
  if (!state.held.empty() && take_slot_locked(state, now)) {
    out = std::move(state.held.front());
    state.held.pop_front();
  }
  state.held_count.store(state.held.size());
  return out;
}

void drop_held(ServeState& state) {
  std::lock_guard lock(state.slots_mutex);
  state.held.clear();
  state.held_count.store(0);
}

// Lists a connection that holds a slot and still waits for its head. False when it was evicted
// meanwhile.
bool list_waiting(ServeState& state, Connection& c) {
  std::lock_guard lock(state.slots_mutex);
  if (c.evicted.load()) return false;
  c.waiting_listed = true;
  state.waiting_heads.push_back(&c);
  return true;
}

void unlist_waiting(ServeState& state, Connection& c) {
  if (!c.waiting_listed) return;
  c.waiting_listed = false;
  std::erase(state.waiting_heads, &c);
}

// The head is whole: the connection is no longer one to evict. False when it was evicted already.
bool head_complete(ServeState& state, Connection& c) {
  std::lock_guard lock(state.slots_mutex);
  unlist_waiting(state, c);
  return !c.evicted.load();
}

// Gives the slot back, unless an eviction passed it on already.
void release_slot(ServeState& state, Connection& c) {
  std::lock_guard lock(state.slots_mutex);
  unlist_waiting(state, c);
  if (!c.evicted.load()) --state.active;
}

// Reads what has arrived of the head; once it is whole (or cannot be), the reply is made.
Step read_head(Connection& c, const LocalShareContext& context) {
  for (;;) {
    std::size_t old = c.received.size();
    c.received.resize(old + 512);  // at most 512 bytes a read
    auto r = c.socket->try_read(c.received.data() + old, 512);
    c.received.resize(old + (r.status == platform::IoStatus::Done ? r.bytes : 0));
    c.head_bytes.store(c.received.size());
    if (r.status == platform::IoStatus::WouldBlock) return Step::Wait;
    if (r.status == platform::IoStatus::Failed) return Step::Close;  // no answer
    if (r.bytes == 0) {
      c.reply = write_response("400 Bad Request");
      break;
    }
    c.last_progress = Clock::now();
    std::size_t end = c.received.find("\r\n\r\n", old >= 3 ? old - 3 : 0);
    if (end != std::string::npos) {
      c.head_whole.store(true);  // no longer one to cut while its answer is made
      c.reply = handle_connection(std::string_view(c.received).substr(0, end), context);
      break;
    }
    if (c.received.size() > kMaxHead) {
      c.reply = write_response("400 Bad Request");
      break;
    }
  }
  c.answering = true;
  c.last_progress = Clock::now();
  return c.reply.silent ? Step::Close : Step::Wait;
}

// Sends as much of the reply as the peer takes now; closes once all of it went.
Step write_reply(Connection& c) {
  Reply& r = c.reply;
  for (;;) {
    std::size_t in_memory = r.head.size() + r.body.size();
    platform::IoResult io;
    if (c.sent < in_memory) {
      std::string_view head = std::string_view(r.head).substr(std::min(c.sent, r.head.size()));
      std::string_view body = std::string_view(r.body).substr(c.sent - (r.head.size() - head.size()));
      io = c.socket->try_write(head, body, r.file_length > 0);
      if (io.status == platform::IoStatus::Done) c.sent += io.bytes;
    } else if (r.file_length > 0) {
      io = c.socket->try_send_file(*r.file, r.file_offset, static_cast<std::size_t>(r.file_length));
      if (io.status == platform::IoStatus::Done) {
        if (io.bytes == 0) return Step::Close;  // the file got shorter: the body ends early
        r.file_offset += io.bytes;
        r.file_length -= io.bytes;
      }
    } else {
      return Step::Close;
    }
    if (io.status == platform::IoStatus::WouldBlock) return Step::Wait;
    if (io.status == platform::IoStatus::Failed) return Step::Close;
    c.last_progress = Clock::now();
  }
}

Step advance(ServeState& state, Connection& c, const LocalShareContext& context) {
  if (c.evicted.load()) return Step::Close;
  if (!c.answering) {
    if (read_head(c, context) == Step::Close) return Step::Close;
    if (!c.answering) return Step::Wait;
    if (!head_complete(state, c)) return Step::Close;
  }
  return write_reply(c);
}

void stop_accepting(ServeState& state, platform::EventPoll& poll, bool& accepting) {
  if (!accepting) return;
  accepting = false;
  poll.forget(state.listener->native_handle());
  poll.forget(state.wake->native_handle());
  std::lock_guard lock(state.mutex);
  if (--state.listening == 0) {
    state.listener.reset();
    drop_held(state);  // no loop is left to take them
    state.listener_closed = true;
    state.listener_closed_cv.notify_all();
  }
}

// How often a loop looks whether a connection waiting for a slot can have one freed for it (a
// trickler past its grace), besides the moments slots are given back.
constexpr auto kHeldLook = std::chrono::milliseconds(100);

}  // namespace

// One of the server's loops: accepts while sharing runs and answers its connections without
// blocking on any of them. It ends once sharing stopped and its last connection closed.
void serve_connections(const std::shared_ptr<ServeState>& state_ptr) {
  ServeState& state = *state_ptr;
  const LocalShareContext& context = *state.context;
  // A guest who leaves while a file is sent must not end the program.
  platform::block_broken_pipe_signal();
  bool accepting = true;
  auto poll = platform::EventPoll::create();
  if (!poll || !(*poll)->watch_readable(state.listener->native_handle(), kListenerKey, true) ||
      !(*poll)->watch_readable(state.wake->native_handle(), kWakeKey, false)) {
    if (poll) {
      stop_accepting(state, **poll, accepting);
    } else {
      std::lock_guard lock(state.mutex);
      if (--state.listening == 0) {
        state.listener.reset();
        state.listener_closed = true;
        state.listener_closed_cv.notify_all();
      }
    }
    return;
  }
  std::vector<std::unique_ptr<Connection>> connections;
  std::uint64_t next_key = 2;
  // A connection that holds a slot: served by this loop from now on. False when it is done already.
  auto serve = [&](std::unique_ptr<platform::TcpConnection> socket, Clock::time_point opened) {
    auto c = std::make_unique<Connection>();
    c->key = next_key++;
    c->socket = std::move(socket);
    c->opened = c->last_progress = opened;
    c->received.reserve(1024);
    // Often the request is there already and the answer fits the socket: then the connection is
    // done before the poll ever needs to know it.
    if (advance(state, *c, context) == Step::Close || (!c->answering && !list_waiting(state, *c)) ||
        !(*poll)->watch_stream(c->socket->native_handle(), c->key, c->answering)) {
      release_slot(state, *c);
      return false;
    }
    c->watching_writes = c->answering;
    connections.push_back(std::move(c));
    return true;
  };
  // The connections waiting for a slot take what slots there are (while this loop accepts: once it
  // stopped, the last loop to stop closes them).
  auto serve_held = [&] {
    if (!accepting) return;
    while (state.held_count.load() > 0) {
      auto next = next_held(state, Clock::now());
      if (!next) return;
      serve(std::move(next->socket), next->opened);
    }
  };
  auto close_at = [&](std::size_t i) {
    release_slot(state, *connections[i]);
    connections[i] = std::move(connections.back());
    connections.pop_back();
  };
  // Takes one connection a wake-up (those left waiting for a slot aside), so that while this loop
  // answers it, the next connection wakes another loop.
  auto accept_one = [&] {
    for (;;) {
      auto accepted = state.listener->accept(true);
      if (!accepted) {  // the listener failed: the share stops answering
        state.stop.store(true);
        state.wake->raise();
        return;
      }
      if (!accepted->has_value()) return;
      // The connection's age counts from its acceptance, before it may wait for a slot.
      const Clock::time_point opened = Clock::now();
      std::unique_ptr<platform::TcpConnection> socket = std::move(**accepted);
      if (!take_slot(state, opened)) {
        (void)hold(state, socket, opened);  // beyond kMaxWaiting: closed at once, nothing sent
        continue;
      }
      serve(std::move(socket), opened);
      return;
    }
  };
  platform::PollEvent events[32];
  while (accepting || !connections.empty()) {
    if (state.stop.load()) stop_accepting(state, **poll, accepting);
    serve_held();
    std::optional<std::chrono::milliseconds> timeout;
    if (!connections.empty()) {
      Clock::time_point soonest = Clock::time_point::max();
      for (const auto& c : connections) soonest = std::min(soonest, c->deadline(state.timeouts));
      auto left = std::chrono::ceil<std::chrono::milliseconds>(soonest - Clock::now());
      timeout = std::max(left, std::chrono::milliseconds(0));
    }
    if (accepting && state.held_count.load() > 0)
      timeout = std::min(timeout.value_or(kHeldLook), std::chrono::milliseconds(kHeldLook));
    std::size_t n = (*poll)->wait(events, timeout);
    for (std::size_t e = 0; e < n; ++e) {
      const auto& ev = events[e];
      if (ev.key == kWakeKey) continue;  // the stop flag is looked at on the next turn
      if (ev.key == kListenerKey) {
        if (accepting && !state.stop.load()) accept_one();
        continue;
      }
      for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection& c = *connections[i];
        if (c.key != ev.key) continue;
        if (advance(state, c, context) == Step::Close) {
          close_at(i);
        } else if (c.answering && !c.watching_writes) {  // the answer waits for room in the socket
          c.watching_writes = true;
          if (!(*poll)->rewatch_stream(c.socket->native_handle(), c.key, true)) close_at(i);
        }
        break;
      }
    }
    Clock::time_point now = Clock::now();
    for (std::size_t i = connections.size(); i-- > 0;)
      if (connections[i]->deadline(state.timeouts) <= now) close_at(i);  // timed out: no answer
  }
}

LocalShareServer::~LocalShareServer() {
  if (!state_) return;
  state_->stop.store(true);
  // A loop whose request waits for the first listing must not hold the stop for all of it.
  if (state_->context->index) state_->context->index->stop();
  state_->wake->raise();
  std::unique_lock lock(state_->mutex);
  state_->listener_closed_cv.wait(lock, [&] { return state_->listener_closed; });
}

std::optional<std::string> lan_address() { return platform::outgoing_ipv4_address(kProbeAddress); }

std::string new_share_token() {
  std::string hex;
  while (hex.size() < 48) {
    std::string u = uuid::new_v4();
    std::erase(u, '-');
    hex += u;
  }
  return hex.substr(0, 48);
}

core::Result<std::unique_ptr<LocalShareServer>> start_for_event(std::string_view account_id, std::string_view event_id,
                                                                std::string_view event_name) {
  auto results = core::results_dir();
  if (!results) return core::fail(results.error());
  return start_server(*results / std::string(account_id) / std::string(event_id), account_id, event_id, event_name);
}

core::Result<std::unique_ptr<LocalShareServer>> start_server(const fs::path& event_folder, std::string_view account_id,
                                                             std::string_view event_id, std::string_view event_name,
                                                             std::optional<std::string> address, Timeouts timeouts) {
  std::string name(textutil::trim_ascii(event_name));
  if (!is_share_id(account_id) || !is_share_id(event_id) || name.empty()) return core::fail_other("Invalid Event");
  if (!address) address = lan_address();
  if (!address) return core::fail_other("Connect this computer to Wi-Fi or a hotspot first.");
  auto listener = platform::TcpListener::bind_any(0);
  if (!listener) return core::fail(listener.error());
  if (auto nb = (*listener)->set_nonblocking(); !nb) return core::fail(nb.error());
  auto wake = platform::WakeSignal::create();
  if (!wake) return core::fail(wake.error());
  auto state = std::make_shared<ServeState>();
  state->context = std::make_shared<LocalShareContext>(
      LocalShareContext{new_share_token(), name, event_folder, ShareIndex::create(event_folder)});
  state->timeouts = timeouts;
  state->listener = std::move(*listener);
  state->wake = std::move(*wake);
  std::unique_ptr<LocalShareServer> server(new LocalShareServer());
  server->event_id = std::string(event_id);
  server->account_id = std::string(account_id);
  server->event_name = name;
  server->port = state->listener->port();
  server->urls = {fmt::format("http://{}:{}/{}/", *address, server->port, state->context->token)};
  // A small fixed set of loops, each serving many connections.
  unsigned loops = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
  state->listening = static_cast<int>(loops);
  for (unsigned i = 0; i < loops; ++i) {
    try {
      std::thread(serve_connections, state).detach();
    } catch (const std::exception& e) {
      std::unique_lock lock(state->mutex);
      state->listening -= static_cast<int>(loops - i);
      if (i == 0) return core::fail_other(e.what());
      break;
    }
  }
  server->state_ = std::move(state);
  return server;
}

// ---- one request ----

void write_response_head(std::string& out, std::string_view status, std::span<const Header> headers,
                         std::uint64_t content_length) {
  out += "HTTP/1.1 ";
  out += status;
  out +=
      "\r\nConnection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: "
      "no-referrer\r\nContent-Security-Policy: default-src 'none'; img-src 'self'; media-src 'self'; style-src "
      "'unsafe-inline'; base-uri 'none'; frame-ancestors 'none'\r\nContent-Length: ";
  fmt::format_to(std::back_inserter(out), "{}\r\n", content_length);
  for (const auto& [k, v] : headers) {
    out += k;
    out += ": ";
    out += v;
    out += "\r\n";
  }
  out += "\r\n";
}

Reply write_response(std::string_view status, std::span<const Header> headers) {
  Reply r;
  write_response_head(r.head, status, headers, 0);
  return r;
}

namespace {

// No answer: the connection closes without a byte.
Reply silent_reply() {
  Reply r;
  r.silent = true;
  return r;
}

}  // namespace

Reply handle_connection(std::string_view received, const LocalShareContext& context) {
  std::string head = textutil::to_valid_utf8(received);
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0;;) {
    std::size_t nl = head.find("\r\n", pos);
    lines.emplace_back(std::string_view(head).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 2;
  }
  std::vector<std::string_view> words;
  {
    std::string_view line = lines.front();
    std::size_t i = 0;
    while (words.size() < 2 && i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      if (i > start) words.push_back(line.substr(start, i - start));
    }
  }
  if (words.size() < 2) return write_response("400 Bad Request");
  std::optional<ByteRange> range;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    constexpr std::string_view kRange = "range: bytes=";
    if (lines[i].size() >= kRange.size() && iequals(lines[i].substr(0, kRange.size()), kRange)) {
      range = parse_range(lines[i].substr(kRange.size()));
      break;
    }
  }
  std::string_view method = words[0], target = words[1];
  if (method != "GET" && method != "HEAD") {
    const Header allow[] = {{"Allow", "GET, HEAD"}};
    return write_response("405 Method Not Allowed", allow);
  }
  bool head_only = method == "HEAD";
  std::size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
  std::string prefix = "/" + context.token + "/";
  if (!constant_time_prefix(path, prefix)) return write_response("404 Not Found");
  if (path.size() == prefix.size()) {
    const Header html[] = {{"Content-Type", "text/html; charset=utf-8"}};
    Reply r;
    if (!head_only) {
      std::optional<std::string> kept;
      if (context.index) {
        kept = context.index->page(context.event_name, context.token, query);
        if (!kept && context.index->stopped()) return silent_reply();  // the share stopped while it waited
      }
      r.body = kept ? std::move(*kept)
                    : render_gallery_page(context.event_name, context.token, list_folders(context.event_folder), query);
    }
    write_response_head(r.head, "200 OK", html, r.body.size());
    return r;
  }
  auto name = decode_file_name(path.substr(prefix.size()));
  if (!name) return write_response("404 Not Found");
  std::optional<std::optional<ShareFile>> kept;
  if (context.index) {
    kept = context.index->find(*name);
    if (!kept && context.index->stopped()) return silent_reply();  // the share stopped while it waited
  }
  auto file = kept ? std::move(*kept) : find_file(context.event_folder, *name);
  if (!file) return write_response("404 Not Found");
  return serve_file(*file, query, range, head_only);
}

std::optional<std::string> decode_file_name(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  auto hex = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    char a = text[i + 1], b = text[i + 2];
    int hi = a == '+' ? 0 : hex(a);  // a sign in the first place reads as a zero digit
    int lo = hex(b);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  if (!textutil::valid_utf8(out)) return std::nullopt;
  return out;
}

std::optional<std::string> query_value(std::string_view query, std::string_view key) {
  std::size_t pos = 0;
  while (pos <= query.size()) {
    std::size_t amp = query.find('&', pos);
    std::string_view part = query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    std::size_t eq = part.find('=');
    if (eq != std::string_view::npos && iequals(part.substr(0, eq), key)) return std::string(part.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return std::nullopt;
}

std::optional<ByteRange> parse_range(std::string_view spec) {
  std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string start(textutil::trim_ascii(spec.substr(0, dash)));
  std::string end(textutil::trim_ascii(spec.substr(dash + 1)));
  if (start.empty()) {
    auto n = parse_decimal(end);
    if (!n) return std::nullopt;
    return ByteRange{RangeKind::Suffix, *n, 0};
  }
  auto s = parse_decimal(start);
  if (!s) return std::nullopt;
  if (auto e = parse_decimal(end)) return ByteRange{RangeKind::FromTo, *s, *e};
  return ByteRange{RangeKind::From, *s, 0};
}

// ---- the gallery ----

namespace {

// The Result folders of an Event in the order the system lists them (not yet sorted).
std::vector<Dated> result_folders_listed(const platform::Directory& event) {
  std::vector<platform::DirEntry> entries;
  if (!event.list(entries)) return {};
  std::vector<Dated> results;
  for (auto& e : entries) {
    if (e.type != platform::EntryType::Directory || !uuid::looks_like_uuid(e.name)) continue;
    auto info = event.info(e.name);
    if (info && info->type != platform::EntryType::Directory) continue;  // replaced since it was listed
    results.push_back({std::move(e.name), info ? info->mtime_seconds : std::nullopt});
  }
  return results;
}

// The Result folders of an Event, newest first.
std::vector<Dated> result_folders(const platform::Directory& event) {
  std::vector<Dated> results = result_folders_listed(event);
  newest_first(results);
  return results;
}

// What one Result folder offers: its print's extension ("png", "jpg" or none) and the names of its
// originals in byte order.
struct ResultContent {
  const char* print = nullptr;
  std::vector<std::string> originals;
  bool operator==(const ResultContent&) const = default;
};

ResultContent read_result(const platform::Directory& dir) {
  ResultContent out;
  std::vector<platform::DirEntry> children;
  if (!dir.list(children)) return out;
  bool png = false, jpg = false;
  for (auto& c : children) {
    if (c.type != platform::EntryType::Regular) continue;
    if (c.name == "result.png") {
      png = true;
    } else if (c.name == "result.jpg") {
      jpg = true;
    } else if (istarts_with(c.name, "original-") && (iends_with(c.name, ".png") || iends_with(c.name, ".jpg"))) {
      out.originals.push_back(std::move(c.name));
    }
  }
  if (png || jpg) out.print = png ? "png" : "jpg";
  std::sort(out.originals.begin(), out.originals.end());
  return out;
}

ShareFile print_file(const fs::path& event_folder, const std::string& id, std::size_t n, const char* ext) {
  return {fmt::format("{}.{}", id, ext), fmt::format("photo-{}.{}", n, ext),
          event_folder / id / (std::string_view(ext) == "png" ? "result.png" : "result.jpg")};
}

ShareFile original_file(const fs::path& event_folder, const std::string& id, std::size_t n, std::size_t i,
                        const std::string& file) {
  std::string_view ext = std::string_view(file).substr(file.size() - 3);
  return {fmt::format("{}-original-{}.{}", id, i, ext), fmt::format("original-{}-{}.{}", n, i, ext),
          event_folder / id / file};
}

// The pixel sizes of a Result's pictures, the print's first (none when it has no print), then the
// originals'.
std::vector<PixelSize> result_sizes(const platform::Directory& dir, const ResultContent& content) {
  std::vector<PixelSize> sizes;
  sizes.reserve(content.originals.size() + 1);
  sizes.push_back(content.print
                      ? read_pixel_size(dir, std::string_view(content.print) == "png" ? "result.png" : "result.jpg")
                      : PixelSize{});
  for (const auto& file : content.originals) sizes.push_back(read_pixel_size(dir, file));
  return sizes;
}

// The print and the originals of Result folder number `n`.
void result_files(const platform::Directory& event, const fs::path& event_folder, const std::string& id, std::size_t n,
                  std::vector<ShareFile>& prints, std::vector<ShareFile>& originals) {
  auto dir = event.open_child(id);
  if (!dir) return;
  ResultContent content = read_result(*dir);
  if (content.print) prints.push_back(print_file(event_folder, id, n, content.print));
  for (std::size_t i = 1; i <= content.originals.size(); ++i)
    originals.push_back(original_file(event_folder, id, n, i, content.originals[i - 1]));
}

// The clips of an open folder "Animated", newest first.
std::vector<ShareFile> clips_in(const platform::Directory& animated, const fs::path& event_folder) {
  std::vector<platform::DirEntry> entries;
  std::vector<Dated> clips;
  if (animated.list(entries)) {
    for (auto& e : entries) {
      if (e.type != platform::EntryType::Regular) continue;
      std::string ext = lower(fs::path(e.name).extension().string());
      if (ext != ".mp4" && ext != ".gif") continue;
      auto info = animated.info(e.name);
      clips.push_back({std::move(e.name), info ? info->mtime_seconds : std::nullopt});
    }
  }
  newest_first(clips);
  std::vector<ShareFile> files;
  fs::path folder = event_folder / "Animated";
  for (std::size_t i = 1; i <= clips.size(); ++i) {
    std::string& file = clips[i - 1].name;
    std::string ext = fs::path(file).extension().string().substr(1);
    files.push_back({file, fmt::format("recording-{}.{}", i, ext), folder / file});
  }
  return files;
}

// The clips of the folder "Animated", newest first.
std::vector<ShareFile> animated_files(const platform::Directory& event, const fs::path& event_folder) {
  auto animated = event.open_child("Animated");
  return animated ? clips_in(*animated, event_folder) : std::vector<ShareFile>{};
}

}  // namespace

PixelSize read_pixel_size(const platform::Directory& folder, const std::string& name) {
  auto file = folder.open_file(name);
  if (!file) return {};
  // A PNG's size is in its first chunk; a JPEG's frame header follows its metadata segments (a
  // camera's preview picture among them): mostly within 4 KiB, at most within the first MiB.
  std::vector<std::uint8_t> head;
  for (std::size_t want : {std::size_t(4) << 10, std::size_t(64) << 10, std::size_t(1) << 20}) {
    head.resize(want);
    auto got = file->read_at(0, head.data(), head.size());
    if (!got) return {};
    head.resize(*got);
    // A JPEG cut short before its frame header reads as one of tables only, 0 × 0: read further.
    auto info = image::probe(head);
    if (info && info->width > 0 && info->height > 0 &&
        (info->format == image::Format::Png || info->format == image::Format::Jpeg))
      return {info->width, info->height};
    if (*got < want || image::sniff_format(head) != image::Format::Jpeg) return {};
  }
  return {};
}

std::vector<ShareFolder> list_folders(const fs::path& event_folder) {
  std::vector<ShareFolder> folders = {
      {"Prints", "Prints", {}}, {"Originals", "Originals", {}}, {"Animated", "Animated", {}}};
  auto event = platform::Directory::open(event_folder);
  if (!event) return folders;
  std::vector<Dated> results = result_folders(*event);
  for (std::size_t n = 1; n <= results.size(); ++n)
    result_files(*event, event_folder, results[n - 1].name, n, folders[0].files, folders[1].files);
  folders[2].files = animated_files(*event, event_folder);
  return folders;
}

std::optional<ShareFile> find_file_by_name(const ShareFolder& folder, std::string_view name) {
  for (const auto& f : folder.files)
    if (f.name == name) return f;
  return std::nullopt;
}

// The same file the full listing would find first, read from the disk as anew, but only from the
// folder the name can come from: a print or an original names its Result folder before anything
// else, a clip ends in ".mp4" or ".gif" (which no print or original does), and the form of a print's
// name ("<folder>.png") never matches an original's ("<folder>-original-<i>.<ext>").
std::optional<ShareFile> find_file(const fs::path& event_folder, std::string_view name) {
  auto event = platform::Directory::open(event_folder);
  if (!event) return std::nullopt;
  if (iends_with(name, ".mp4") || iends_with(name, ".gif")) {
    for (auto& f : animated_files(*event, event_folder))
      if (f.name == name) return std::move(f);
    return std::nullopt;
  }
  std::string_view id;
  for (std::size_t length : {36, 32}) {
    if (name.size() > length && uuid::looks_like_uuid(name.substr(0, length))) {
      id = name.substr(0, length);
      break;
    }
  }
  if (id.empty()) return std::nullopt;
  std::vector<Dated> results = result_folders(*event);
  for (std::size_t n = 1; n <= results.size(); ++n) {
    if (results[n - 1].name != id) continue;
    std::vector<ShareFile> prints, originals;
    result_files(*event, event_folder, results[n - 1].name, n, prints, originals);
    for (auto* files : {&prints, &originals})
      for (auto& f : *files)
        if (f.name == name) return std::move(f);
    return std::nullopt;
  }
  return std::nullopt;
}

void escape_html_into(std::string& out, std::string_view text) {
  out.clear();
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
}

std::string escape_html(std::string_view text) {
  std::string out;
  escape_html_into(out, text);
  return out;
}

std::string content_type_for(const fs::path& path) {
  std::string ext = lower(path.extension().string());
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".webp") return "image/webp";
  if (ext == ".gif") return "image/gif";
  if (ext == ".mp4") return "video/mp4";
  if (ext == ".mov") return "video/quicktime";
  if (ext == ".webm") return "video/webm";
  return "application/octet-stream";
}

namespace {

// Which folder and page a query asks for, given the folders' file counts.
struct PageChoice {
  std::size_t selected = 0;
  std::uint64_t page = 1;
  std::uint64_t pages = 1;
  std::size_t first = 0;  // of the selected folder's files, the page's
  std::size_t last = 0;
};

PageChoice choose_page(std::string_view query, const std::array<std::size_t, 3>& counts) {
  static constexpr std::string_view kKeys[] = {"Prints", "Originals", "Animated"};
  PageChoice c;
  if (auto f = query_value(query, "folder")) {
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
      if (kKeys[i] == *f) c.selected = i;
  }
  if (auto p = query_value(query, "page")) {
    auto n = parse_decimal(*p);
    c.page = n && *n > 0 ? *n : 1;
  }
  std::size_t files = counts[c.selected];
  c.pages = std::max<std::uint64_t>(1, (files + kPageSize - 1) / kPageSize);
  c.page = std::min(c.page, c.pages);
  c.first = static_cast<std::size_t>((c.page - 1) * kPageSize);
  c.last = std::min(files, c.first + kPageSize);
  return c;
}

// The page of choice `c`, with `cards` the selected folder's files from c.first to c.last.
std::string render_page(std::string_view event_name, std::string_view token, const std::array<std::size_t, 3>& counts,
                        const PageChoice& c, std::span<const ShareFile> cards) {
  static constexpr std::string_view kKeys[] = {"Prints", "Originals", "Animated"};
  std::string base = "/" + std::string(token) + "/";
  const std::string_view key = kKeys[c.selected];
  std::string suffix = c.selected == 0 ? std::string() : "&folder=" + std::string(key);
  std::size_t files = counts[c.selected];

  std::string name = escape_html(event_name);
  std::string out;
  out.reserve(4096 + cards.size() * (4 * base.size() + 400));
  auto to = std::back_inserter(out);
  out +=
      R"(<!doctype html><html lang="th"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1"><title>pellandro · )";
  out += name;
  out += "</title><style>\n";
  for (const char* rule : kStyleRules) {
    out += rule;
    out += '\n';
  }
  out += "</style></head><body><main><h1>";
  out += name;
  fmt::format_to(to,
                 "</h1><p>Local Gallery · {} files · รับรูปผ่าน Wi-Fi</p><p>Everyone on this Wi-Fi with the link can "
                 "view this Event's photos.</p><nav class=\"tabs\">",
                 files);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    fmt::format_to(to, R"(<a class="tab" href="{}?folder={}" aria-current="{}">{} <span>{}</span></a>)", base, kKeys[i],
                   i == c.selected ? "true" : "false", kKeys[i], counts[i]);
  }
  out += "</nav>";
  if (files == 0) out += R"(<p class="empty">No photos yet. Refresh after the next capture.</p>)";
  out += "<div class=\"grid\">";
  std::string link_name, download_name;
  for (const ShareFile& f : cards) {
    // The program's own names hold nothing to escape; a file someone else put there might.
    escape_html_into(link_name, f.name);
    escape_html_into(download_name, f.download_name);
    out += "<article class=\"card\">";
    if (content_type_for(f.path).starts_with("video/")) {
      fmt::format_to(to, R"(<video src="{}{}" controls muted playsinline preload="metadata"></video>)", base,
                     link_name);
    } else {
      fmt::format_to(to, R"(<img src="{}{}" alt="{}")", base, link_name, download_name);
      if (f.size.width > 0 && f.size.height > 0)
        fmt::format_to(to, R"( width="{}" height="{}")", f.size.width, f.size.height);
      out += R"( loading="lazy" decoding="async">)";
    }
    fmt::format_to(to, R"(<a class="download" href="{}{}?download=1{}" download>Download {}</a></article>)", base,
                   link_name, suffix, download_name);
  }
  out += "</div>";
  if (c.pages >= 2) {
    out += "<nav class=\"pagination\">";
    if (c.page > 1)
      fmt::format_to(to, R"(<a class="button" href="{}?page={}{}">Previous</a>)", base, c.page - 1, suffix);
    fmt::format_to(to, "<span>{} / {}</span>", c.page, c.pages);
    if (c.page < c.pages)
      fmt::format_to(to, R"(<a class="button" href="{}?page={}{}">Next</a>)", base, c.page + 1, suffix);
    out += "</nav>";
  }
  fmt::format_to(to, "<p><a class=\"button\" href=\"{}?page={}{}\">Refresh</a></p></main></body></html>", base, c.page,
                 suffix);
  return out;
}

}  // namespace

std::string render_gallery_page(std::string_view event_name, std::string_view token,
                                const std::vector<ShareFolder>& folders, std::string_view query) {
  std::array<std::size_t, 3> counts{folders[0].files.size(), folders[1].files.size(), folders[2].files.size()};
  PageChoice c = choose_page(query, counts);
  const auto& files = folders[c.selected].files;
  // The page's pictures are sized as it is made (the kept listing keeps their sizes instead).
  std::vector<ShareFile> cards(files.begin() + std::ptrdiff_t(c.first), files.begin() + std::ptrdiff_t(c.last));
  for (ShareFile& f : cards) {
    if (f.size.width > 0 || content_type_for(f.path).starts_with("video/")) continue;
    if (auto dir = platform::Directory::open_no_link(f.path.parent_path()))
      f.size = read_pixel_size(*dir, f.path.filename().string());
  }
  return render_page(event_name, token, counts, c, cards);
}

// ---- the kept listing ----

namespace {

// The system clock, the one a folder's change time is written by, in nanoseconds since 1970.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The system's folder watches in several sets of their own, so that threads putting watches on at
// once do not queue for one set's lock. A watch's id names its set too.
class WatchSets {
 public:
  static constexpr unsigned kMaxSets = 16;

  // One set to start with; false when the system gives none.
  bool reset() {
    sets_.clear();
    if (auto w = platform::DirectoryWatch::create()) sets_.push_back(std::move(w));
    return !sets_.empty();
  }
  // At most `n` sets, as many as the system gives beyond the first; how many there are.
  unsigned grow(unsigned n) {
    while (sets_.size() < std::min(n, kMaxSets)) {
      auto w = platform::DirectoryWatch::create();
      if (!w) break;
      sets_.push_back(std::move(w));
    }
    return unsigned(sets_.size());
  }
  // In set `k` (any number: taken modulo the sets there are). Several threads may call it at once.
  std::optional<int> watch(unsigned k, const platform::Directory& folder) {
    const unsigned set = k % unsigned(sets_.size());
    auto id = sets_[set]->watch(folder, true);
    if (!id) return std::nullopt;
    return int((unsigned(*id) << 4) | set);
  }
  void unwatch(int id) { sets_[unsigned(id) & 15]->unwatch(int(unsigned(id) >> 4)); }
  bool take_changes(std::vector<platform::DirectoryWatch::Change>& out) {
    bool whole = true;
    for (unsigned k = 0; k < sets_.size(); ++k) {
      const std::size_t first = out.size();
      if (!sets_[k]->take_changes(out)) whole = false;
      for (std::size_t i = first; i < out.size(); ++i) out[i].watch = int((unsigned(out[i].watch) << 4) | k);
    }
    return whole;
  }

 private:
  std::vector<std::unique_ptr<platform::DirectoryWatch>> sets_;
};

}  // namespace

struct ShareIndex::State {
  struct Result {
    std::string name;
    std::optional<std::int64_t> mtime;
    ResultContent content;
    int watch = -1;
    bool dirty = true;      // to be read again (then it is in `to_reread`)
    bool excluded = false;  // no longer a folder (a change on its way says so)
    // Read without a watch of its own (the first listing's quick pass, then `watch` is -1): what its
    // folder was at that reading, to tell once the watch is on whether it changed since.
    bool unwatched = false;
    bool settled = false;  // its change time lay far enough before the reading to tell a later one
    std::uint64_t device = 0, inode = 0;
    std::int64_t change_ns = 0;
    std::int64_t read_ns = 0;  // when that reading began (the system clock)
    // Its pictures' pixel sizes (result_sizes), read when a page first shows one of them and kept
    // until the Result is read again.
    std::optional<std::vector<PixelSize>> sizes;
  };

  std::mutex mutex;
  Options options;
  // The first request may be answered from Results read without their watches; every later one
  // waits until they are on. The first listing's thread waits for that answer (while a request is
  // waiting) before it puts them on.
  bool first_answered = false;
  bool unwatched_left = false;  // some Result is read but not yet watched
  std::atomic<int> waiting{0};  // requests waiting for the mutex
  std::condition_variable answered;
  // Set once the share stops: a listing under way ends at its next block of Results, and no request
  // is answered from the index after it.
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> results_read{0};
  fs::path folder;
  WatchSets watches;
  bool disabled = false;  // the watches ran out: every request lists afresh
  bool built = false;
  std::uint64_t device = 0, inode = 0;  // the Event folder watched
  int event_watch = -1;
  int animated_watch = -1;
  std::vector<Result> results;  // in the order the system lists them
  std::unordered_map<std::string, std::size_t> by_name;
  std::unordered_map<int, std::string> by_watch;
  // The Results to read again, so that a request with nothing changed reads none and walks none.
  std::vector<std::uint32_t> to_reread;
  bool relist = true;
  bool animated_dirty = true;
  bool derived_stale = true;

  // Derived from the above, newest first.
  std::vector<std::uint32_t> order;                                // indices into `results`
  std::vector<std::uint32_t> number;                               // of `results[i]`: its n
  std::vector<std::uint32_t> prints;                               // positions in `order`
  std::vector<std::pair<std::uint32_t, std::uint32_t>> originals;  // (position in `order`, i)
  std::vector<ShareFile> animated;
  // The pages made since the last change, by (folder, page).
  std::vector<std::pair<std::pair<std::size_t, std::uint64_t>, std::string>> pages;
  std::string pages_name, pages_token;

  void reset() {
    if (!watches.reset()) disabled = true;
    built = false;
    event_watch = animated_watch = -1;
    results.clear();
    by_name.clear();
    by_watch.clear();
    to_reread.clear();
    unwatched_left = false;
    relist = animated_dirty = derived_stale = true;
  }

  enum class Freshness : std::uint8_t {
    Current,   // the kept listing is what a listing made now would give
    Missing,   // the Event folder's path names no folder that can be read: nothing in any folder
    Fallback,  // the caller lists for itself (the watches ran out, or the folder kept changing)
    Stopped,   // the share stopped: nothing is answered
  };

  // Takes the changes reported so far and re-reads what they touched. Every folder is watched with
  // its writes: a folder's time set alone is reported as a write. The Event folder is opened only
  // when something in it is read: otherwise its path is looked up, to tell that it still names the
  // folder watched. `quick`: the Result folders read are left without watches of their own (the
  // Event folder and the clips' folder are watched all the same); otherwise the watches of those
  // read so are put on first. `asked_ns` (with `quick`): when the request came; a Result read
  // without its watch before then is looked at again (its folder's metadata) and read again if it
  // may have changed since, so that the answer is a listing made after the request came.
  Freshness bring_up_to_date(bool quick, std::optional<std::int64_t> asked_ns = std::nullopt) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (stopping.load()) return Freshness::Stopped;
      if (disabled) return Freshness::Fallback;
      auto named = platform::path_info(folder);
      if (!named || named->type != platform::EntryType::Directory) return (built = false, Freshness::Missing);
      std::optional<platform::Directory> event;
      if (!built || named->device != device || named->inode != inode) {
        event = platform::Directory::open(folder);
        if (!event) return (built = false, Freshness::Missing);
        auto self = event->self_info();
        if (!self) return Freshness::Fallback;
        reset();
        if (disabled) return Freshness::Fallback;
        auto w = watches.watch(0, *event);
        if (!w) return (disabled = true, Freshness::Fallback);
        event_watch = *w;
        device = self->device;
        inode = self->inode;
        built = true;
      }
      if (!take_changes()) {
        built = false;  // changes were lost or the folder itself went: start over
        continue;
      }
      const bool to_watch = unwatched_left && !quick;
      const bool to_check = unwatched_left && quick && asked_ns;
      if (!relist && to_reread.empty() && !animated_dirty && !derived_stale && !to_watch && !to_check)
        return Freshness::Current;
      if (!event) {
        event = platform::Directory::open(folder);
        if (!event) return (built = false, Freshness::Missing);
        auto self = event->self_info();
        if (!self) return Freshness::Fallback;
        if (self->device != device || self->inode != inode) {
          built = false;  // the path names another folder since it was looked up
          continue;
        }
      }
      if (to_watch) {
        if (auto f = watch_unwatched(*event)) return *f;
      }
      if (to_check && !check_read_before(*event, *asked_ns)) return (built = false, Freshness::Stopped);
      return reread(*event, quick ? Pass::Quick : Pass::Watched);
    }
    return Freshness::Fallback;
  }

  void mark_dirty(std::size_t i) {
    if (results[i].dirty) return;
    results[i].dirty = true;
    to_reread.push_back(static_cast<std::uint32_t>(i));
  }

  // False when everything must be read again.
  bool take_changes() {
    std::vector<platform::DirectoryWatch::Change> changes;
    if (!watches.take_changes(changes)) return false;
    for (const auto& c : changes) {
      if (c.watch == event_watch) {
        if (c.ended) return false;
        relist = true;
        if (auto it = by_name.find(c.name); it != by_name.end()) mark_dirty(it->second);
        if (c.name == "Animated") animated_dirty = true;
      } else if (c.watch == animated_watch) {
        animated_dirty = true;
        if (c.ended) animated_watch = -1;
      } else if (auto it = by_watch.find(c.watch); it != by_watch.end()) {
        auto r = by_name.find(it->second);
        if (r != by_name.end()) mark_dirty(r->second);
        if (c.ended) {
          if (r != by_name.end()) results[r->second].watch = -1;
          by_watch.erase(it);
          relist = true;
        }
      }
    }
    return true;
  }

  void forget_watch(Result& r) {
    if (r.watch < 0) return;
    if (auto it = by_watch.find(r.watch); it != by_watch.end() && it->second == r.name) {
      by_watch.erase(it);
      watches.unwatch(r.watch);
    }
    r.watch = -1;
  }

  enum class Pass : std::uint8_t {
    Watched,  // a watch on each folder, then its metadata and its files
    Quick,    // its metadata and its files, no watch
    WatchOn,  // a watch on each folder, then its metadata (to compare with the quick reading's)
    Look,     // the metadata of what its name names now, nothing opened
  };

  // What reading one Result found: whether its folder opened, its watch (put on before the reading,
  // so that whatever changes after it is reported), its own metadata (the open folder's, read
  // before its files: a change after it moves its change time) and its files.
  struct Reading {
    std::int64_t at_ns = 0;  // when a reading without a watch began
    bool opened = false;
    std::optional<int> watch;
    std::optional<platform::FileInfo> info;
    ResultContent content;
  };

  // `set`: the watch set the calling thread puts its watches in.
  void read_one(const platform::Directory& event, const std::string& name, unsigned set, Pass pass, Reading& out) {
    if (pass == Pass::Look) {
      out.info = event.info(name);
      return;
    }
    if (pass == Pass::Quick) out.at_ns = now_ns();
    auto dir = event.open_child(name);
    if (!dir) {  // gone, or no longer a folder: what the name is now, without following a link
      out.info = event.info(name);
      if (pass != Pass::WatchOn) results_read.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    out.opened = true;
    if (pass != Pass::Quick) {
      out.watch = watches.watch(set, *dir);
      if (!out.watch) return;
    }
    out.info = dir->self_info();
    if (pass == Pass::WatchOn) return;
    out.content = read_result(*dir);
    results_read.fetch_add(1, std::memory_order_relaxed);
  }

  // Reads the Results `which`, each into its place in `out`. Reading is all system calls (open,
  // watch, metadata, listing, each Result alone): a first look at a large Event (30,000 Results
  // after a restart) takes them on several threads. Only Results without a watch of their own go
  // to the threads, so that no watch is dropped (`forget_watch`) while other watches are being
  // put on; the caller applies the readings in order, as one thread would have. The stop flag is
  // looked at before every block of Results, on every thread: false when the share stopped before
  // all of them were read.
  // `alongside` runs on the calling thread while the others start reading (it must touch nothing
  // they read but the Results' names).
  bool read_all(const platform::Directory& event, const std::vector<std::uint32_t>& which, Pass pass,
                std::vector<Reading>& out, const std::function<void()>& alongside = {}) {
    constexpr std::size_t kPerThread = 1024;
    constexpr std::size_t kBlock = 64;
    unsigned threads = unsigned(std::min<std::size_t>(
        {std::size_t(std::clamp(std::thread::hardware_concurrency(), 1U, 12U)), which.size() / kPerThread}));
    if (threads > 1 && pass == Pass::Watched &&
        std::any_of(which.begin(), which.end(), [&](std::uint32_t i) { return results[i].watch >= 0; }))
      threads = 1;
    if (threads <= 1) {
      if (alongside) alongside();
      for (std::size_t k = 0; k < which.size(); ++k) {
        if (k % kBlock == 0 && stopping.load()) return false;
        read_one(event, results[which[k]].name, 0, pass, out[k]);
      }
      return true;
    }
    if (pass == Pass::Watched || pass == Pass::WatchOn)
      watches.grow(threads);  // a set of watches for each thread, as far as the system gives them
    std::atomic<std::size_t> next{0};
    std::mutex failed_mutex;
    std::exception_ptr failed;  // the first thread's exception (out of memory), raised here after all
    auto work = [&](unsigned set) {
      try {
        for (std::size_t start; (start = next.fetch_add(kBlock)) < which.size();) {
          if (stopping.load()) return;
          for (std::size_t k = start; k < std::min(which.size(), start + kBlock); ++k)
            read_one(event, results[which[k]].name, set, pass, out[k]);
        }
      } catch (...) {
        next = which.size();
        std::lock_guard lock(failed_mutex);
        if (!failed) failed = std::current_exception();
      }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    try {
      for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work, t);
    } catch (...) {  // NOLINT(bugprone-empty-catch): no more threads, the ones made and this one do the rest
    }
    if (alongside) {
      try {
        alongside();
      } catch (...) {
        next = which.size();
        std::lock_guard lock(failed_mutex);
        if (!failed) failed = std::current_exception();
      }
    }
    work(0);
    for (auto& h : helpers) h.join();
    if (failed) std::rethrow_exception(failed);
    return !stopping.load();
  }

  Freshness reread(const platform::Directory& event, Pass pass) {
    std::function<void()> index_names;
    if (relist) {
      relist = false;
      animated_dirty = derived_stale = true;
      std::vector<platform::DirEntry> entries;
      if (!event.list(entries)) entries.clear();
      std::vector<Result> listed;
      listed.reserve(entries.size());
      derived_stale = true;
      std::vector<bool> kept(results.size(), false);
      for (auto& e : entries) {
        if (e.type != platform::EntryType::Directory || !uuid::looks_like_uuid(e.name)) continue;
        if (auto it = by_name.find(e.name); it != by_name.end() && !kept[it->second]) {
          kept[it->second] = true;
          listed.push_back(std::move(results[it->second]));
        } else {
          listed.push_back(Result{std::move(e.name)});
        }
      }
      for (std::size_t i = 0; i < results.size(); ++i)
        if (!kept[i]) forget_watch(results[i]);  // before any new watch, which may be on the same folder
      results = std::move(listed);
      by_name.clear();
      to_reread.clear();
      for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].dirty) to_reread.push_back(static_cast<std::uint32_t>(i));
      // The names are looked up only once the readings are in: filled meanwhile.
      index_names = [this] {
        by_name.reserve(results.size());
        for (std::size_t i = 0; i < results.size(); ++i) by_name.emplace(results[i].name, i);
      };
    }
    std::vector<std::uint32_t> to_read;
    to_read.swap(to_reread);
    std::vector<Reading> readings(to_read.size());
    // Every reading starts after this: a folder's change time this far before it is trusted.
    const std::int64_t started_ns = now_ns();
    if (!read_all(event, to_read, pass, readings, index_names)) {
      built = false;  // what was read is not applied: a later listing starts over
      return Freshness::Stopped;
    }
    for (std::size_t k = 0; k < to_read.size(); ++k) {
      const std::uint32_t i = to_read[k];
      Result& r = results[i];
      Reading& got = readings[k];
      r.dirty = false;
      if (got.opened && pass == Pass::Watched) {
        if (!got.watch) return (disabled = true, Freshness::Fallback);
        if (r.watch != *got.watch) {
          forget_watch(r);
          r.watch = *got.watch;
          by_watch[*got.watch] = r.name;
        }
      }
      // A Result watched since before this reading keeps its watch: every change after it is told.
      r.unwatched = got.opened && pass == Pass::Quick && r.watch < 0;
      if (r.unwatched) {
        unwatched_left = true;
        const platform::FileInfo seen = got.info.value_or(platform::FileInfo{});
        r.device = seen.device;
        r.inode = seen.inode;
        r.change_ns = seen.change_ns;
        r.settled =
            seen.change_ns != 0 && seen.change_ns + std::chrono::nanoseconds(options.settled).count() < started_ns;
        r.read_ns = got.at_ns;
      }
      bool excluded = got.info && got.info->type != platform::EntryType::Directory;
      std::optional<std::int64_t> mtime = got.info ? got.info->mtime_seconds : std::nullopt;
      if (excluded != r.excluded || mtime != r.mtime || got.content != r.content) derived_stale = true;
      r.excluded = excluded;
      r.mtime = mtime;
      r.content = std::move(got.content);
      // Something in its folder changed: a picture may have been written again at another size.
      if (r.sizes) {
        r.sizes.reset();
        pages.clear();
      }
      // A folder that cannot be opened cannot be watched: its time is read again on every request.
      if (!got.opened) mark_dirty(i);
    }
    if (animated_dirty) {
      animated_dirty = false;
      derived_stale = true;
      animated.clear();
      if (auto dir = event.open_child("Animated")) {
        auto w = watches.watch(0, *dir);
        if (!w) return (disabled = true, Freshness::Fallback);
        animated_watch = *w;
        animated = clips_in(*dir, folder);
      }
    }
    if (derived_stale) derive();
    return Freshness::Current;
  }

  // The Results read without their watches before `asked_ns`: each whose folder's metadata no
  // longer is what it was at that reading, or was too recent then to tell, is noted to read again.
  // False when the share stopped meanwhile.
  bool check_read_before(const platform::Directory& event, std::int64_t asked_ns) {
    std::vector<std::uint32_t> which;
    for (std::size_t i = 0; i < results.size(); ++i)
      if (results[i].unwatched && !results[i].dirty && results[i].read_ns <= asked_ns)
        which.push_back(static_cast<std::uint32_t>(i));
    std::vector<Reading> readings(which.size());
    if (!read_all(event, which, Pass::Look, readings)) return false;
    for (std::size_t k = 0; k < which.size(); ++k) {
      const Result& r = results[which[k]];
      const auto& now = readings[k].info;
      if (!r.settled || !now || now->type != platform::EntryType::Directory || now->device != r.device ||
          now->inode != r.inode || now->change_ns != r.change_ns)
        mark_dirty(which[k]);
    }
    return true;
  }

  // Puts the watches on the Results read without them and reads each folder's metadata again, after
  // its watch: a folder that is no longer the one read, whose change time moved, or whose time was
  // too recent to tell, is noted to read again (now watched). Pictures sized meanwhile are sized
  // again (a file written in place leaves its folder's time). Nothing when all went on.
  std::optional<Freshness> watch_unwatched(const platform::Directory& event) {
    std::vector<std::uint32_t> which;
    for (std::size_t i = 0; i < results.size(); ++i)
      if (results[i].unwatched && !results[i].dirty) which.push_back(static_cast<std::uint32_t>(i));
    std::vector<Reading> readings(which.size());
    if (!read_all(event, which, Pass::WatchOn, readings)) {
      built = false;
      return Freshness::Stopped;
    }
    for (std::size_t k = 0; k < which.size(); ++k) {
      const std::uint32_t i = which[k];
      Result& r = results[i];
      const Reading& got = readings[k];
      r.unwatched = false;
      if (r.sizes) {
        r.sizes.reset();
        pages.clear();
      }
      if (!got.opened) {  // gone or replaced since: the Event folder's watch tells the rest
        mark_dirty(i);
        continue;
      }
      if (!got.watch) return (disabled = true, Freshness::Fallback);
      r.watch = *got.watch;
      by_watch[*got.watch] = r.name;
      if (!r.settled || !got.info || got.info->device != r.device || got.info->inode != r.inode ||
          got.info->change_ns != r.change_ns)
        mark_dirty(i);
    }
    // Those marked dirty meanwhile (a change the Event folder's watch told) are read watched.
    for (auto& r : results) r.unwatched = false;
    unwatched_left = false;
    return std::nullopt;
  }

  void derive() {
    derived_stale = false;
    pages.clear();
    order.clear();
    for (std::size_t i = 0; i < results.size(); ++i)
      if (!results[i].excluded) order.push_back(static_cast<std::uint32_t>(i));
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
      const auto &a = results[x].mtime, &b = results[y].mtime;
      if (a && b) return *a > *b;
      return a.has_value() && !b.has_value();
    });
    number.assign(results.size(), 0);
    prints.clear();
    originals.clear();
    for (std::uint32_t pos = 0; pos < order.size(); ++pos) {
      const Result& r = results[order[pos]];
      number[order[pos]] = pos + 1;
      if (r.content.print) prints.push_back(pos);
      for (std::uint32_t i = 1; i <= r.content.originals.size(); ++i) originals.emplace_back(pos, i);
    }
  }

  // The mutex, for a request that came at `asked_ns`.
  std::unique_lock<std::mutex> lock_for_request(std::int64_t& asked_ns) {
    asked_ns = now_ns();
    waiting.fetch_add(1);
    std::unique_lock lock(mutex);
    waiting.fetch_sub(1);
    return lock;
  }

  // For a request, under the mutex: the first is answered from Results read without their watches
  // (those read before it came looked at again), every later one from watched Results only.
  Freshness bring_up_to_date_for_request(std::int64_t asked_ns) {
    const bool first = !first_answered;
    Freshness f = bring_up_to_date(first, asked_ns);
    if (first) {
      first_answered = true;
      answered.notify_all();
    }
    return f;
  }

  std::array<std::size_t, 3> counts() const { return {prints.size(), originals.size(), animated.size()}; }

  // Picture `k` of Result `r` (0 the print, i the i-th original): its size, read with the others
  // of the Result the first time one is asked for.
  PixelSize size_of(Result& r, std::size_t k, const std::optional<platform::Directory>& event) {
    if (!r.sizes) {
      std::optional<platform::Directory> dir = event ? event->open_child(r.name) : std::nullopt;
      r.sizes = dir ? result_sizes(*dir, r.content) : std::vector<PixelSize>{};
    }
    return k < r.sizes->size() ? (*r.sizes)[k] : PixelSize{};
  }

  std::vector<ShareFile> cards(const PageChoice& c) {
    std::vector<ShareFile> out;
    out.reserve(c.last - c.first);
    std::optional<platform::Directory> event;
    if (c.selected < 2 && c.first < c.last) event = platform::Directory::open(folder);
    for (std::size_t k = c.first; k < c.last; ++k) {
      if (c.selected == 0) {
        Result& r = results[order[prints[k]]];
        out.push_back(print_file(folder, r.name, prints[k] + 1, r.content.print));
        out.back().size = size_of(r, 0, event);
      } else if (c.selected == 1) {
        auto [pos, i] = originals[k];
        Result& r = results[order[pos]];
        out.push_back(original_file(folder, r.name, pos + 1, i, r.content.originals[i - 1]));
        out.back().size = size_of(r, i, event);
      } else {
        out.push_back(animated[k]);
      }
    }
    return out;
  }
};

std::shared_ptr<ShareIndex> ShareIndex::create(fs::path event_folder, Options options) {
  auto state = std::make_unique<State>();
  state->folder = std::move(event_folder);
  state->options = std::move(options);
  state->reset();
  if (state->disabled) return nullptr;
  std::shared_ptr<ShareIndex> index(new ShareIndex(std::move(state)));
  State* s = index->state_.get();
  try {
    index->first_listing_ = std::thread([s] {
      std::unique_lock lock(s->mutex);
      try {
        s->bring_up_to_date(true);
        // A request that came meanwhile is answered from this first, then the watches go on. One
        // that comes later waits for them (or puts them on itself, should it come first).
        constexpr auto kFirstAnswerWait = std::chrono::milliseconds(500);
        const auto until = std::chrono::steady_clock::now() + kFirstAnswerWait;
        while (s->waiting.load() > 0 && !s->first_answered && !s->stopping.load() &&
               std::chrono::steady_clock::now() < until)
          s->answered.wait_for(lock, std::chrono::milliseconds(20));
        if (s->options.before_watching) {
          lock.unlock();
          s->options.before_watching();
          lock.lock();
        }
        s->bring_up_to_date(false);
      } catch (...) {  // out of memory: the next request starts over
        s->built = false;
      }
    });
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch): no thread, the first request lists
  }
  return index;
}

ShareIndex::ShareIndex(std::unique_ptr<State> state) : state_(std::move(state)) {}
ShareIndex::~ShareIndex() {
  stop();
  if (first_listing_.joinable()) first_listing_.join();
}

void ShareIndex::stop() {
  state_->stopping.store(true);
  state_->answered.notify_all();
}

bool ShareIndex::stopped() const { return state_->stopping.load(); }

std::size_t ShareIndex::results_read() const { return state_->results_read.load(); }

std::optional<std::string> ShareIndex::page(std::string_view event_name, std::string_view token,
                                            std::string_view query) {
  State& s = *state_;
  std::int64_t asked_ns = 0;
  std::unique_lock lock = s.lock_for_request(asked_ns);
  switch (s.bring_up_to_date_for_request(asked_ns)) {
    case State::Freshness::Current:
      break;
    case State::Freshness::Missing: {  // as a listing finds it: nothing in any folder
      const std::array<std::size_t, 3> none{0, 0, 0};
      return render_page(event_name, token, none, choose_page(query, none), {});
    }
    case State::Freshness::Fallback:
    case State::Freshness::Stopped:
      return std::nullopt;
  }
  if (s.pages_name != event_name || s.pages_token != token) {
    s.pages.clear();
    s.pages_name = std::string(event_name);
    s.pages_token = std::string(token);
  }
  const auto counts = s.counts();
  PageChoice c = choose_page(query, counts);
  const std::pair<std::size_t, std::uint64_t> key{c.selected, c.page};
  for (const auto& [k, text] : s.pages)
    if (k == key) return text;
  std::vector<ShareFile> cards = s.cards(c);
  std::string text = render_page(event_name, token, counts, c, cards);
  if (s.pages.size() >= 16) s.pages.clear();
  s.pages.emplace_back(key, text);
  return text;
}

std::optional<std::optional<ShareFile>> ShareIndex::find(std::string_view name) {
  State& s = *state_;
  std::int64_t asked_ns = 0;
  std::unique_lock lock = s.lock_for_request(asked_ns);
  switch (s.bring_up_to_date_for_request(asked_ns)) {
    case State::Freshness::Current:
      break;
    case State::Freshness::Missing:
      return std::optional<ShareFile>();
    case State::Freshness::Fallback:
    case State::Freshness::Stopped:
      return std::nullopt;
  }
  if (iends_with(name, ".mp4") || iends_with(name, ".gif")) {
    for (const auto& f : s.animated)
      if (f.name == name) return std::optional(f);
    return std::optional<ShareFile>();
  }
  for (std::size_t length : {36, 32}) {
    if (name.size() <= length || !uuid::looks_like_uuid(name.substr(0, length))) continue;
    auto it = s.by_name.find(std::string(name.substr(0, length)));
    if (it == s.by_name.end() || s.results[it->second].excluded) return std::optional<ShareFile>();
    const State::Result& r = s.results[it->second];
    std::size_t n = s.number[it->second];
    if (r.content.print) {
      ShareFile f = print_file(s.folder, r.name, n, r.content.print);
      if (f.name == name) return std::optional(std::move(f));
    }
    for (std::size_t i = 1; i <= r.content.originals.size(); ++i) {
      ShareFile f = original_file(s.folder, r.name, n, i, r.content.originals[i - 1]);
      if (f.name == name) return std::optional(std::move(f));
    }
    return std::optional<ShareFile>();
  }
  return std::optional<ShareFile>();
}

FileSpan span_for(std::uint64_t size, const std::optional<ByteRange>& range) {
  FileSpan whole{false, 0, size};
  if (!range || size == 0) return whole;
  std::uint64_t start = 0, end = size - 1;
  switch (range->kind) {
    case RangeKind::Suffix:
      if (range->first == 0) return whole;
      start = range->first >= size ? 0 : size - range->first;
      break;
    case RangeKind::From:
      if (range->first >= size) return whole;
      start = range->first;
      break;
    case RangeKind::FromTo:
      if (range->first >= size) return whole;
      start = range->first;
      end = std::min(range->second, size - 1);
      if (end < start) return whole;
      break;
  }
  return {true, start, end - start + 1};
}

Reply serve_file(const ShareFile& file, std::string_view query, const std::optional<ByteRange>& range, bool head_only) {
  // Nothing below the Event folder is followed: the folder holding the file is opened as itself, and
  // the file's metadata is read without following a link.
  auto folder = platform::Directory::open_no_link(file.path.parent_path());
  if (!folder) return silent_reply();
  std::string name = file.path.filename().string();
  auto listed = folder->info(name);
  if (!listed) return silent_reply();
  if (listed->type != platform::EntryType::Regular) return write_response("404 Not Found");
  platform::OpenRefusal refusal = platform::OpenRefusal::Other;
  auto opened = folder->open_file(name, &refusal);
  if (!opened) return refusal == platform::OpenRefusal::Link ? write_response("404 Not Found") : silent_reply();
  // What is open must still be that regular file; a name swapped since is never answered from.
  auto info = opened->info();
  if (!info) return silent_reply();
  if (info->type != platform::EntryType::Regular || !info->same_file(*listed)) return write_response("404 Not Found");

  std::string type = content_type_for(file.path);
  std::string modified, disposition, content_range;
  Header h[5];
  std::size_t count = 0;
  h[count++] = {"Content-Type", type};
  if (info->mtime_seconds && *info->mtime_seconds >= 0) {
    modified = http_date(*info->mtime_seconds);
    h[count++] = {"Last-Modified", modified};
  }
  bool download = false;
  for (std::size_t pos = 0; pos <= query.size();) {
    std::size_t amp = query.find('&', pos);
    std::string_view part = query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (iequals(part.substr(0, part.find('=')), "download")) download = true;
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  if (download) {
    disposition = fmt::format("attachment; filename=\"{}\"", file.download_name);
    h[count++] = {"Content-Disposition", disposition};
  }
  h[count++] = {"Accept-Ranges", "bytes"};
  FileSpan span = span_for(info->size, range);
  if (span.partial) {
    content_range = fmt::format("bytes {}-{}/{}", span.start, span.start + span.length - 1, info->size);
    h[count++] = {"Content-Range", content_range};
  }
  Reply r;
  write_response_head(r.head, span.partial ? "206 Partial Content" : "200 OK", std::span(h, count), span.length);
  if (!head_only && span.length > 0) {
    r.file = std::move(*opened);
    r.file_offset = span.start;
    r.file_length = span.length;
  }
  return r;
}

}  // namespace local_share
