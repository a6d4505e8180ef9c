#pragma once
// The result channels of background jobs (base/channel.h) by their short names in the application's
// code: a job slot of `App` is a `Slot<T>`, a worker's message a `WorkerResult<T>`.
#include "base/channel.h"

namespace app {

using channel::AccountResult;
using channel::channel;
using channel::poll_slot;
using channel::Polled;
using channel::Receiver;
using channel::refill;
using channel::Sender;
using channel::Slot;
using channel::WorkerResult;

}  // namespace app
