#pragma once
// The modes' areas of App (app/app.h): each guest mode that keeps state has one record, declared in
// its own folder (app/modes/<mode>/<mode>_area.h), and one member here.
#include <tuple>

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

  // Each area found by its type: a mode's hooks reach their own area through the context named after
  // it (ModeContextOf<Area>, app/modes/mode_context.h), never through the record of all.
  template <class Area>
  Area& own() {
    return std::get<Area&>(std::tie(ai, animated, face_swap, studio, horoscope, video_ai));
  }
  template <class Area>
  const Area& own() const {
    return std::get<const Area&>(std::tie(ai, animated, face_swap, studio, horoscope, video_ai));
  }
};

}  // namespace app
