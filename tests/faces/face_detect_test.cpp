// Face detection and the Face Swap crop: the real detector on the real portrait, the face guide's
// filter on a photo of two people, the upscale and merge rules, and the crop's rules as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ai/face_guide.h"
#include "face_swap/face_fixtures.h"
#include "faces/face_detect.h"
#include "faces/face_hog.h"
#include "faces/face_hog_avx2.h"
#include "image/codec.h"
#include "platform/synthetic_camera.h"
#include "test_support.h"

namespace {

using face_swap::FaceDetection;
using face_swap::FaceError;
using face_swap::FaceRect;
using Category = FaceError::Category;

using test_support::kData;

FaceRect centred_at(std::uint32_t cx, std::uint32_t cy, std::uint32_t side) {
  return {cx - side / 2, cy - side / 2, side, side};
}

// The grey copy of a picture, as detection makes it.
std::vector<std::uint8_t> detector_grey(const image::RgbaImage& img) {
  std::vector<std::uint8_t> grey(std::size_t{img.width} * img.height);
  for (std::uint32_t y = 0; y < img.height; ++y)
    for (std::uint32_t x = 0; x < img.width; ++x) {
      const std::uint8_t* p = img.at(x, y);
      grey[std::size_t{y} * img.width + x] =
          static_cast<std::uint8_t>((77u * p[0] + 150u * p[1] + 29u * p[2] + 128u) >> 8);
    }
  return grey;
}

TEST(FaceDetector, FindsThePortraitsFace) {
  auto found = face_swap::detect_faces(face_fixtures::one_person(kData));
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(found->width, 1920u);
  EXPECT_EQ(found->height, 1080u);
  ASSERT_EQ(found->faces.size(), 1u);
  const FaceRect& f = found->faces[0];
  // The face lies in the middle copy (x 600..1320, y 180..900), in its upper half.
  EXPECT_GT(f.x, 600u);
  EXPECT_LT(f.x + f.width, 1320u);
  EXPECT_GT(f.y, 180u);
  EXPECT_LT(f.y + f.height, 600u);
  EXPECT_GT(f.width, 100u);
  EXPECT_EQ(face_swap::count_faces(face_fixtures::one_person(kData)).value(), 1u);
}

TEST(FaceDetector, TwoPeopleTheGuideKeepsTheCentredOneAndTheCropCentresOnIt) {
  const auto photo = face_fixtures::two_people(kData);
  auto found = face_swap::detect_faces(photo);
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_EQ(found->faces.size(), 2u) << "both 720-px copies";
  FaceDetection kept = ai::faces_inside_face_guide(*found, 1.0f, 0.05f);
  ASSERT_EQ(kept.faces.size(), 1u);
  const FaceRect face = kept.faces[0];
  EXPECT_GT(face.x, 600u) << "the centred copy's face";

  auto window = face_swap::face_crop_window(kept, 1, 1920, 1080);
  ASSERT_TRUE(window) << window.error().message;
  const double face_cx = face.x + face.width / 2.0, face_cy = face.y + face.height / 2.0;
  EXPECT_NEAR(window->left + window->width / 2.0, face_cx, 1.0);
  EXPECT_NEAR(window->top + window->height / 2.0, face_cy, 1.0);
  EXPECT_NEAR(window->width, face.width * 2.4, 1.0);

  auto crop = face_swap::crop_face_for_swap(photo, kept, 1);
  ASSERT_TRUE(crop) << crop.error().message;
  auto info = image::probe(*crop);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->format, image::Format::Jpeg);
  EXPECT_EQ(info->width, window->width);
  // The crop holds the one face, found again by the detector.
  EXPECT_EQ(face_swap::count_faces(*crop).value(), 1u);
}

TEST(FaceDetector, TheAvx2BuildFindsWhatThePortableOneFinds) {
  if (!face_swap::processor_has_avx2()) GTEST_SKIP() << "this processor has no AVX2 and FMA";
  // Two portraits, one cut by the left edge, on a smaller canvas (the scan is the same at any size).
  const image::RgbaImage canvas =
      face_fixtures::canvas_with(face_fixtures::portrait(kData), 400, {0, 500}, 40, 960, 540);
  const std::vector<std::uint8_t> grey = detector_grey(canvas);
  const auto wide = face_swap::detect_faces_in_grey(grey.data(), canvas.width, canvas.height, canvas.width);
  const auto portable =
      face_swap::detect_faces_in_grey_portable(grey.data(), canvas.width, canvas.height, canvas.width);
  ASSERT_FALSE(portable.empty());
  ASSERT_EQ(wide.size(), portable.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    EXPECT_EQ(wide[i].x, portable[i].x);
    EXPECT_EQ(wide[i].y, portable[i].y);
    EXPECT_EQ(wide[i].width, portable[i].width);
    EXPECT_EQ(wide[i].height, portable[i].height);
  }
}

TEST(FaceDetector, TheScansPyramidIsDlibsToTheByte) {
  if (!face_swap::processor_has_avx2()) GTEST_SKIP() << "this processor has no AVX2 and FMA";
  // Sides where the last columns take the scalar path, where a block's sources reach the row's end,
  // tiny pictures, and noise (every rounding of the weights shows), a ramp and a photo.
  const std::vector<std::uint8_t> photo =
      detector_grey(face_fixtures::canvas_with(face_fixtures::portrait(kData), 400, {0, 500}, 40, 960, 540));
  struct Size {
    long width, height;
  };
  const Size sizes[] = {{960, 540}, {800, 450}, {641, 479}, {77, 64}, {76, 65},
                        {13, 9},    {7, 7},     {3, 3},     {2, 2},   {21, 300}};
  std::uint32_t noise = 12345;
  for (const Size& size : sizes)
    for (int kind = 0; kind < 3; ++kind) {
      const long w = size.width, h = size.height;
      const std::size_t stride = static_cast<std::size_t>(w) + 3;  // rows with bytes between them
      std::vector<std::uint8_t> grey(stride * static_cast<std::size_t>(h));
      for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
          noise = noise * 1664525u + 1013904223u;
          const std::uint8_t v =
              kind == 0   ? static_cast<std::uint8_t>(noise >> 24)
              : kind == 1 ? static_cast<std::uint8_t>(x * 7 + y * 3)
                          : photo[static_cast<std::size_t>(y % 540) * 960 + static_cast<std::size_t>(x % 960)];
          grey[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = v;
        }
      long ow = 0, oh = 0, dw = 0, dh = 0;
      const auto ours = face_swap::hog_avx2::pyramid_level_of(grey.data(), w, h, stride, false, ow, oh);
      const auto dlibs = face_swap::hog_avx2::pyramid_level_of(grey.data(), w, h, stride, true, dw, dh);
      SCOPED_TRACE(::testing::Message() << w << " x " << h << ", picture " << kind);
      EXPECT_EQ(ow, dw);
      EXPECT_EQ(oh, dh);
      EXPECT_TRUE(ours == dlibs);
    }
}

TEST(FaceDetector, TheScanFindsWhatDlibsDetectorFinds) {
  if (!face_swap::processor_has_avx2()) GTEST_SKIP() << "this processor has no AVX2 and FMA";
  // The scan's own pyramid and filter loop against dlib's object_detector call on the same grey
  // picture: the same boxes in the same order, on faces at several sizes, cut by edges, none.
  const image::RgbaImage face = face_fixtures::portrait(kData);
  const image::RgbaImage pictures[] = {
      face_fixtures::canvas_with(face, 720, {600}, 180),
      face_fixtures::canvas_with(face, 720, {0, 600}, 180),
      face_fixtures::canvas_with(face, 300, {0, 500, 1000, 1700}, 700),  // cut by the right and bottom edges
      face_fixtures::canvas_with(face, 180, {30, 400}, 20, 641, 363),
      face_fixtures::canvas_with(face, 100, {}, 0, 320, 240),
  };
  for (const image::RgbaImage& picture : pictures) {
    const std::vector<std::uint8_t> grey = detector_grey(picture);
    const auto model = face_swap::hog::detector_model();
    const auto ours = face_swap::hog_avx2::detect(model, grey.data(), picture.width, picture.height, picture.width);
    const auto dlibs =
        face_swap::hog_avx2::detect_reference(model, grey.data(), picture.width, picture.height, picture.width);
    SCOPED_TRACE(::testing::Message() << picture.width << " x " << picture.height);
    EXPECT_TRUE(ours == dlibs) << ours.size() << " boxes, dlib's " << dlibs.size();
  }
}

TEST(FaceDetector, TheCarriedModelIsDlibsDetector) {
  // Every detector is read from the model the program carries; a stale or damaged one would find
  // other faces, or none.
  const std::span<const unsigned char> carried = face_swap::hog::detector_model();
  const std::string builtin = face_swap::hog::builtin_detector_model();
  ASSERT_FALSE(builtin.empty());
  EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>(carried.data()), carried.size()) == builtin)
      << "carried " << carried.size() << " bytes, dlib's " << builtin.size();
}

TEST(FaceDetector, InputLimitsAndUndecodableImages) {
  const std::vector<std::uint8_t> empty, too_big(26'214'401, 0xFF), garbage(100, 7);
  EXPECT_EQ(face_swap::detect_faces(empty).error(), (FaceError{Category::Input, "Face image must be 1 byte to 25 MB"}));
  EXPECT_EQ(face_swap::detect_faces(too_big).error().message, "Face image must be 1 byte to 25 MB");
  EXPECT_EQ(face_swap::detect_faces(garbage).error().category, Category::Operation);
  // A picture declaring more pixels than a camera photo has is refused before it is decoded.
  image::RgbaImage small(8, 8, 0, 0, 0, 255);
  auto png = image::encode_png(small).value();
  png[16] = 0x00, png[17] = 0x00, png[18] = 0x27, png[19] = 0x10;  // width 10,000
  png[20] = 0x00, png[21] = 0x00, png[22] = 0x27, png[23] = 0x10;  // height 10,000
  EXPECT_EQ(face_swap::detect_faces(png).error().category, Category::Input);
  // No face: an empty list, with the picture's size.
  auto blank = face_swap::detect_faces(image::encode_jpeg(image::RgbaImage(300, 200, 90, 90, 90, 255)).value());
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->faces.empty());
  EXPECT_EQ(blank->width, 300u);
}

TEST(FaceDetector, BoxesAreClippedToThePicture) {
  struct Case {
    long l, t, r, b;
    FaceRect want;
  };
  const Case cases[] = {
      {10, 20, 109, 119, {10, 20, 100, 100}},
      {-15, -5, 84, 94, {0, 0, 85, 95}},         // over the left and top edges
      {150, 150, 249, 249, {150, 150, 50, 50}},  // over the right and bottom edges (200 × 200)
      {-50, 10, -1, 60, {0, 0, 0, 0}},           // wholly outside
  };
  for (const Case& c : cases)
    EXPECT_EQ(face_swap::clip_face_box(c.l, c.t, c.r, c.b, 200, 200), c.want) << c.l << "," << c.t;
}

TEST(FaceUpscale, FactorTable) {
  const std::tuple<std::uint32_t, std::uint32_t, float> cases[] = {
      {4000, 3000, 0.0f},    // 0.75: not enlarged
      {1600, 1200, 1.875f},  // to 3000 × 2250
      {2900, 2000, 0.0f},    // 1.034 is not above 1.05
      {1000, 800, 2.0f},    {0, 800, 0.0f},
  };
  for (const auto& [w, h, f] : cases) EXPECT_FLOAT_EQ(face_swap::upscale_factor(w, h), f) << w << "x" << h;
  EXPECT_EQ(std::lround(1600 * face_swap::upscale_factor(1600, 1200)), 3000);
  EXPECT_EQ(std::lround(1200 * face_swap::upscale_factor(1600, 1200)), 2250);
}

TEST(FaceUpscale, MergeKeepsFacesOnceAndMapsNewOnesBack) {
  const FaceDetection first{{{100, 100, 50, 50}}, 1000, 800};
  const FaceDetection second{{{202, 198, 100, 100},  // the same face in the enlarged copy
                              {600, 1000, 80, 80},   // only found there
                              {1990, 100, 40, 40},   // would end past the right edge
                              {700, 700, 0, 4}},     // no width
                             2000,
                             1600};
  FaceDetection merged = face_swap::merge_upscaled_faces(first, second, 2.0f);
  EXPECT_EQ(merged.faces, (std::vector<FaceRect>{{100, 100, 50, 50}, {300, 500, 40, 40}}));
  EXPECT_EQ(merged.width, 1000u);
  EXPECT_EQ(face_swap::merge_upscaled_faces(first, second, std::nanf("")), first);
  EXPECT_EQ(face_swap::merge_upscaled_faces(first, second, 0), first);
}

TEST(FaceUpscale, RetryFindsASmallFace) {
  // The portrait at 260 px in a 1000 × 700 photo: its face too small for the first pass, found at
  // twice the size.
  auto photo =
      face_fixtures::jpeg(face_fixtures::canvas_with(face_fixtures::portrait(kData), 260, {370}, 220, 1000, 700));
  auto first = face_swap::detect_faces(photo).value();
  EXPECT_TRUE(first.faces.empty());
  auto retried = face_swap::detect_faces_with_upscale(photo, 1);
  ASSERT_TRUE(retried);
  EXPECT_EQ(retried->width, 1000u);
  EXPECT_EQ(retried->faces.size(), 1u);
  // Enough faces already: the first detection as it is.
  EXPECT_EQ(face_swap::detect_faces_with_upscale(photo, 0).value(), first);
}

TEST(FaceCrop, ChoiceOfTheFaceTable) {
  // 1000 × 1000 detection: dx unit 300 px, dy unit 400 px from (500, 500).
  const FaceRect near = centred_at(500, 580, 40);  // distance 0.2
  const FaceRect at06 = centred_at(500, 740, 40);  // 0.6
  const FaceRect at05 = centred_at(500, 700, 40);  // 0.5
  const FaceRect far = centred_at(980, 980, 40);   // far in a corner
  const FaceRect at16 = centred_at(980, 600, 40);  // 1.6
  struct Case {
    std::vector<FaceRect> faces;
    std::size_t wanted;
    std::string error;  // empty: the crop is made
  };
  const std::string ambiguous = "Captured face is ambiguous; retake with one person near the center";
  const Case cases[] = {
      {{far}, 1, ""},  // a single candidate is taken wherever it lies
      {{near, at06}, 1, ""},
      {{at06, near}, 1, ""},
      {{near, at05}, 1, ambiguous},
      {{at16}, 1, ""},
      {{at16, far}, 1, ambiguous},  // best distance above 1.5
      {{}, 1, "Not enough visible faces for Face Swap"},
      {{near}, 2, "Not enough visible faces for Face Swap"},
      {{{990, 10, 20, 20}}, 1, "Not enough visible faces for Face Swap"},  // reaches outside
      {{{10, 10, 0, 20}}, 1, "Not enough visible faces for Face Swap"},
  };
  for (const Case& c : cases) {
    auto w = face_swap::face_crop_window({c.faces, 1000, 1000}, c.wanted, 1000, 1000);
    EXPECT_EQ(w ? std::string() : w.error().message, c.error) << c.faces.size() << " faces";
    if (!w) {
      EXPECT_EQ(w.error().category, Category::Retake);
    }
  }
  EXPECT_NEAR(face_swap::face_centre_distance(near, 1000, 1000), 0.2f, 1e-5f);
  EXPECT_NEAR(face_swap::face_centre_distance(at06, 1000, 1000), 0.6f, 1e-5f);
  EXPECT_EQ(face_swap::face_crop_window({{near}, 1000, 1000}, 3, 1000, 1000).error(),
            (FaceError{Category::Input, "Invalid Face Swap crop input"}));
  EXPECT_EQ(face_swap::face_crop_window({{near}, 0, 1000}, 1, 1000, 1000).error().category, Category::Input);
}

TEST(FaceCrop, WindowTable) {
  using face_swap::CropWindow;
  struct Case {
    FaceDetection d;
    std::size_t wanted;
    std::uint32_t wd, hd;
    CropWindow want;
  };
  const Case cases[] = {
      // A 100-px face in a 3000 × 2000 photo: a 240 × 240 crop centred on it.
      {{{{1450, 950, 100, 100}}, 3000, 2000}, 1, 3000, 2000, {1380, 880, 240, 240}},
      // Near the left edge: the crop starts at 0 and keeps its width.
      {{{{20, 950, 100, 100}}, 3000, 2000}, 1, 3000, 2000, {0, 880, 240, 240}},
      // The detection at half the decoded size: boxes scale by 2.
      {{{{725, 475, 50, 50}}, 1500, 1000}, 1, 3000, 2000, {1380, 880, 240, 240}},
      // Larger than the picture's height: as high as the picture, still square across.
      {{{{400, 100, 300, 300}}, 1000, 500}, 1, 1000, 500, {190, 0, 720, 500}},
      // A couple style with three faces: the two largest, side 1.5 × the union box.
      {{{{100, 100, 50, 50}, {400, 400, 100, 100}, {600, 400, 120, 120}}, 2000, 2000},
       2,
       2000,
       2000,
       {320, 220, 480, 480}},
  };
  for (const Case& c : cases) {
    auto w = face_swap::face_crop_window(c.d, c.wanted, c.wd, c.hd);
    ASSERT_TRUE(w) << w.error().message;
    EXPECT_EQ(*w, c.want) << c.d.faces[0].x;
  }
}

TEST(FaceCrop, AnotherFaceInsideTheCrop) {
  // The chosen face's crop is 240 × 240 at (1380, 880)..(1620, 1120) of a 3000 × 2000 photo.
  const FaceRect chosen{1450, 950, 100, 100};
  // A second person below, far enough from the centre not to be ambiguous.
  const FaceRect touching{1300, 1120, 400, 400};  // its top edge on the crop's bottom edge
  const FaceRect inside{1300, 1119, 400, 400};    // one pixel inside
  EXPECT_TRUE(face_swap::face_crop_window({{chosen, touching}, 3000, 2000}, 1, 3000, 2000));
  EXPECT_EQ(face_swap::face_crop_window({{chosen, inside}, 3000, 2000}, 1, 3000, 2000).error().message,
            "Another face overlaps the selected crop; retake the photo");
  // Two faces wanted: no such test.
  EXPECT_TRUE(face_swap::face_crop_window({{chosen, inside}, 3000, 2000}, 2, 3000, 2000));
}

TEST(FaceCrop, OutputWidthAndFormat) {
  struct Case {
    std::uint32_t face, photo;
    std::uint32_t width, height;
  };
  // A 250-px face makes a 600-px crop that stays 600 px; a 900-px face a 2160-px crop made 1200 px.
  const Case cases[] = {{250, 1000, 600, 600}, {900, 2400, 1200, 1200}};
  for (const Case& c : cases) {
    auto photo = image::encode_jpeg(image::RgbaImage(c.photo, c.photo, 200, 150, 100, 255)).value();
    const std::uint32_t at = c.photo / 2 - c.face / 2;
    auto crop = face_swap::crop_face_for_swap(photo, {{{at, at, c.face, c.face}}, c.photo, c.photo}, 1);
    ASSERT_TRUE(crop) << crop.error().message;
    auto info = image::probe(*crop).value();
    EXPECT_EQ(info.format, image::Format::Jpeg);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
  }
  const std::vector<std::uint8_t> empty;
  EXPECT_EQ(face_swap::crop_face_for_swap(empty, {{{0, 0, 1, 1}}, 10, 10}, 1).error().message,
            "Invalid Face Swap crop input");
}

}  // namespace

namespace {

TEST(FaceDetector, SyntheticCameraPictureCarriesTheFace) {
  auto config = platform::parse_synthetic_config("sizes=1280x720;format=rgba;picture=" +
                                                 (kData / "faces" / "astronaut.png").string());
  ASSERT_TRUE(config) << config.error().text;
  auto cam = platform::make_synthetic_camera(*config);
  ASSERT_TRUE(cam->start(std::nullopt));
  auto frame = cam->newest_frame(std::chrono::milliseconds(500)).value();
  ASSERT_TRUE(frame);
  // The counter stays readable over the still.
  EXPECT_TRUE(platform::synthetic_frame_counter(frame->data, frame->width, frame->height));
  image::RgbaImage img;
  img.width = frame->width;
  img.height = frame->height;
  img.pixels = frame->data;
  EXPECT_EQ(face_swap::count_faces(image::encode_jpeg(img, 90).value()).value(), 1u);
  // The same still in the webcam's YUYV frames, and a picture that does not load fails the start.
  const image::RgbaImage still = platform::synthetic_still(kData / "faces" / "astronaut.png", {1280, 720}).value();
  auto yuyv = platform::synthetic_frame({1280, 720}, platform::PixelFormat::Yuyv, 3, &still);
  EXPECT_EQ(yuyv.data.size(), 1280u * 720 * 2);
  auto missing = platform::parse_synthetic_config("picture=/nonexistent/face.png").value();
  auto broken = platform::make_synthetic_camera(missing);
  auto started = broken->start(std::nullopt);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().text.rfind("Synthetic camera picture: ", 0), 0u);
  EXPECT_FALSE(platform::parse_synthetic_config("picture="));
}

}  // namespace
