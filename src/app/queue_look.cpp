/*
 * Finds one job in an account's stored upload queue without making the caller wait for the read.
 * Each call polls the caller's QueueLook, starts a worker read when one is due and returns the job
 * last found.
 */
#include "app/queue_look.h"

#include "core/core.h"

namespace app {

// The newlines keep the parts apart: account "a" with "bc" and account "ab" with "c" give
// different keys.
std::string upload_job_look_key(const std::filesystem::path& data, const std::string& account,
                                const std::string& what) {
  return data.native() + '\n' + account + '\n' + what;
}

const upload_queue::UploadJob* look_for_upload_job(QueueLook<UploadJobLook>& q, Instant now, const std::string& account,
                                                   const std::string& what, UploadJobMatch matches) {
  auto data = core::app_data_dir();
  if (!data) {
    drop_look(q);
    return nullptr;
  }
  look_when_due(q, now, upload_job_look_key(*data, account, what),
                [dir = *data, account, matches = std::move(matches)](std::optional<store::Stamp> known) {
                  auto find = [&] {
                    UploadJobLook look;
                    auto queue = upload_queue::load_queue(dir, account);
                    if (!queue) return look;  // an unreadable queue holds no job; read again at the next look
                    for (auto& job : queue->jobs)
                      if (matches(job)) {
                        look.job = std::move(job);
                        break;
                      }
                    return look;
                  };
                  auto key = upload_queue::queue_key(dir, account);
                  // Without a document key there is no stamp to compare, so the queue is read in
                  // full at each look.
                  if (!key) return std::make_shared<const UploadJobLook>(find());
                  return look_at_document<UploadJobLook>(std::filesystem::path(*key), known, find);
                });
  return q.shown && q.shown->job ? &*q.shown->job : nullptr;
}

}  // namespace app
