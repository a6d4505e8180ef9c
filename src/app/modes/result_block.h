#pragma once
// A mode's part of the host's result screen (app/result_screen.cpp) for one frame, made by the
// mode's `result_block` hook: it draws the mode's block (through the page's slots, views/modes/<mode>/
// drawing it from its view record), keeps what the guest pressed in it, and carries the press out
// once the page is drawn.
#include <memory>

#include "app/app.h"
#include "app/frame.h"
#include "app/results_area.h"

namespace app {

class ModeResultBlock {
 public:
  ModeResultBlock() = default;
  ModeResultBlock(const ModeResultBlock&) = delete;
  ModeResultBlock& operator=(const ModeResultBlock&) = delete;
  virtual ~ModeResultBlock() = default;

  // The block in the actions column, first of all (also during the preparing time).
  virtual void draw() {}
  // The mode's entries of the Files section, after "Open Results folder".
  virtual void draw_files() {}
  // The guest pressed something of the block in this frame.
  virtual bool pressed() const = 0;
  // Carries out the press; requests for after the screen go to `out`.
  virtual void apply(App& app, Frame& frame, ResultScreenRequests& out) = 0;

  // The block shows the Result's own gallery QR and upload state, so the upload queue's job is not
  // shown beside it; `skips_upload_lookup`: the queue is not even read for it.
  bool replaces_upload = false;
  bool skips_upload_lookup = false;
};

// The mode's record of its requests in this frame (`Own`, derived from ModeResultRequests), made on
// its first request.
template <class Own>
Own& mode_result_requests(ResultScreenRequests& out) {
  for (const auto& r : out.mode_requests)
    if (auto* own = dynamic_cast<Own*>(r.get())) return *own;
  auto own = std::make_unique<Own>();
  Own& record = *own;
  out.mode_requests.push_back(std::move(own));
  return record;
}

}  // namespace app
