#pragma once
// Shared by the AI job tests: a temporary data folder with its processing root, valid jobs built
// in memory, and small JPEG / PNG captures.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/processing_create.h"
#include "ai/processing_job.h"
#include "image/codec.h"
#include "test_support.h"

namespace ai_job_fixture {

inline std::vector<std::uint8_t> jpeg(std::uint8_t shade = 120) {
  return image::encode_jpeg(image::RgbaImage(32, 24, shade, 90, 60, 255)).value();
}
inline std::vector<std::uint8_t> png(std::uint8_t shade = 120) {
  return image::encode_png(image::RgbaImage(16, 16, shade, 40, 200, 255)).value();
}

// A valid job of `shots` Actions, not stored.
inline ai_processing::ProcessingJob valid_job(std::uint64_t shots = 2, std::string account = "acct") {
  ai_processing::ProcessingJob j;
  j.id = "0b6f5a3e-2c1d-4e8f-9a7b-1c2d3e4f5a6b";
  j.account_id = std::move(account);
  j.event_id = "event-1";
  j.template_id = "tpl-aaaa-0001";
  j.style_id = "pixar";
  j.print_id = "img_1700000000000_00001";
  j.share_code = "ABCDEFGHIJKLMNOPQRSTU";
  j.shot_count = shots;
  j.created_at = "2026-01-01T10:00:00+00:00";
  for (std::uint64_t i = 0; i < shots; ++i)
    j.idempotency_keys.push_back("scope:img_1:photo-ai:" + std::to_string(i) + ":v1");
  j.remote_job_ids.resize(shots);
  return j;
}

struct JobStore {
  test_support::TempDataDir data;
  std::filesystem::path root = ai_processing::processing_root_folder().value();

  std::filesystem::path folder(const ai_processing::ProcessingJob& j) const {
    return ai_processing::processing_job_folder(root, j.account_id, j.id).value();
  }
  // Makes the job folder and saves the job in it.
  void put(const ai_processing::ProcessingJob& j) const {
    std::filesystem::create_directories(folder(j));
    auto ok = ai_processing::save_processing_job(j, root);
    if (!ok) throw std::runtime_error(ok.error().text);
  }
};

}  // namespace ai_job_fixture
