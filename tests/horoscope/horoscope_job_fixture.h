#pragma once
// Shared by the Horoscope job tests: a temporary data folder with the job root, complete card
// rounds, and the fake back end with the Horoscope, AI processing and upload routes and a client
// signed in as "acct".
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_ai.h"
#include "fakes/fake_horoscope.h"
#include "fakes/fake_uploads.h"
#include "horoscope/horoscope_job.h"
#include "results/result_identity.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace horoscope_job_fixture {

// A complete round of account "acct" and Event "ev1" with the card chosen.
inline horoscope_session::HoroscopeRound round_of(const std::string& deck = "tarot-major",
                                                  const std::string& card = "star", const std::string& birth = "",
                                                  const std::string& language = "th") {
  horoscope_session::HoroscopeRound r;
  r.id = result_identity::Uuid::new_v4().hyphenated();
  r.accountId = "acct";
  r.eventId = "ev1";
  r.configuredDeckId = deck;
  r.readingLanguage = language;
  r.birthDateEnabled = !birth.empty();
  r.birthDate = birth;
  r.cards = {{deck, card, "ดวงดาว"}};
  r.selectedCard = r.cards[0];
  return r;
}

inline const std::vector<std::uint8_t> kTinyJpeg = {0xFF, 0xD8, 0xFF, 0xE0};

struct Store {
  test_support::TempDataDir data;
  std::filesystem::path root = horoscope_job::processing_root().value();

  horoscope_job::HoroscopeJob stored(const horoscope_job::HoroscopeJob& j) const {
    return horoscope_job::load_job(root, j.accountId, j.id).value().value();
  }
};

struct Backend : Store {
  fakes::FakeBackend backend;
  fakes::FakeHoroscope horoscope{backend};
  fakes::FakeAiProcessing ai{backend};
  fakes::FakeUploads uploads{backend};
  api::ApiClient client = upload_test::signed_in_client(backend, "acct");
};

}  // namespace horoscope_job_fixture
