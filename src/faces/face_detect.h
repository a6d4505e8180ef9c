#pragma once
// Faces on guest photos: detection on one encoded image (dlib's HOG frontal-face detector on the
// picture's grey copy), the count, a second pass on an enlarged copy when too few were found, and
// the face-centred crop uploaded as a Face Swap capture. Worker threads only; no state is kept
// between calls, and several threads may call at once.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"

namespace face_swap {

// One face, in pixels of the picture that was analysed.
struct FaceRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const FaceRect&) const = default;
};

// The faces of one detection, in the detector's order, and the analysed picture's size.
struct FaceDetection {
  std::vector<FaceRect> faces;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const FaceDetection&) const = default;
};

struct FaceError {
  enum class Category : std::uint8_t {
    Input,        // an argument or the picture's size is out of range
    Unavailable,  // no face detector on this system
    Operation,    // a file or image-codec operation failed (its own text)
    Retake,       // the photo itself cannot be used
  };
  Category category = Category::Operation;
  std::string message;
  bool operator==(const FaceError&) const = default;
};

template <class T>
using FaceResult = std::expected<T, FaceError>;

inline constexpr std::size_t kMaxFaceImageBytes = 26'214'400;
inline constexpr std::size_t kMaxFacesPerPass = 100;
// The largest picture detection decodes (a camera photo of any current sensor passes); the grey
// copy the detector reads holds one byte per pixel.
inline constexpr std::uint64_t kMaxDetectPixels = 60'000'000;
// The upscale retry's decode limit (pixel memory), and the crop's.
inline constexpr std::uint64_t kMaxUpscaleDecodeBytes = 536'870'912;
inline constexpr std::uint32_t kMaxCropSide = 10'000;
inline constexpr std::uint64_t kMaxCropDecodeBytes = 209'715'200;
inline constexpr std::uint32_t kMaxCropOutputWidth = 1200;

// ---- shared by the Face Swap steps ----
// Rounds half away from zero into 0 .. 2^32 - 1 (negative and NaN give 0).
std::uint32_t round_u32(double v);
// True for content that begins with the PNG signature or FF D8 FF (JPEG).
bool is_png_or_jpeg(std::span<const std::uint8_t> bytes);
// Decodes (format from the content) refusing a side over `max_side` px before anything is
// allocated, and more than `max_bytes` of pixel memory; the codec's text on failure.
std::expected<image::RgbaImage, std::string> decode_bounded(std::span<const std::uint8_t> bytes, std::uint32_t max_side,
                                                            std::uint64_t max_bytes);

// ---- the detector layer ----
// The faces of an 8-bit grey picture (`stride` bytes a row), at most 100, clipped to the picture.
// Uses this thread's own detector (dlib's detector is not safe to share between threads).
std::vector<FaceRect> detect_faces_in_grey(const std::uint8_t* grey, std::uint32_t width, std::uint32_t height,
                                           std::size_t stride);
// A detector box (inclusive corners, possibly reaching outside the picture) as a FaceRect clipped
// to the picture; width or height 0 when nothing of it lies inside.
FaceRect clip_face_box(long left, long top, long right, long bottom, std::uint32_t width, std::uint32_t height);

// ---- operations ----
FaceResult<FaceDetection> detect_faces(std::span<const std::uint8_t> image);
FaceResult<std::size_t> count_faces(std::span<const std::uint8_t> image);
FaceResult<FaceDetection> detect_faces_with_upscale(std::span<const std::uint8_t> image, std::size_t wanted);

// The upscale factor for a decoded W × H picture: min(2, 3000 / max side); 0 when no upscale
// is worth doing (a zero side, or a factor not above 1.05).
float upscale_factor(std::uint32_t width, std::uint32_t height);
// The second pass's faces mapped back by 1 / scale and added unless they leave the picture or
// overlap a face already listed (intersection over union above 0.35).
FaceDetection merge_upscaled_faces(const FaceDetection& first, const FaceDetection& second, float scale);

// How far a face's centre lies from the picture's centre, in units of 30 % of the width and 40 %
// of the height.
float face_centre_distance(const FaceRect& face, std::uint32_t width, std::uint32_t height);

// The crop window in decoded pixels before it is resized.
struct CropWindow {
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const CropWindow&) const = default;
};
// Chooses the face(s) and computes the window for a decoded Wd × Hd picture: the retake and input
// failures of the crop, without decoding anything.
FaceResult<CropWindow> face_crop_window(const FaceDetection& detection, std::size_t wanted, std::uint32_t decoded_width,
                                        std::uint32_t decoded_height);
// The face-centred JPEG (quality 95, at most 1200 px wide) of the photo.
FaceResult<std::vector<std::uint8_t>> crop_face_for_swap(std::span<const std::uint8_t> image,
                                                         const FaceDetection& detection, std::size_t wanted);

}  // namespace face_swap
