#pragma once
// Saved Animated recordings in App: the Gallery upload of one recording from a screen (its state
// lives in GalleryUploadState, app/modes/animated/animated_area.h), the Animated mode's result screen, and the
// History page's recordings list (read on the GUI thread when it opens, or on "Refresh recordings").
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "cloud/session.h"
#include "views/modes/animated/animated_result.h"
#include "views/modes/animated/recordings_list.h"

namespace app {

// What the Gallery upload offers for a recording: "Open Gallery link" for the link uploaded from
// this screen or remembered beside the recording, else (signed in, an MP4 or a GIF with its
// preview) "Upload to Gallery", enabled while no upload runs; else nothing.
share::GalleryButtonView gallery_button_for(const GalleryUploadState& state, const std::filesystem::path& recording,
                                            const std::optional<session::AccountSession>& session);
// Takes the upload worker's message, if any: the link, or "Gallery upload: " and its text, or
// "Gallery upload stopped" when the worker ended without one.
void poll_gallery_upload(GalleryUploadState& state);
// Starts the Gallery upload of one recording (an older upload's late message is dropped).
void start_gallery_upload(GalleryUploadState& state, const session::AccountSession& session,
                          const std::string& event_id, const std::filesystem::path& recording);
// "Open Gallery link": a failure shows the shell's text, success clears the status line.
void open_gallery_link(GalleryUploadState& state, const std::string& link);

// The session the recordings' uploads use: signed in, online, with a client.
std::optional<session::AccountSession> recordings_session(const App& app);

// The recordings list's view for the account and Event, and an operator action applied.
views::recordings::RecordingsListView recordings_list_view(App& app, const std::string& account_id,
                                                           const std::string& event_id);
void apply_recordings_action(App& app, const std::string& account_id, const std::string& event_id,
                             const views::recordings::RecordingsListAction& action);
// Reads the Event's recordings again (first page, status cleared); a read failure becomes
// "Could not read recordings: " and its text.
void reload_recordings(GalleryUploadState& state, const std::string& account_id, const std::string& event_id);
// The "Animated recordings" section of the History page for the active Event.
void draw_recordings_section(App& app);

// The Animated mode's result screen: the session's recording, one frame; requests go to `out`.
guest::AnimatedResultView animated_result_view(App& app, Frame& frame);
void apply_animated_result_action(App& app, Frame& frame, const guest::AnimatedResultAction& action,
                                  ResultScreenRequests& out);
void draw_animated_result_screen(App& app, Frame& frame, ResultScreenRequests& out);

}  // namespace app
