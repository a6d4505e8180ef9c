#pragma once
// The modes' areas of App (app/app.h): each guest mode that keeps state has one record, declared in
// its own folder (app/modes/<mode>/<mode>_area.h), and one member here.
#include "app/modes/ai/ai_area.h"
#include "app/modes/animated/animated_area.h"
#include "app/modes/face_swap/face_swap_area.h"
#include "app/modes/horoscope/horoscope_area.h"
#include "app/modes/studio/studio_area.h"
#include "app/modes/video_ai/video_ai_area.h"

namespace app {

struct ModeAreas {
  AiArea ai;                // AI Booth settings, AI Style catalog and its refresh, the AI status text
  AnimatedArea animated;    // the guest's recording, the Gallery uploads of saved recordings, photo Results' clips
  FaceSwapArea face_swap;   // Face Swap Styles and settings, their jobs, the Face Swap page's state
  StudioArea studio;        // tethered Studio: settings, originals, working preview, editor, its jobs
  HoroscopeArea horoscope;  // catalog, card backs, settings, the guest's card round, the card layout editor
  VideoAiArea video_ai;     // the Event's Video AI settings, the saved Video AI jobs, their two jobs
};

// Each area's member, found by its type: a mode's hooks reach their own area through the context
// named after it (ModeContextOf<Area>, app/modes/mode_context.h), never through the record of all.
template <class Area>
inline constexpr Area ModeAreas::*kAreaMember = nullptr;
template <>
inline constexpr AiArea ModeAreas::*kAreaMember<AiArea> = &ModeAreas::ai;
template <>
inline constexpr AnimatedArea ModeAreas::*kAreaMember<AnimatedArea> = &ModeAreas::animated;
template <>
inline constexpr FaceSwapArea ModeAreas::*kAreaMember<FaceSwapArea> = &ModeAreas::face_swap;
template <>
inline constexpr StudioArea ModeAreas::*kAreaMember<StudioArea> = &ModeAreas::studio;
template <>
inline constexpr HoroscopeArea ModeAreas::*kAreaMember<HoroscopeArea> = &ModeAreas::horoscope;
template <>
inline constexpr VideoAiArea ModeAreas::*kAreaMember<VideoAiArea> = &ModeAreas::video_ai;

}  // namespace app
