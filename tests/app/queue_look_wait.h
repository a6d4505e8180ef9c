#pragma once
// Waiting for a page's look at a queue, which runs on a worker: the tests' frames wait for the look
// under way to end before they draw, as the window does when the worker wakes it.
#include <chrono>
#include <thread>

#include "app/queue_look.h"

namespace queue_look_wait {

// Until no look is under way (the one that ended is then on show, when it found a change).
template <class Look>
void settle(app::QueueLook<Look>& q) {
  for (int i = 0; i < 5000 && q.look_rx; ++i) {
    if (!app::poll_look(q) && q.look_rx) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// As if the last look had started 2 seconds earlier: the next frame looks again.
template <class Look>
void age(app::QueueLook<Look>& q) {
  if (q.looked_at) *q.looked_at -= app::kQueueLookEvery;
}

}  // namespace queue_look_wait
