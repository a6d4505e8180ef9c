#pragma once
// Shared by the AI job tests: a temporary data folder with its processing root, valid jobs built
// in memory, and small JPEG / PNG captures.
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/ai_settings.h"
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

// A PNG that declares a picture of width × height and holds no pixels: its header chunk, an empty
// data chunk and the end chunk, each with a valid checksum.
inline std::string png_declaring(std::uint32_t width, std::uint32_t height) {
  const auto chunk = [](const std::string& type, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 0xFF);
    const std::string body = type + data;
    out += body;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xFF);
    return out;
  };
  std::string ihdr;
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>((v >> shift) & 0xFF);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) + chunk("IDAT", "") + chunk("IEND", "");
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

// Reference Photos in the first `count` slots of the account's AI settings (People count i + 1),
// their files beside them.
inline void store_references(const std::string& account, std::size_t count) {
  auto folder = ai::account_ai_folder(account).value();
  auto settings = ai_settings::default_ai_settings();
  std::filesystem::create_directories(folder / "references");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string asset = "asset-" + std::to_string(i);
    auto bytes = jpeg(static_cast<std::uint8_t>(40 * i));
    std::ofstream(folder / "references" / (asset + ".jpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    settings.references[i] = ai_settings::ReferencePhoto{asset, static_cast<std::uint8_t>(i + 1)};
  }
  if (!ai_settings::save_ai_settings(settings, folder)) throw std::runtime_error("AI settings not saved");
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
