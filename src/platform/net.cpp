/*
 * Wraps Linux TCP sockets, epoll and eventfd in objects that own their descriptors. A TcpListener
 * hands out TcpConnections, which are used either with the blocking read_some and write_all or
 * with the try_ calls, whose WouldBlock sends the caller back to EventPoll::wait. Streams are
 * watched edge-triggered, so a caller has to read or write until WouldBlock before it waits again,
 * or it may never be told of what is left.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include "platform/files.h"

namespace platform {
TcpConnection::~TcpConnection() { close(); }

void TcpConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Ends the traffic but keeps the descriptor, so a thread blocked in recv wakes up and the number
// cannot be reused under it.
void TcpConnection::shutdown() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

// A result of 0 for a nonzero max means the peer has finished sending. On a nonblocking socket an
// empty buffer comes back as an error here.
core::Result<std::size_t> TcpConnection::read_some(char* buf, std::size_t max) {
  for (;;) {
    ssize_t n = ::recv(fd_, buf, max, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    return core::fail(core::Error::from_errno(errno));
  }
}

core::Status TcpConnection::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return core::fail(core::Error::from_errno(errno));
    }
    // send may take only part: of 10 bytes it takes 4, and the loop goes on with the last 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

namespace {

// Reads errno, so it has to follow the system call directly.
IoResult io_result(ssize_t n) {
  if (n >= 0) return {IoStatus::Done, static_cast<std::size_t>(n)};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::WouldBlock, 0};
  return {IoStatus::Failed, 0};
}

}  // namespace

IoResult TcpConnection::try_read(char* buf, std::size_t max) {
  ssize_t n = 0;
  do n = ::recv(fd_, buf, max, 0);
  while (n < 0 && errno == EINTR);
  return io_result(n);
}

IoResult TcpConnection::try_peek(char* buf, std::size_t max) {
  ssize_t n = 0;
  // MSG_DONTWAIT keeps this from blocking even on a blocking socket; MSG_PEEK leaves the bytes for
  // the next read.
  do n = ::recv(fd_, buf, max, MSG_PEEK | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  return io_result(n);
}

IoResult TcpConnection::try_write(std::string_view first, std::string_view second, bool more) {
  iovec parts[2] = {{const_cast<char*>(first.data()), first.size()}, {const_cast<char*>(second.data()), second.size()}};
  msghdr msg{};
  // An empty part is skipped. The count covers both parts together: with 200 and 1000 bytes, a
  // result of 700 means all of the first and 500 of the second.
  msg.msg_iov = first.empty() ? parts + 1 : parts;
  msg.msg_iovlen = first.empty() || second.empty() ? 1 : 2;
  ssize_t n = 0;
  do n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
  while (n < 0 && errno == EINTR);
  return io_result(n);
}

IoResult TcpConnection::try_send_file(const ReadOnlyFile& file, std::uint64_t offset, std::size_t count) {
  auto off = static_cast<off_t>(offset);
  ssize_t n = 0;
  // sendfile moves only the local off, so the caller advances its own offset by the count
  // returned. It takes no MSG_NOSIGNAL, hence block_broken_pipe_signal.
  do n = ::sendfile(fd_, file.native_handle(), &off, std::min<std::size_t>(count, 0x7ffff000));
  while (n < 0 && errno == EINTR);
  return io_result(n);
}

core::Result<std::unique_ptr<TcpListener>> TcpListener::bind_any(std::uint16_t port, bool loopback_only) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return core::fail(core::Error::from_errno(errno));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(loopback_only ? INADDR_LOOPBACK : INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    return core::fail(core::Error::from_errno(err));
  }
  // With port 0 the system picks the port, so the real one is read back.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return std::unique_ptr<TcpListener>(new TcpListener(fd, ntohs(addr.sin_port)));
}

TcpListener::~TcpListener() {
  if (fd_ >= 0) ::close(fd_);
}

core::Status TcpListener::set_nonblocking() {
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0) return core::fail(core::Error::from_errno(errno));
  return {};
}

core::Result<std::optional<std::unique_ptr<TcpConnection>>> TcpListener::accept(bool nonblocking_connection) {
  for (;;) {
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | (nonblocking_connection ? SOCK_NONBLOCK : 0));
    if (c >= 0) return std::optional<std::unique_ptr<TcpConnection>>(std::make_unique<TcpConnection>(c));
    if (errno == EINTR) continue;
    // An empty optional means that no connection is waiting, which is not an error.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<std::unique_ptr<TcpConnection>>();
    // This client left while still queued; the next one may be fine.
    if (errno == ECONNABORTED) continue;
    return core::fail(core::Error::from_errno(errno));
  }
}

core::Result<std::unique_ptr<EventPoll>> EventPoll::create() {
  int fd = ::epoll_create1(EPOLL_CLOEXEC);
  if (fd < 0) return core::fail(core::Error::from_errno(errno));
  return std::unique_ptr<EventPoll>(new EventPoll(fd));
}

EventPoll::~EventPoll() { ::close(fd_); }

namespace {

core::Status control_stream(int poll, int op, int handle, std::uint64_t key, bool writes) {
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
  if (writes) ev.events |= EPOLLOUT;
  ev.data.u64 = key;
  if (::epoll_ctl(poll, op, handle, &ev) != 0) return core::fail(core::Error::from_errno(errno));
  return {};
}

}  // namespace

core::Status EventPoll::watch_stream(int handle, std::uint64_t key, bool writes) {
  return control_stream(fd_, EPOLL_CTL_ADD, handle, key, writes);
}

core::Status EventPoll::rewatch_stream(int handle, std::uint64_t key, bool writes) {
  return control_stream(fd_, EPOLL_CTL_MOD, handle, key, writes);
}

// Level-triggered, unlike the streams: wait reports the handle again for as long as it stays
// readable.
core::Status EventPoll::watch_readable(int handle, std::uint64_t key, bool exclusive) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  if (exclusive) ev.events |= EPOLLEXCLUSIVE;
  ev.data.u64 = key;
  if (::epoll_ctl(fd_, EPOLL_CTL_ADD, handle, &ev) != 0) return core::fail(core::Error::from_errno(errno));
  return {};
}

void EventPoll::forget(int handle) { ::epoll_ctl(fd_, EPOLL_CTL_DEL, handle, nullptr); }

std::size_t EventPoll::wait(std::span<PollEvent> out, std::optional<std::chrono::milliseconds> timeout) {
  epoll_event events[64];
  // out needs room for at least one event, since epoll_wait refuses a maximum of 0.
  int max = static_cast<int>(std::min<std::size_t>(out.size(), 64));
  int ms = -1;
  // A negative time-out becomes 0, because -1 would mean waiting forever.
  if (timeout) ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout->count(), 0, INT_MAX));
  int n = ::epoll_wait(fd_, events, max, ms);
  if (n <= 0) return 0;  // a time-out, or a signal: the caller looks at its clock and waits again
  for (int i = 0; i < n; ++i) {
    std::uint32_t e = events[i].events;
    // A peer's hang-up counts as readable, so that the reader goes on to meet the end of the
    // stream.
    out[static_cast<std::size_t>(i)] = {events[i].data.u64, (e & (EPOLLIN | EPOLLRDHUP)) != 0, (e & EPOLLOUT) != 0,
                                        (e & (EPOLLERR | EPOLLHUP)) != 0};
  }
  return static_cast<std::size_t>(n);
}

core::Result<std::unique_ptr<WakeSignal>> WakeSignal::create() {
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return core::fail(core::Error::from_errno(errno));
  return std::unique_ptr<WakeSignal>(new WakeSignal(fd));
}

WakeSignal::~WakeSignal() { ::close(fd_); }

void WakeSignal::raise() {
  std::uint64_t one = 1;
  // The counter only grows; a full counter is still readable, which is all a raise needs.
  [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

// Affects the calling thread and the threads it starts afterwards, which inherit the mask.
void block_broken_pipe_signal() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

std::optional<std::string> outgoing_ipv4_address(const char* probe_address) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(80);
  std::optional<std::string> out;
  // Connecting a UDP socket sends nothing; it makes the system choose a route and with it the
  // local address.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
      ::inet_pton(AF_INET, probe_address, &remote.sin_addr) == 1 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
      std::uint32_t a = ntohl(local.sin_addr.s_addr);
      // Loopback is refused: 0x7F000001 >> 24 is 127.
      if (a != 0 && (a >> 24) != 127) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        out = text;
      }
    }
  }
  ::close(fd);
  return out;
}

}  // namespace platform
