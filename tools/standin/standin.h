#pragma once
// The stand-in back end: the test back end of tests/fakes/ run as a program a person can use to try
// the whole booth on one machine. It listens on 127.0.0.1 only and keeps its state in one folder:
//
//   account.json            the one account: {"id", "email", "password", "name"}
//   events.json             the account's Events, as the booth lists them
//   templates/index.json    the Template records of the cloud list
//   templates/<id>.divuvaruve-template   their packages
//   results/<share code>/   uploaded Results: result.json and the image, shown by the gallery page
//   processing/             the remote jobs of every mode (jobs.json) and the staged photos and
//                           videos they were made from (captures/, video-captures/)
//
// A missing file is seeded with the defaults below on the first start; a file that is there is
// used as it is, so a person may edit the folder between runs. Cookies and device tokens live in
// memory only: every start of the stand-in wants a fresh sign-in.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace standin {

using Json = nlohmann::json;

struct Account {
  std::string id;
  std::string email;
  std::string password;
  std::string name;
};

// The seed: one account, one Event with the photo, animated and Video AI modes whose photo Templates
// are the two seeded ones, and its result screen offering QR, PRINT, DOWNLOAD and NEW SESSION. The
// Video AI routes (captures, jobs, output video, the gallery's animated-video upload) are the test
// back end's; the Event's source video is imported on the booth's Video AI page.
Account default_account();
Json default_event();
inline constexpr const char* kEventId = "standin-event";
inline constexpr const char* kStripTemplateId = "standin-strip-0001";
inline constexpr const char* kDuoTemplateId = "standin-duo-0002";
inline constexpr const char* kFrameTemplateId = "standin-frame-0003";  // one photo: a Face Swap frame

// The two seeded photo Templates: their cloud records and their packages, with base pictures drawn
// here (a coloured card with the Template's title under the photo slots).
struct SeedTemplate {
  Json record;
  std::vector<std::uint8_t> package;
};
core::Result<std::vector<SeedTemplate>> default_templates();

class Standin {
 public:
  // Seeds what is missing in `state_dir`, loads it and starts listening.
  static core::Result<std::unique_ptr<Standin>> open(const std::filesystem::path& state_dir);
  ~Standin();
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  // "http://127.0.0.1:<port>/"
  std::string origin() const;
  const Account& account() const;
  // Writes the Events and the Results uploaded since the start back into the state folder.
  core::Status save() const;

 private:
  Standin();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standin
