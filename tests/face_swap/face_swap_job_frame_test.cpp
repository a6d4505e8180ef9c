// The Face Swap Result in a frame Template: the stored choice and its removal, and the refusals the
// result screen meets (an uploaded Result, a stale copy, an upload holding the job).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include "face_swap/face_swap_job.h"
#include "face_swap/face_swap_job_frame.h"
#include "face_swap/face_swap_job_run.h"
#include "image/codec.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using face_swap_job::FaceSwapJob;

// A 20 × 10 frame with one 10 × 10 photo slot in the middle.
templates::TemplatePackage job_frame_package() {
  templates::TemplatePackage p;
  p.document = nlohmann::json{{"width", 20},
                              {"height", 10},
                              {"imageUrl", "assets/frame.png"},
                              {"slots", {{{"x", 5}, {"y", 0}, {"width", 10}, {"height", 10}}}}};
  auto art = image::encode_png(image::RgbaImage(20, 10, 0, 0, 0, 0)).value();
  p.assets["assets/frame.png"] = art;
  return p;
}

struct FrameFixture {
  test_support::TempDataDir data;
  fs::path root = face_swap_job::face_swap_processing_folder().value();
  FaceSwapJob job;
  fs::path folder;

  FrameFixture() {
    face_swap::FaceSwapStyle style{"style-2", "acct", "Solo", "female", "", ""};
    auto capture = image::encode_jpeg(image::RgbaImage(40, 30, 200, 10, 10, 255)).value();
    job = face_swap_job::create_face_swap_job(root, "acct", "event-1", style, capture, "inst").value();
    folder = face_swap_job::face_swap_job_folder(root, job.account_id, job.id).value();
    auto result = image::encode_jpeg(image::RgbaImage(30, 30, 200, 10, 10, 255)).value();
    std::ofstream(folder / "result.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(result.data()), static_cast<std::streamsize>(result.size()));
    job.status = "result-ready";
    job.remote_job_id = "fsjob-1";
    job.processing_receipt = "receipt";
    EXPECT_TRUE(face_swap_job::save_face_swap_job(job, root));
  }
  FaceSwapJob stored() const { return face_swap_job::load_face_swap_job(root, job.account_id, job.id).value().value(); }
};

TEST(FaceSwapFrame, SetThenClear) {
  FrameFixture f;
  auto png = face_swap_job::set_face_swap_frame(f.job, f.root, "tpl-1", job_frame_package(), {30.0F, 70.0F});
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(image::decode(*png).value().width, 20u);
  EXPECT_EQ(f.stored().frame_template_id, "tpl-1");
  EXPECT_EQ(f.stored().frame_position, (std::array<float, 2>{30.0F, 70.0F}));
  EXPECT_EQ(face_swap_job::face_swap_result_path(f.stored(), f.root).value(), f.folder / "result-framed.png");

  EXPECT_EQ(face_swap_job::clear_face_swap_frame(f.job, f.root).value(), f.folder / "result.jpg");
  EXPECT_FALSE(fs::exists(f.folder / "result-framed.png"));
  EXPECT_FALSE(f.stored().frame_template_id);
  EXPECT_EQ(f.stored().frame_position, (std::array<float, 2>{50.0F, 50.0F}));
}

TEST(FaceSwapFrame, Refusals) {
  FrameFixture f;
  EXPECT_EQ(face_swap_job::set_face_swap_frame(f.job, f.root, "tpl/1", job_frame_package(), {50, 50}).error(),
            "Face Swap Result can no longer be framed");
  EXPECT_EQ(face_swap_job::set_face_swap_frame(f.job, f.root, "tpl-1", job_frame_package(), {120, 50}).error(),
            "Invalid Frame position");

  // An upload holds the job: the screen's change is refused at once and changes nothing.
  {
    auto held = face_swap_job::lock_face_swap_job(f.job.account_id, f.job.id);
    std::optional<std::string> refused;
    std::thread([&] {
      refused = face_swap_job::set_face_swap_frame(f.job, f.root, "tpl-1", job_frame_package(), {50, 50}).error();
    }).join();
    EXPECT_EQ(refused, "Face Swap Result can no longer be framed");
  }
  EXPECT_FALSE(f.stored().frame_template_id);

  // The upload finished after the screen read its copy: the stored record decides.
  FaceSwapJob uploaded = f.stored();
  uploaded.status = "uploaded";
  uploaded.remote_result_id = "res_1";
  ASSERT_TRUE(face_swap_job::save_face_swap_job(uploaded, f.root));
  FaceSwapJob stale = f.job;
  EXPECT_EQ(face_swap_job::set_face_swap_frame(stale, f.root, "tpl-1", job_frame_package(), {50, 50}).error(),
            "Face Swap Result can no longer be framed");
  EXPECT_EQ(face_swap_job::clear_face_swap_frame(stale, f.root).error(), "Face Swap Frame can no longer be changed");
  EXPECT_EQ(face_swap_job::render_face_swap_frame(uploaded, f.root, job_frame_package(), {50, 50}).error(),
            "Face Swap Frame preview is unavailable");
  EXPECT_EQ(f.stored(), uploaded);
}

}  // namespace
