#pragma once
// Looks at a stored queue document (the upload queue, the print queue) beside the drawing thread.
//
// A page that shows a queue keeps one QueueLook: the drawing thread shows the last look and starts
// the next on a worker when it is due (at once for a new key, else every 2 seconds), never waiting
// for it; a later frame shows what it found. The worker first compares the document's stamp with
// the stamp of the look on show and reads nothing more when they are equal, so a queue that stands
// still costs a stamp a look. What a frame needs of the jobs (counters, the positions a filter
// keeps) is made on the worker too, so that a frame's cost does not grow with the queue.
//
// An operator's action still changes the stored document on the drawing thread (a one-time cost)
// and shows the queue it saved at once (`show_now`): no frame after it shows the state before it.
// A look replaced on the drawing thread is freed on a thread of its own: freeing tens of thousands
// of jobs is work of the queue's size too.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/channels.h"
#include "app/shell_area.h"
#include "core/core.h"
#include "core/worker.h"
#include "print/print_queue.h"
#include "store/store.h"
#include "uploads/upload_queue.h"

namespace app {

inline constexpr std::chrono::seconds kQueueLookEvery{2};

template <class Look>
struct QueueLook {
  std::shared_ptr<const Look> shown;  // the last look; none before the first for `shown_for`
  std::string shown_for;              // what it was made for (an account, a Result …)
  // The look under way; its message is the new look, or none when the document did not change
  // since the one on show.
  Slot<std::shared_ptr<const Look>> look_rx;
  std::optional<Instant> looked_at;  // when the last look started
};

// Frees `old` on a thread of its own (the drawing thread does not pay for its size).
template <class T>
void free_beside(std::shared_ptr<T> old) {
  if (!old || old.use_count() > 1) return;  // still held elsewhere: not the last owner's work
  expect_spawned([old = std::move(old)]() mutable { old.reset(); }).detach();
}

template <class Look>
void show_look(QueueLook<Look>& q, std::shared_ptr<const Look> look) {
  std::shared_ptr<const Look> old = std::exchange(q.shown, std::move(look));
  free_beside(std::move(old));
}

// Takes the finished look, if any. Returns true when a new look is now on show.
template <class Look>
bool poll_look(QueueLook<Look>& q) {
  bool shown = false;
  poll_slot(q.look_rx, [&](std::shared_ptr<const Look> look) {
    if (!look) return;  // nothing changed
    show_look(q, std::move(look));
    shown = true;
  });
  return shown;
}

// Forgets what is shown and any look under way (signed out, another Result).
template <class Look>
void drop_look(QueueLook<Look>& q) {
  q.look_rx.reset();
  show_look(q, std::shared_ptr<const Look>{});
  q.shown_for.clear();
  q.looked_at.reset();
}

// Shows the look an action made of the queue it saved, in place of any look under way (which may
// have read the document before the save).
template <class Look>
void show_now(QueueLook<Look>& q, std::shared_ptr<const Look> look, Instant now) {
  q.look_rx.reset();
  show_look(q, std::move(look));
  q.looked_at = now;
}

// Polls, then starts `look(known stamp)` on a worker when one is due for `key`: at once when what
// is shown was made for another key (it is dropped) or nothing is shown, else when the last look
// started 2 seconds ago or more and none is under way. `look` owns its inputs.
template <class Look, class Make>
void look_when_due(QueueLook<Look>& q, Instant now, const std::string& key, Make&& look) {
  poll_look(q);
  if (q.shown_for != key) {
    drop_look(q);
    q.shown_for = key;
  }
  if (q.look_rx) return;
  if (q.shown && q.looked_at && now - *q.looked_at < kQueueLookEvery) return;
  q.looked_at = now;
  std::optional<store::Stamp> known = q.shown ? q.shown->stamp : std::nullopt;
  start_job(q.look_rx, [known, look = std::forward<Make>(look)]() mutable { return look(known); });
}

// On a worker: the look made by `make()` (a Look), stamped with the document's stamp as it was
// before the read, or none when that stamp equals `known` (the document is as the shown look saw it).
template <class Look, class Make>
std::shared_ptr<const Look> look_at_document(const std::filesystem::path& key, std::optional<store::Stamp> known,
                                             Make&& make) {
  auto stamp = store::setting_stamp(key);
  if (stamp && known && *stamp == *known) return nullptr;
  Look look = make();
  bool failed = false;
  if constexpr (requires { look.read_error; }) failed = look.read_error.has_value();
  if (stamp && !failed) look.stamp = *stamp;  // a failed read is tried again at the next look
  return std::make_shared<const Look>(std::move(look));
}

// What a page's look at an account's queue is made for: the data folder and the account.
inline std::string queue_look_key(const std::filesystem::path& data, const std::string& account) {
  return data.native() + '\n' + account;
}

// A page's look at the signed-in account's queue document, started when due: `load(data, account)`
// reads the queue (a core::Result), `look_of(queue)` makes the page's Look of it, and
// `document(data, account)` names the document whose stamp tells whether it changed (a
// core::Result of something a path is made of). A read that fails is shown as the Look's
// read_error. Nothing is shown signed out; without a data folder, its error is returned.
template <class Look, class Load, class LookOf, class Document>
std::optional<std::string> look_at_account_queue(QueueLook<Look>& q, Instant now,
                                                 const std::optional<std::string>& account, Load load, LookOf look_of,
                                                 Document document) {
  if (!account) {
    drop_look(q);
    return std::nullopt;
  }
  auto data = core::app_data_dir();
  if (!data) {
    drop_look(q);
    return data.error().text;
  }
  look_when_due(q, now, queue_look_key(*data, *account),
                [dir = *data, account = *account, load, look_of, document](std::optional<store::Stamp> known) {
                  auto read = [&] {
                    auto loaded = load(dir, account);
                    if (loaded) return look_of(std::move(*loaded));
                    Look failed;
                    failed.read_error = loaded.error().text;
                    return failed;
                  };
                  auto path = document(dir, account);
                  if (!path) return std::make_shared<const Look>(read());
                  return look_at_document<Look>(std::filesystem::path(*path), known, read);
                });
  return std::nullopt;
}

// ---- the looks of the pages ----

// The Upload page's look at the account's upload queue: the whole queue as read, the counters and
// the positions of the jobs each filter keeps, so that a frame picks its page of cards by position.
struct UploadPageLook {
  std::optional<store::Stamp> stamp;  // none: made by an action, or the stamp could not be read
  std::optional<std::string> read_error;
  upload_queue::UploadQueue queue;
  std::size_t waiting = 0, failed = 0, completed = 0;
  std::vector<std::uint32_t> attention, done;  // positions in `queue.jobs` ("all" keeps every job)
};

// The Print Queue page's look at the account's print queue.
struct PrintQueueLook {
  std::optional<store::Stamp> stamp;
  std::optional<std::string> read_error;
  print_queue::QueueState queue;
  std::size_t waiting = 0, submitted = 0;
  std::vector<std::uint32_t> listed, history;  // positions the queue view and the history view list
};

// One job of the upload queue, looked up (the result screen's job of its saved Result, the History
// page's job of the selected Result): none when the queue holds no such job or cannot be read.
struct UploadJobLook {
  std::optional<store::Stamp> stamp;
  std::optional<upload_queue::UploadJob> job;
};

// The first job of the account's upload queue that `matches` keeps, looked up on a worker when due
// for `what` (the Result it is looked up for: a new one is looked up at once, the same one every 2
// seconds); none until the first look for `what` ended, when the data folder is unavailable or
// when the queue holds no such job. The pointer holds until the next call with `q`.
using UploadJobMatch = std::function<bool(const upload_queue::UploadJob&)>;
std::string upload_job_look_key(const std::filesystem::path& data, const std::string& account, const std::string& what);
const upload_queue::UploadJob* look_for_upload_job(QueueLook<UploadJobLook>& q, Instant now, const std::string& account,
                                                   const std::string& what, UploadJobMatch matches);

}  // namespace app
