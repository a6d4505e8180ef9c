// Result channels and workers: newest job wins, a dropped receiver stops its worker, a worker that
// throws is logged as a panic and its slot is freed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "app_test_util.h"
#include "base/channel.h"
#include "core/worker.h"
#include "test_support.h"

namespace {

using channel::Slot;

// Polls until the slot yields something (a message or "disconnected"), with a generous cap.
template <class T>
channel::Polled<T> wait_poll(channel::Receiver<T>& rx) {
  for (int i = 0; i < 5000; ++i) {
    auto p = rx.try_recv();
    if (!p.empty()) return p;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return {};
}

TEST(Channel, MessageThenDisconnectedAndSendAfterDropFails) {
  auto [tx, rx] = channel::channel<int>();
  EXPECT_TRUE(rx.try_recv().empty());
  EXPECT_TRUE(tx.send(7));
  {
    channel::Sender<int> copy = tx;  // a second producer keeps the channel open
    auto p = rx.try_recv();
    ASSERT_EQ(p.state, channel::Polled<int>::State::Message);
    EXPECT_EQ(*p.message, 7);
    { auto dropped = std::move(tx); }
    EXPECT_TRUE(rx.try_recv().empty());
    EXPECT_TRUE(copy.send(8));
  }
  auto last = rx.try_recv();
  ASSERT_TRUE(last.message);
  EXPECT_EQ(*last.message, 8);  // queued before the last sender went
  EXPECT_TRUE(rx.try_recv().disconnected());

  auto [tx2, rx2] = channel::channel<std::string>();
  { auto gone = std::move(rx2); }
  EXPECT_FALSE(tx2.send("late"));
  EXPECT_FALSE(tx2.receiver_alive());
}

TEST(Channel, NewestJobWins) {
  Slot<std::string> slot;
  std::promise<void> release_first;
  std::shared_future<void> first_may_send = release_first.get_future().share();
  std::promise<bool> first_sent;
  auto first_result = first_sent.get_future();

  channel::Sender<std::string> tx1 = channel::refill(slot);
  app::start_worker([tx = std::move(tx1), first_may_send, &first_sent]() mutable {
    first_may_send.wait();
    first_sent.set_value(tx.send("first"));
  });
  // A second start of the same job replaces the receiving end while the first still runs.
  channel::Sender<std::string> tx2 = channel::refill(slot);
  app::start_worker([tx = std::move(tx2)]() mutable { tx.send("second"); });
  release_first.set_value();
  EXPECT_FALSE(first_result.get());  // the older worker's send failed silently

  std::vector<std::string> applied;
  for (int i = 0; i < 5000 && slot; ++i) {
    channel::poll_slot(slot, [&](std::string m) { applied.push_back(std::move(m)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(applied, std::vector<std::string>{"second"});
  EXPECT_FALSE(slot);  // emptied when the message was applied
}

TEST(Channel, StartJobDeliversTheWorkersReturnValue) {
  Slot<channel::WorkerResult<int>> slot;
  app::start_job(slot, [n = 20] { return channel::WorkerResult<int>(n + 1); });
  std::optional<channel::WorkerResult<int>> got;
  for (int i = 0; i < 5000 && slot; ++i) {
    channel::poll_slot(slot, [&](channel::WorkerResult<int> r) { got = std::move(r); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 21);
}

TEST(Channel, DroppedReceiverStopsStreamingWorker) {
  Slot<int> slot;
  std::promise<int> stopped_after;
  auto sent_count = stopped_after.get_future();
  channel::Sender<int> tx = channel::refill(slot);
  std::atomic<bool> first_seen{false};
  app::start_worker([tx = std::move(tx), &stopped_after, &first_seen]() mutable {
    int n = 0;
    while (tx.send(n)) {  // a stream: runs until the receiving end is gone
      ++n;
      first_seen = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopped_after.set_value(n);
  });
  while (!first_seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  slot.reset();  // e.g. the window closed or a newer start replaced it
  ASSERT_EQ(sent_count.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_GE(sent_count.get(), 1);
}

TEST(Worker, ExceptionIsLoggedAsPanicAndFreesTheSlot) {
  test_support::TempDataDir data;
  crash_log::init();
  Slot<int> slot;
  channel::Sender<int> tx = channel::refill(slot);
  app::start_worker([tx = std::move(tx)]() mutable {
    throw std::runtime_error("camera exploded");
    tx.send(1);
  });
  ASSERT_TRUE(slot);
  auto polled = wait_poll(*slot);
  EXPECT_TRUE(polled.disconnected());  // the worker ended without a message

  // The per-frame poll frees the slot and reports "closed", so the job can be started again.
  Slot<int> slot2;
  channel::Sender<int> tx2 = channel::refill(slot2);
  app::start_worker([tx = std::move(tx2)]() mutable { throw 42; });
  bool closed = false, applied = false;
  for (int i = 0; i < 5000 && slot2; ++i) {
    channel::poll_slot(
        slot2, [&](int) { applied = true; }, [&] { closed = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(slot2);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(applied);

  auto rows = app_test::crash_rows(data.data_dir() / "brivantis.db");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].rfind("panic|camera exploded at ", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("panic|panic at ", 0), 0u) << rows[1];
}

}  // namespace
