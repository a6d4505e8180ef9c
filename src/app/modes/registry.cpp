/*
 * Holds the constant list of mode records and answers the hosts' questions by walking it.
 * Notifications call the hook of each mode that has one, yes-or-no questions stop at the first
 * mode that says true, and lookups match a booth mode, page id or job kind. An empty hook is
 * skipped, so a mode takes part only where it fills one in. Hooks declared on a context receive
 * App through the contexts' implicit constructors.
 */
#include "app/modes/registry.h"

#include <algorithm>
#include <iterator>

namespace app {

// The stem Photo expands to a declaration of kPhotoMode, so the list below can take its address
// without including that mode's header.
#define BOOTHDESK_DECLARE_MODE_HOOKS(mode, stem) extern const ModeHooks k##stem##Mode;
BOOTHDESK_MODES(BOOTHDESK_DECLARE_MODE_HOOKS)
#undef BOOTHDESK_DECLARE_MODE_HOOKS

namespace {

// The modes, each once. The order is the one the hosts walk them in, and so the order of the
// modes' steps at each place of the per-frame update (FramePlace). One line per mode.
// clang-format off
constexpr const ModeHooks* kModes[] = {
    &kPhotoMode,
    &kAiMode,
    &kAnimatedMode,
    &kVideoAiMode,
    &kFaceSwapMode,
    &kHoroscopeMode,
    &kStudioMode,
};
// clang-format on

// The build refuses a list that leaves out a mode of the identity table (or names one more);
// tests/app/modes/mode_registry_test.cpp checks that each is there once.
static_assert(std::size(kModes) == mode_identity::kModeCount, "kModes lists each mode of BOOTHDESK_MODES once");

}  // namespace

std::span<const ModeHooks* const> modes() { return kModes; }

const ModeHooks* mode_hooks(guest::BoothMode mode) {
  for (const ModeHooks* m : kModes)
    if (m->mode == mode) return m;
  return nullptr;
}

// Null means either no session or a session mode without a record; callers that treat these
// differently must check the session themselves.
const ModeHooks* session_mode_hooks(const App& app) {
  return app.booth.session ? mode_hooks(app.booth.session->mode) : nullptr;
}

// The same hook runs at every place, so each mode must test `place` and ignore those it has no
// step for.
void run_mode_steps(App& app, Frame& frame, FramePlace place) {
  for (const ModeHooks* m : kModes)
    if (m->frame_step) m->frame_step(app, frame, place);
}

void construct_modes(App& app) {
  for (const ModeHooks* m : kModes)
    if (m->construct) m->construct(app);
}

void modes_account_changed(App& app) {
  for (const ModeHooks* m : kModes)
    if (m->account_changed) m->account_changed(app);
}

void modes_signed_out(App& app) {
  for (const ModeHooks* m : kModes)
    if (m->signed_out) m->signed_out(app);
}

void modes_settings_reset(App& app) {
  for (const ModeHooks* m : kModes)
    if (m->settings_reset) m->settings_reset(app);
}

void modes_page_switched(App& app, std::string_view page_id) {
  for (const ModeHooks* m : kModes)
    if (m->page_switched) m->page_switched(app, page_id);
}

void modes_reset_documents(const std::filesystem::path& data, std::string_view account_id, std::string_view event_id,
                           ResetPlace place, std::vector<MachineDocument>& out) {
  for (const ModeHooks* m : kModes)
    if (m->reset_documents) m->reset_documents(data, account_id, event_id, place, out);
}

void draw_modes_history_sections(App& app) {
  for (const ModeHooks* m : kModes)
    if (m->history_section) m->history_section(app);
}

bool run_mode_settings_page(App& app, Frame& frame, std::string_view page_id) {
  for (const ModeHooks* m : kModes)
    if (m->settings_page && identity(*m).page_id == page_id) {
      m->settings_page(app, frame);
      return true;
    }
  return false;
}

// Modes after the first true are not asked, so a hook must not rely on being called.
bool mode_holds_camera(const App& app) {
  for (const ModeHooks* m : kModes)
    if (m->holds_camera && m->holds_camera(app)) return true;
  return false;
}

bool mode_capturing(const App& app) {
  for (const ModeHooks* m : kModes)
    if (m->capturing && m->capturing(app)) return true;
  return false;
}

bool mode_writes_upload_queue(const App& app) {
  for (const ModeHooks* m : kModes)
    if (m->writes_upload_queue && m->writes_upload_queue(app)) return true;
  return false;
}

// Without a session or a record the answer is true, matching the default of guest_live_view.
bool session_mode_uses_live_view(const App& app) {
  const ModeHooks* m = session_mode_hooks(app);
  return !m || m->guest_live_view;
}

bool is_mode_job_active(std::string_view job_kind, bool has_remote_job, std::string_view status) {
  // An empty kind is refused first, since it would otherwise match a mode whose identity has an
  // empty job kind.
  if (!has_remote_job || job_kind.empty()) return false;
  if (std::none_of(kModes, std::end(kModes), [&](const ModeHooks* m) { return identity(*m).job_kind == job_kind; }))
    return false;
  // Openness is decided by exclusion: "uploaded" is ended, while an empty or unfamiliar status
  // counts as open, so a new final status must be added here.
  return status != "failed" && status != "uploaded" && status != "canceled" && status != "result-saved";
}

}  // namespace app
