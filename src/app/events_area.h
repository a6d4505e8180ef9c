#pragma once
// The Events area of App: the Events page's editing state (working copies of an Event's name and booth
// settings, the removal confirmation, the template picker), the share state of the selected Event
// (public gallery link, local Wi-Fi share), the billing records of the Packages and Bill pages, the
// History page's own fields, and the job slots of the Events job, the billing requests and the public
// gallery link.
//
// The Event list itself, the selected and active Event ids and the active Event's name live in the
// account area (`app.account.events`, `selected_event_id`, `active_event_id`, `active_event_name`).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/channels.h"
#include "app/queue_look.h"
#include "app/shell_area.h"
#include "base/json_box.h"
#include "cloud/api.h"
#include "cloud/billing.h"
#include "cloud/event_settings.h"
#include "image/image.h"
#include "platform/window.h"
#include "results/results.h"
#include "uploads/event_cleanup.h"
#include "views/cloud_history.h"
#include "views/events_page.h"

namespace app {

// ---- the Events job ----
struct EventsRequest {
  struct Create {
    std::string name;
  };
  struct Rename {
    std::string event_id;
    std::string name;
  };
  struct Refresh {};
  struct SaveSettings {  // the Event as listed, and its new booth settings
    json_box::JsonBox event;
    event_settings::EventSettings settings;
  };
  struct RenameAndSaveSettings {  // the settings carry the Event id
    std::string name;
    json_box::JsonBox event;
    event_settings::EventSettings settings;
  };
  // A mode's own settings of the Event (the Event as listed), sent by the mode's call on the worker.
  struct SaveModeSettings {
    json_box::JsonBox event;
    std::function<api::Status(api::ApiClient& client, const std::string& account_id, const nlohmann::json& event)> save;
  };
  struct RemoveFromDesktop {
    std::string event_id;
  };
  std::variant<Create, Rename, Refresh, SaveSettings, RenameAndSaveSettings, SaveModeSettings, RemoveFromDesktop> kind;
  // True for the requests that change an Event (everything but the refresh).
  bool saves() const { return !std::holds_alternative<Refresh>(kind); }
};

struct EventsOutcome {
  std::vector<nlohmann::json> events;  // removed Events filtered out
  bool sync_pending = false;           // the list came from the cache: the back end was not reached
  std::optional<event_cleanup::EventCleanupReport> cleanup;
  bool saved = false;  // the request changed an Event
};

struct EventsMessage {
  std::uint64_t epoch = 0;
  std::string account_id;
  api::ApiClient client;  // handed back
  api::Result<EventsOutcome> outcome;
};

// ---- billing ----
struct BillingRequest {
  struct Packages {};
  struct BillingHistory {
    std::uint32_t page = 1;
  };
  struct Checkout {
    std::string package_id;
  };
  std::variant<Packages, BillingHistory, Checkout> kind;
};

struct CheckoutLink {
  std::string url;
};
using BillingReply = std::variant<billing::PackageCatalog, billing::BillingPage, CheckoutLink>;

struct BillingMessage {
  std::uint64_t epoch = 0;
  std::string account_id;
  WorkerResult<BillingReply> reply;
};

// ---- public gallery ----
struct PublicGalleryMessage {
  std::string event_id;
  bool show_qr = false;
  WorkerResult<std::string> link;
  std::optional<image::RgbaImage> qr;  // the link's QR code when it is to be shown, rendered by the worker
};

struct PublicGalleryQr {
  std::string event_id;
  std::string link;
  platform::Texture texture;  // "public-gallery-qr"
};

// ---- the Events page ----
using EventEdit = views::events::EventEdit;
using TemplatePicker = views::events::TemplatePicker;

// The Cloud History tab's state: the awaited request, the key and the last page received for it,
// the last failure and the "All Events" box. Kept for the application's life, never saved.
struct CloudHistoryState {
  Slot<WorkerResult<views::history::Page>> pending;
  std::optional<views::history::CloudHistoryKey> key;
  std::optional<views::history::Page> page;
  std::optional<std::string> error;
  bool allEvents = false;
};

// The Screen page's own state, kept for the program's life and never saved: its two status
// lines (its Save, background import and Screen Saver preview; the Live View Save) and the working
// copy of the active Event's booth settings (it carries the Event's id).
struct ScreenPageState {
  std::string screen_status;
  std::string live_view_status;
  std::optional<event_settings::EventSettings> event;
};

struct EventsArea {
  // Out of line (app/app.cpp), where the JSON of the page's Templates is a complete type.
  EventsArea();
  EventsArea(EventsArea&&) noexcept;
  EventsArea& operator=(EventsArea&&) noexcept;
  ~EventsArea();

  std::string edited_event_name;
  std::string previous_edited_name;  // the name field as it was before this frame's page
  std::optional<event_settings::EventSettings> edited_event_settings;
  ScreenPageState screen_page;  // the Screen page's status lines and working Event settings
  std::map<std::string, EventEdit> unsaved_event_edits;
  std::string remove_confirm_event_id;
  std::optional<TemplatePicker> template_picker;
  // The Templates the page offers this frame: the Cloud Templates with the local ones merged in.
  std::vector<nlohmann::json> page_templates;

  // The public gallery link of an Event, and the QR texture of the running local Wi-Fi share (the
  // share itself and the share status text live in the uploads area).
  std::optional<PublicGalleryQr> public_gallery_qr;
  std::optional<platform::Texture> local_share_qr;  // "events-share-qr"

  // Billing records of the Packages and Bill pages.
  std::optional<billing::PackageCatalog> packages;
  std::optional<billing::BillingPage> billing_page;
  std::string billing_status;
  std::optional<Instant> packages_requested_at, billing_requested_at;
  bool focus_refresh_due = false;  // a checkout page was opened: refresh when the window gets focus back

  // History page.
  bool history_cloud_tab = false;
  std::string history_status;
  std::uint32_t history_position = 0;
  std::uint64_t history_generation = 0;                 // bumped when the active Event changes: the lists reload
  std::vector<results::ResultSummary> history_results;  // the Local tab's page of saved Results
  std::size_t history_total = 0;
  // The generation the Local tab's list was read for: an empty listing is read once per request.
  std::optional<std::uint64_t> history_loaded_generation;
  std::optional<platform::Texture> history_preview;        // the selected local Result's preview
  std::uint64_t history_page = 1, history_page_count = 1;  // the Local tab's shown page
  std::string history_selected_id;                         // the selected local Result, empty for none
  QueueLook<UploadJobLook> history_upload_look;            // the selected Result's upload job, looked up on a worker
  // The Local tab's page being read on a worker (a long Event's listing reads every Result), and the
  // generation it is read for: a page of an Event no longer active is dropped.
  Slot<results::Result<results::ResultPage>> history_load_rx;
  std::uint64_t history_load_generation = 0;
  CloudHistoryState cloud_history;

  Slot<EventsMessage> events_rx;
  Slot<BillingMessage> billing_rx;
  Slot<PublicGalleryMessage> public_gallery_rx;
};

}  // namespace app
