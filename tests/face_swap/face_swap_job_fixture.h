#pragma once
// Shared by the Face Swap job tests: a temporary data folder with the job root, the fake back end
// with its AI routes and a signed-in client, and jobs made from a guest photo.
#include <filesystem>
#include <string>
#include <vector>

#include "face_swap/face_swap_job.h"
#include "fakes/fake_ai.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace face_swap_job_fixture {

inline face_swap::FaceSwapStyle style_of(const std::string& type) {
  return {type == "couple" ? "style-1" : "style-2", "acct", type == "couple" ? "Duo" : "Solo", type, "", ""};
}

struct Backend {
  test_support::TempDataDir data;
  std::filesystem::path root = face_swap_job::face_swap_processing_folder().value();
  fakes::FakeBackend backend;
  fakes::FakeAiProcessing fake{backend};
  api::ApiClient client = upload_test::signed_in_client(backend, "acct");

  // A new job ("captured") of account "acct" for the photo.
  face_swap_job::FaceSwapJob job(const std::vector<std::uint8_t>& photo, const std::string& type = "female") const {
    return face_swap_job::create_face_swap_job(root, "acct", "event-1", style_of(type), photo, "inst").value();
  }
  face_swap_job::FaceSwapJob stored(const face_swap_job::FaceSwapJob& j) const {
    return face_swap_job::load_face_swap_job(root, j.account_id, j.id).value().value();
  }
};

}  // namespace face_swap_job_fixture
