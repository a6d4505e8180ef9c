/*
 * Draws the Video AI settings page in one pass from top to bottom, editing the settings object in
 * place and returning at most one action per frame. Without an active Event it stops at an info
 * card. The source section only shows state, the audio section writes into the settings, and the
 * source buttons and Save turn clicks into actions. Importing, removing and saving are left to the
 * caller.
 */
#include "views/modes/video_ai/video_ai_page.h"

#include <imgui.h>

#include "base/textutil.h"
#include "imgui_stdlib.h"
#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "views/modes/video_ai/video_ai_options.h"
#include "views/settings_options.h"

namespace settings_ui {

namespace {

using Action = VideoAiPageAction;

// Gives the label for the closed combo. A value found in no table row, an empty one included,
// reads as "Thai · Male", while the stored string stays as it is.
std::string voice_closed_text(std::string_view voice) {
  for (const auto& option : video_ai_voice_option_table())
    if (option.value == voice) return std::string(option.label);
  return "Thai \u00b7 Male";
}

}  // namespace

std::string speech_count_text(std::string_view speech) {
  return std::to_string(textutil::utf8_length(speech)) + " / 160 characters";
}

void draw_video_ai_source_section(const video_ai::VideoAiSettings& settings) {
  if (!settings.video_ai_source.empty()) {
    ui::label("Source video selected", ui::TextLook{.colour = ui::colour::kSuccess});
  } else {
    ui::caption("No video selected");
  }
  ui::space(4);
  ui::caption("MP4 \u00b7 1\u201310 seconds \u00b7 up to 50 MB \u00b7 one clearly visible person.");
  ui::caption("The captured photo supplies the guest's appearance. Video orientation is kept.");
}

void draw_video_ai_audio_section(video_ai::VideoAiSettings& settings) {
  // Read before the combo is drawn, so a mode picked in this frame shows or hides the voice and
  // speech fields in the next one.
  const bool speech = settings.video_ai_audio_mode == "speech";
  ui::label("Audio source");
  const char* audio_text = speech ? "Text to speech + Lip Sync" : "Original audio";
  if (ImGui::BeginCombo("##video-ai-audio", audio_text)) {
    video_ai_audio_options(settings.video_ai_audio_mode);
    ImGui::EndCombo();
  }
  if (!speech) return;
  ui::label("Voice");
  const std::string voice_text = voice_closed_text(settings.video_ai_voice);
  if (ImGui::BeginCombo("##video-ai-voice", voice_text.c_str())) {
    video_ai_voice_options(settings.video_ai_voice);
    ImGui::EndCombo();
  }
  // Uses the rectangle of the last item, so it has to come before the Speech label is drawn.
  ui::probe::record(ui::probe::Item::Kind::Text, "Voice: " + voice_text, ImGui::GetItemRectMin(),
                    ImGui::GetItemRectMax());
  ui::label("Speech");
  ImGui::InputTextMultiline("##video-ai-speech", &settings.video_ai_speech,
                            ImVec2(-1, ImGui::GetTextLineHeight() * 4 + ImGui::GetStyle().FramePadding.y * 2));
  ui::caption_owned(speech_count_text(settings.video_ai_speech));
  ui::caption("Speech replaces original audio. Longer speech repeats the clip.");
}

VideoAiPageAction draw_video_ai_source_buttons(const video_ai::VideoAiSettings& settings, bool busy) {
  Action action = Action::None;
  const bool has_source = !settings.video_ai_source.empty();
  ImGui::BeginGroup();
  if (ui::add(ui::primary_button(has_source ? "Replace MP4" : "Import MP4"), !busy).clicked) action = Action::Import;
  ImGui::SameLine();
  // Needs a source as well as an idle page, whereas importing only needs the latter.
  if (ui::add(ui::danger_button("Remove video"), !busy && has_source).clicked) action = Action::Remove;
  ImGui::EndGroup();
  return action;
}

VideoAiPageAction draw_video_ai_page(video_ai::VideoAiSettings& settings, bool has_active_event, bool busy,
                                     std::string_view status) {
  ui::settings_page_heading("reviewAi");
  if (!has_active_event) {
    ui::info_card("No active Event", "Select an active Event before configuring Video AI.");
    return Action::None;
  }
  if (!status.empty()) {
    ui::notice_line(status, ui::Tone::Accent);
    ui::space(6);
  }
  ui::section_card("Source video", std::nullopt, [&] { draw_video_ai_source_section(settings); });
  ui::space(10);
  Action action = draw_video_ai_source_buttons(settings, busy);
  ui::space(10);
  ui::section_card("Audio", std::nullopt, [&] { draw_video_ai_audio_section(settings); });
  ui::space(10);
  // Checked after the audio section so that edits made in this frame count: settings that have
  // just become invalid disable Save at once.
  const bool valid = !video_ai::validate_video_ai_settings(settings).has_value();
  if (ui::add(ui::primary_button("Save Video AI settings"), !busy && valid).clicked) action = Action::Save;
  return action;
}

}  // namespace settings_ui
