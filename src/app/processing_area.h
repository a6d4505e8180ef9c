#pragma once
// The processing area of App: the guest's processing screen (the timer of the job it shows, its
// last read of that job, the slide show's photo) and the operator's Processing page (its filter
// and selection), whichever mode the job belongs to.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "app/shell_area.h"
#include "platform/window.h"
#include "views/processing_page.h"

namespace app {

struct ProcessingArea {
  std::optional<std::pair<std::string, Instant>> timer;  // job id and when the screen first saw it
  std::optional<Instant> job_read_at;                    // the screen's last read of the job document
  // The slide show's photo texture and the hash of the photo it shows ("guest-processing-photo").
  std::optional<platform::Texture> photo;
  std::size_t photo_hash = 0;
  views::processing::ProcessingPageState page;  // the Processing page's filter and selection
};

}  // namespace app
