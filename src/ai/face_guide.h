#pragma once
// The face guide: the upright dashed oval that shows guests where to put their faces. The live view
// draws it over the camera picture; the Face Swap preparation computes the same oval in the photo's
// pixels and drops the faces outside it. Its size and height are kept per machine in
// `face-guide.json` of the data folder.
#include <filesystem>
#include <vector>

#include "base/error.h"
#include "faces/face_detect.h"

namespace ai {

struct FaceGuideSettings {
  float scale = 1.0f;     // 0.6..1.6
  float offset_y = 0.0f;  // `offsetY`, -0.3..0.3
  bool operator==(const FaceGuideSettings&) const = default;
};

// The oval's bounding box, from the top-left corner of the area it was computed for.
struct OvalRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const OvalRect&) const = default;
};

inline constexpr std::size_t kMaxFaceGuideDocumentBytes = 4096;

// A value that is not finite takes its default; others are held to their range.
FaceGuideSettings clamp_face_guide_settings(float scale, float offset_y);
bool is_default_face_guide(float scale, float offset_y);

std::filesystem::path face_guide_settings_path_in(const std::filesystem::path& data_folder);
core::Result<std::filesystem::path> face_guide_settings_path();
// The compact stored text: {"scale":1.0,"offsetY":0.0}, each the shortest form of the float.
std::string face_guide_document_text(float scale, float offset_y);
// Missing keys take their defaults, other keys are ignored; a repeated key or another form is the
// reader's error.
core::Result<FaceGuideSettings> parse_face_guide_document(std::string_view text);
// The defaults while no document is stored.
core::Result<FaceGuideSettings> load_face_guide_settings();
core::Status save_face_guide_settings(float scale, float offset_y);

// The oval for an area of width × height showing a frame of the given aspect, fitted and centred.
OvalRect face_guide_oval_rect(float width, float height, float aspect, float scale, float offset_y);

bool face_centre_inside_ellipse(const face_swap::FaceRect& face, float cx, float cy, float ax, float ay);
std::vector<face_swap::FaceRect> filter_faces_in_ellipse(const std::vector<face_swap::FaceRect>& faces, float cx,
                                                         float cy, float ax, float ay);
std::vector<face_swap::FaceRect> faces_inside_oval(const std::vector<face_swap::FaceRect>& faces, const OvalRect& oval);
// The faces whose centre lies inside the guide computed for the whole photo; every face with the
// default guide.
face_swap::FaceDetection faces_inside_face_guide(const face_swap::FaceDetection& detection, float scale,
                                                 float offset_y);

}  // namespace ai
