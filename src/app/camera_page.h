#pragma once
// The Camera settings page over App (the page itself is views::camera_page's).
#include "app/app.h"
#include "app/frame.h"
#include "views/camera_page.h"

namespace app {

// The page view of this frame (busy flags from the camera jobs, the booth and the modes' camera jobs).
views::camera_page::CameraPageView camera_page_view(App& app);
// The Insta360 form follows the selected camera: reset and loaded from its saved settings when the
// selection changed.
void follow_insta360_selection(App& app);
// What the page asked for, carried out.
void apply_camera_action(App& app, const views::camera_page::CameraAction& action);
// The body of the "Vendor capture settings" card: the Canon/Nikon settings panel of the selected
// camera (`idle`: no other camera work runs).
void draw_camera_preview_section(CameraArea& camera, bool idle);
// The page body for the page id "camera".
void draw_camera_page(App& app, Frame& frame);

}  // namespace app
