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

}  // namespace app
