#pragma once
// A mode's part of the host's processing screen (app/processing_page.cpp) for one frame, made by the
// mode's `processing_block` hook: it draws the mode's block of actions in place of the host's lines
// (through the screen's slot, views/modes/<mode>/ drawing it from its view record), keeps what the
// guest pressed in it, and carries the press out once the screen is drawn.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/app.h"
#include "booth/guest_session.h"

namespace app {

class ModeProcessingBlock {
 public:
  ModeProcessingBlock() = default;
  ModeProcessingBlock(const ModeProcessingBlock&) = delete;
  ModeProcessingBlock& operator=(const ModeProcessingBlock&) = delete;
  virtual ~ModeProcessingBlock() = default;

  // The block in the actions area, in place of the host's lines.
  virtual void draw() = 0;
  // The guest pressed something of the block in this frame.
  virtual bool pressed() const = 0;
  // Carries out the press for the session's pending job `job_id`.
  virtual void apply(App& app, guest::BoothSession& s, const std::optional<std::string>& job_id) = 0;

  // The host's Skip part follows the block.
  bool skip_after = false;
};

// The usual block: a view record drawn by `Draw` (views/modes/<mode>/, returning the guest's press
// or none) and the press carried out by `Apply(app, session, press, job_id)`.
template <class View, auto Draw, auto Apply>
class DrawnProcessingBlock final : public ModeProcessingBlock {
 public:
  explicit DrawnProcessingBlock(View view, bool skip) : view_(std::move(view)) { skip_after = skip; }
  void draw() override {
    if (auto press = Draw(view_)) press_ = std::move(press);
  }
  bool pressed() const override { return press_.has_value(); }
  void apply(App& app, guest::BoothSession& s, const std::optional<std::string>& job_id) override {
    if (press_) Apply(app, s, *press_, job_id);
  }

 private:
  using Press = std::remove_cvref_t<decltype(*Draw(std::declval<const View&>()))>;
  View view_;
  std::optional<Press> press_;
};

template <auto Draw, auto Apply, class View>
std::unique_ptr<ModeProcessingBlock> make_processing_block(View view, bool skip_after = false) {
  return std::make_unique<DrawnProcessingBlock<View, Draw, Apply>>(std::move(view), skip_after);
}

}  // namespace app
