#pragma once
// One helper process: reads one JSON request a line on standard input and answers each with one
// JSON line on standard output, until {"command":"shutdown"} or the end of the input.
//
// A process that opened a camera holds it until it ends and serves other helper processes of the
// same user that need the same camera meanwhile (a still capture or the settings while the live
// view runs): they pass their request and media root over a local socket named after the camera's
// port, and the holder answers it between two live-view frames. A holder that ends or is killed
// takes its socket with it, so the next helper opens the camera itself.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "gphoto.h"
#include "make.h"

namespace dslr {

// The longest reply line the booth reads, without its line feed.
inline constexpr std::size_t kMaxReply = 131071;

class Bridge {
 public:
  explicit Bridge(const Make& make);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Answers one request line (never more than kMaxReply bytes); nothing for shutdown. The answer
  // comes by the command's deadline whatever the camera does: a camera call that has not returned
  // by then is answered with the deadline's error, and its own late result is dropped.
  std::optional<std::string> answer(const std::string& line);
  // The whole conversation on the two streams; the process's exit status.
  int run(std::istream& in, std::ostream& out);

 private:
  using Clock = std::chrono::steady_clock;
  // answer() for a request that is due at `due`, else fails with `late`.
  std::optional<std::string> answer_until(const std::string& line, Clock::time_point due, const std::string& late);
  // The camera thread: it runs the requests one at a time, in their order; answer() waits for it.
  struct Worker;
  void work();
  nlohmann::json on_worker(nlohmann::json request, Clock::time_point due, const std::string& late);
  // Whether the camera thread has no request in hand, waiting at most `limit` for it.
  bool settles_within(std::chrono::milliseconds limit);
  nlohmann::json handle(const nlohmann::json& request, const std::optional<std::filesystem::path>& media_root,
                        bool local);
  nlohmann::json status();
  // Makes this process's session the camera `id`, or names the port of the process that holds it.
  struct Target {
    bool local = false;
    std::string port;  // the holder's, when not local
  };
  Result<Target> locate(const std::string& id);
  void close_session();
  void start_serving();
  void stop_serving();  // the caller holds the lock
  void serve(int listen_fd);
  nlohmann::json on_camera(const nlohmann::json& request, const std::filesystem::path* media_root);

  const Make& make_;
  std::optional<std::filesystem::path> media_root_;
  std::recursive_mutex mutex_;  // the session: the input loop and the holder's clients take turns
  std::unique_ptr<Session> session_;
  bool live_ = false;
  std::optional<std::string> live_remote_;  // the holder's port while another process runs our live view
  unsigned frames_ = 0;
  unsigned files_ = 0;
  std::atomic<int> listen_fd_{-1};
  std::thread server_;
  std::unique_ptr<Worker> worker_;
  std::thread camera_thread_;
  struct Conversation;
};

// How long a request may keep the camera before the helper answers it itself, below the booth's
// own waits (70 s for a capture, 20 s for the settings, 30 s for the list, 5 s for a live frame),
// and the error it is answered with then. BOOTHDESK_DSLR_CAPTURE_DEADLINE_S shortens the
// capture's (tests, fuzzing).
struct Deadline {
  std::chrono::milliseconds limit;
  std::string text;
};
Deadline deadline_of(const std::string& line);

// The abstract local socket name under which the holder of a camera port serves.
std::string holder_socket_name(const std::string& port);
// One request to the holder of a port: the reply, or an error when no process holds it.
Result<nlohmann::json> ask_holder(const std::string& port, const nlohmann::json& message);

int helper_main(const Make& make);

}  // namespace dslr
