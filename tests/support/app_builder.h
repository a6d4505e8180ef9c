#pragma once
// The App a test starts from, set up in one place: the account and its Events, the page on screen,
// preview mode, the back end's reach and the status line. Tests then drive the program's own
// functions and read App's fields to check what those did; where these states live in App is this
// file's concern, not each test's.
//
//   app_builder::given(app).signed_in("acc-1").events({event}).active_event("ev-1").on_page("booth");
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"

namespace app_builder {

class Given {
 public:
  explicit Given(app::App& app) : app_(app) {}

  // Signed in: the account's id and name, as the sign-in leaves them (`app::signed_in` holds).
  Given& signed_in(std::string account_id, std::string name = "Booth Co") {
    app_.account.account_id = std::move(account_id);
    app_.account.account_name = std::move(name);
    return *this;
  }
  // Only the account id, before the sign-in named the account (`app::signed_in` does not hold).
  Given& account_id(std::string account_id) {
    app_.account.account_id = std::move(account_id);
    return *this;
  }
  // The account's back-end client (for a test back end, e.g. upload_test::signed_in_client).
  Given& client(std::optional<api::ApiClient> client) {
    app_.account.client = std::move(client);
    return *this;
  }
  // The back end answered (true) or could not be reached (false).
  Given& online(bool reached = true) {
    app_.account.backend_online = reached;
    return *this;
  }
  // The account's Event list as the last Events reply cached it.
  Given& events(std::vector<nlohmann::json> events) {
    app_.account.events = std::move(events);
    return *this;
  }
  Given& active_event(std::string event_id) {
    app_.account.active_event_id = std::move(event_id);
    return *this;
  }
  // The page the workspace shows ("booth", "history", …).
  Given& on_page(std::string page_id) {
    app_.shell.page_id = std::move(page_id);
    return *this;
  }
  Given& preview(bool on = true) {
    app_.shell.preview_mode = on;
    return *this;
  }
  // The main status line, as an earlier step left it.
  Given& status(std::string text) {
    app_.shell.status = std::move(text);
    return *this;
  }
  // This machine's countdown voice on or off.
  Given& countdown_voice(bool enabled) {
    app_.settings.sound.enabled = enabled;
    return *this;
  }

 private:
  app::App& app_;
};

inline Given given(app::App& app) { return Given(app); }

}  // namespace app_builder
