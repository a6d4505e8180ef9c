/*
 * Runs the Horoscope page, its card layout editor and the guest booth's card round, with the
 * network work pushed to worker jobs. A starter copies the session and its arguments into a lambda
 * and passes it to start_job with a slot in HoroscopeArea; a filled slot blocks a second start of
 * the same kind. The matching apply function later moves the finished message into that area, and
 * the page draws from there. ensure_horoscope_round has to have put a round in place before a
 * birthday or card request can change it. Round changes are made in memory first and then saved,
 * so a failed save shows up only in the status text.
 */
#include "app/modes/horoscope/jobs_horoscope.h"

#include <imgui.h>

#include <utility>

#include "app/modes/horoscope/horoscope_choice.h"
#include "cloud/session.h"
#include "core/core.h"
#include "core/worker.h"
#include "horoscope/card_render.h"
#include "horoscope/horoscope_job.h"
#include "horoscope/reading_fit.h"
#include "image/codec.h"
#include "image/resample.h"
#include "platform/window.h"
#include "ui/cards.h"
#include "ui/textures.h"
#include "ui/widgets.h"
#include "views/bill_page.h"
#include "views/modes/horoscope/horoscope_editor.h"
#include "views/modes/horoscope/horoscope_page.h"

namespace app {

namespace {

namespace he = views::horoscope_editor;

// T has to be named at the call, because the text alone gives the compiler nothing to deduce it
// from.
template <class T>
WorkerResult<T> fail(std::string text) {
  return std::unexpected(std::move(text));
}

// Runs on the worker with copies only. The shared-cards switch is written before the refresh so
// that the catalog read afterwards already reflects it; nullopt leaves the switch alone. The first
// failing step ends the job with its text, so the message holds both catalog and backs or nothing,
// although the switch may have been changed by then.
WorkerResult<HoroscopeCatalogMessage> catalog_worker(const session::AccountSession& s, const std::string& account,
                                                     std::optional<bool> shared) {
  auto client = api::client_from_session(s);
  if (!client) return fail<HoroscopeCatalogMessage>(api::api_error_display(client.error()));
  if (shared)
    if (auto done = horoscope::set_catalog_enabled(*client, account, *shared); !done)
      return fail<HoroscopeCatalogMessage>(done.error());
  auto catalog = horoscope::refresh_catalog(*client, account);
  if (!catalog) return fail<HoroscopeCatalogMessage>(catalog.error());
  auto backs = horoscope::refresh_card_backs(*client, account);
  if (!backs) return fail<HoroscopeCatalogMessage>(backs.error());
  // One cached half is enough to mark the whole message as cached: a fresh catalog with cached
  // backs still gives true.
  return HoroscopeCatalogMessage{std::move(catalog->value), std::move(backs->value.backs),
                                 std::move(backs->value.selectedId), catalog->fromCache || backs->fromCache};
}

// The layout and the image bytes are both required, so a failure of either fails the load. The
// decoded picture is optional: when decoding fails, it stays empty and the editor opens without a
// texture.
WorkerResult<CardLayoutLoaded> layout_load_worker(const session::AccountSession& s, const std::string& account,
                                                  const std::string& deck, const std::string& card) {
  auto client = api::client_from_session(s);
  if (!client) return fail<CardLayoutLoaded>(api::api_error_display(client.error()));
  auto layout = horoscope_card::load_layout_editor(*client, account, deck, card);
  if (!layout) return fail<CardLayoutLoaded>(layout.error());
  auto image = api::download_horoscope_card_image(*client, account, deck, card);
  if (!image) return fail<CardLayoutLoaded>(api::api_error_display(image.error()));
  CardLayoutLoaded out{std::move(*layout), std::move(*image), {}};
  // The editor's texture, prepared here: the picture fitted within 800 × 800.
  image::DecodeOptions bounded;
  bounded.max_bytes = horoscope_card::kMaxCardImageDecodeBytes;
  if (auto decoded = image::decode({reinterpret_cast<const uint8_t*>(out.image.data()), out.image.size()}, bounded)) {
    // The smaller ratio keeps both sides within the limit. A 1600 × 2400 picture gets min(0.5,
    // 0.333) and becomes 533 × 800. The scale is not capped at 1, so a 400 × 600 picture is
    // enlarged to the same 533 × 800.
    const float scale =
        std::min(float(kPreviewSide) / float(decoded->width), float(kPreviewSide) / float(decoded->height));
    // A very thin picture could round to a side of zero: 4000 × 1 has scale 0.2, and its height of
    // 0.2 rounds to 0 and is raised to 1.
    const auto w = std::max<uint32_t>(1, uint32_t(std::lround(float(decoded->width) * scale)));
    const auto h = std::max<uint32_t>(1, uint32_t(std::lround(float(decoded->height) * scale)));
    out.picture = image::resize_lanczos3(*decoded, w, h);
  }
  return out;
}

// The round's settings: the kept ones, or with the first enabled deck when the catalog refuses them.
horoscope::HoroscopeSettings round_settings(const HoroscopeArea& h) {
  // Works on a copy, so the kept settings stay as they are. The catalog must be set, as it is
  // dereferenced unchecked. With no enabled deck the refused settings are returned unchanged, and
  // new_round decides what to do with them.
  horoscope::HoroscopeSettings s = h.horoscope_settings;
  if (!horoscope::validate_settings(s, *h.horoscope_catalog))
    for (const auto& d : h.horoscope_catalog->decks)
      if (d.enabled) {
        // Only the deck is replaced, by the first enabled one in catalog order; the other settings
        // are carried over.
        s.deckId = d.id;
        break;
      }
  return s;
}

constexpr char kCouldNotSaveRound[] = "Could not save card round: ";

// Saves a round under the rounds root; a failed save leaves the round as it is in memory.
core::Status save_round(const horoscope_session::HoroscopeRound& round) {
  auto root = horoscope_session::rounds_root();
  if (!root) return core::fail(root.error());
  return horoscope_session::save_round(round, *root);
}

// True when a new round was made and saved.
bool shuffle_new_round(App& app) {
  HoroscopeArea& h = app.horoscope;
  const auto& account = app.account.account_id;
  // Leaves without a status text when the account, the booth session or the catalog is missing.
  // The two later failures do set one, so a caller that gets false should not overwrite the
  // status.
  if (!account || !app.booth.session || !h.horoscope_catalog) return false;
  auto round = horoscope_session::new_round(*account, app.booth.session->config.event_id, *h.horoscope_catalog,
                                            round_settings(h));
  if (!round) {
    h.horoscope_status = round.error();
    return false;
  }
  // Saved before the move below empties the local round. The round is put in place even when the
  // save failed, so the guest can go on with it, while the false result keeps the error text
  // visible.
  auto saved = save_round(*round);
  if (!saved) h.horoscope_status = kCouldNotSaveRound + saved.error().text;
  h.horoscope_round = std::move(*round);
  // The typed birthday belonged to the round just replaced.
  app.booth.birthday_text.clear();
  return saved.has_value();
}

}  // namespace

// A returned session also proves that account_id is set, which is why the starters dereference it
// without a check of their own.
std::optional<session::AccountSession> horoscope_job_session(ModeReading ctx) {
  const AccountArea& a = ctx.account;
  if (ctx.shell.preview_mode || !a.backend_online || !a.client || !a.account_id || !a.account_name) return std::nullopt;
  return api::session_from_client(*a.client, *a.account_id, *a.account_name);
}

void start_horoscope_settings_sync(App& app, std::optional<bool> shared_cards) {
  HoroscopeArea& h = app.horoscope;
  if (h.horoscope_settings_rx) return;
  auto s = horoscope_job_session(app);
  if (!s) return;
  // The lambda owns the session and the account id, so the worker does not read App while the GUI
  // changes it.
  start_job(h.horoscope_settings_rx, [s = std::move(*s), id = *app.account.account_id, shared_cards] {
    return catalog_worker(s, id, shared_cards);
  });
}

// horoscope_back_id stays as it is until apply_card_back_message gets a successful answer, so a
// failed selection needs no undoing.
void start_card_back_selection(App& app, std::string back_id) {
  HoroscopeArea& h = app.horoscope;
  if (h.card_back_rx) return;
  auto s = horoscope_job_session(app);
  if (!s) return;
  start_job(h.card_back_rx,
            [s = std::move(*s), id = *app.account.account_id,
             back = std::move(back_id)]() -> WorkerResult<horoscope::CardBack> {
              auto client = api::client_from_session(s);
              if (!client) return fail<horoscope::CardBack>(api::api_error_display(client.error()));
              return horoscope::select_card_back(*client, id, back);
            });
}

void start_card_layout_load(App& app, std::string deck_id, std::string card_id) {
  HoroscopeArea& h = app.horoscope;
  // A pending save blocks the load too, because both messages replace card_layout: the answer of
  // an earlier save could otherwise land on top of a newly loaded card.
  if (h.card_layout_load_rx || h.card_layout_save_rx) return;
  auto s = horoscope_job_session(app);
  if (!s) return;
  // Set after the guards, so a refused start leaves the previous text in place.
  h.card_layout_status = "Loading card layout\u2026";
  start_job(h.card_layout_load_rx, [s = std::move(*s), id = *app.account.account_id, deck = std::move(deck_id),
                                    card = std::move(card_id)] { return layout_load_worker(s, id, deck, card); });
}

// The job gets a copy of the layout as it is at this moment; edits made while it runs are not part
// of what is sent.
void start_card_layout_save(App& app) {
  HoroscopeArea& h = app.horoscope;
  if (h.card_layout_save_rx || !h.card_layout) return;
  auto s = horoscope_job_session(app);
  if (!s) return;
  h.card_layout_status = "Saving shared card layout\u2026";
  start_job(h.card_layout_save_rx,
            [s = std::move(*s), id = *app.account.account_id,
             layout = *h.card_layout]() -> WorkerResult<horoscope_card::SharedCardLayout> {
              auto client = api::client_from_session(s);
              if (!client) return fail<horoscope_card::SharedCardLayout>(api::api_error_display(client.error()));
              return horoscope_card::save_card_layout(*client, id, layout);
            });
}

// A failed sync changes nothing but the status, so an earlier catalog, its backs and the settings
// stay usable.
void apply_horoscope_settings_message(App& app, WorkerResult<HoroscopeCatalogMessage> message) {
  HoroscopeArea& h = app.horoscope;
  if (!message) {
    h.horoscope_status = "Could not load Horoscope: " + message.error();
    return;
  }
  h.horoscope_catalog = std::move(message->catalog);
  h.horoscope_backs = std::move(message->backs);
  h.horoscope_back_id = std::move(message->selected_back_id);
  // Defaults go in first, so an account whose settings cannot be read does not inherit those of
  // the account shown before.
  h.horoscope_settings = horoscope::default_settings();
  if (const auto& account = app.account.account_id)
    if (auto dir = core::app_data_dir())
      if (auto settings = horoscope::load_settings(*dir, *account)) h.horoscope_settings = std::move(*settings);
  h.horoscope_status =
      message->from_cache ? "Showing the last Horoscope catalog saved on this computer" : "Horoscope catalog loaded";
}

// Takes just the id of the chosen back from the message; the list of backs stays as the last sync
// left it.
void apply_card_back_message(App& app, WorkerResult<horoscope::CardBack> message) {
  HoroscopeArea& h = app.horoscope;
  if (!message) {
    h.horoscope_status = "Could not save card back: " + message.error();
    return;
  }
  h.horoscope_back_id = message->id;
  h.horoscope_status = "Horoscope card back saved";
}

void apply_card_layout_load_message(App& app, WorkerResult<CardLayoutLoaded> message) {
  HoroscopeArea& h = app.horoscope;
  if (!message) {
    h.card_layout_status = "Could not load Edit Card: " + message.error();
    return;
  }
  // Dropped before the new one is tried, so a picture that did not decode shows no texture rather
  // than that of the previous card.
  h.edit_card_texture.reset();
  if (!message->picture.empty())
    if (auto tex = texture_from_picture(message->picture)) h.edit_card_texture = std::move(*tex);
  // The downloaded bytes are kept beside the texture because the card preview is rendered from
  // them, not from the resized picture.
  h.edit_card_image = std::move(message->image);
  h.card_preview_texture.reset();
  h.card_layout_selection = 0;
  // Filling card_layout is what makes run_horoscope_page draw the editor instead of the settings
  // page.
  h.card_layout = std::move(message->layout);
  h.card_layout_status.clear();
}

void apply_card_layout_save_message(App& app, WorkerResult<horoscope_card::SharedCardLayout> message) {
  HoroscopeArea& h = app.horoscope;
  if (!message) {
    h.card_layout_status = "Could not save card layout: " + message.error();
    return;
  }
  // The layout returned by the save replaces the edited one, so the editor goes on from what was
  // stored.
  h.card_layout = std::move(*message);
  // The returned layout may have fewer layers than the edited one: selection 4 with three layers
  // becomes 2.
  h.card_layout_selection = std::min(h.card_layout_selection, h.card_layout->layers.size() - 1);
  h.card_layout_status = "Card layout saved for this account";
}

// The pointer leads into the catalog's own deck list and dangles once a sync message replaces the
// catalog, so use it at once and do not store it. It is null when no deck has the id.
const horoscope::Deck* find_horoscope_deck(const horoscope::HoroscopeCatalog& catalog, std::string_view deck_id) {
  for (const auto& d : catalog.decks)
    if (d.id == deck_id) return &d;
  return nullptr;
}

// Points into the deck's card list, with the same short lifetime as the deck pointer; null when
// the id is not found.
const horoscope::Card* find_horoscope_card(const horoscope::Deck& deck, std::string_view card_id) {
  for (const auto& c : deck.cards)
    if (c.id == card_id) return &c;
  return nullptr;
}

// Deck "a" and card "7" give "a/7". apply_horoscope_round_requests splits at the first slash, so
// the way back relies on deck ids without one; a card id may contain it.
std::string offered_card_key(const horoscope_session::OfferedCard& card) { return card.deckId + "/" + card.cardId; }

// The order of the steps matters: drop a round of another event or account, load the stored one,
// drop it if already captured, and only then make a new one. A later step relies on the slot
// having been emptied by an earlier one.
void ensure_horoscope_round(App& app) {
  HoroscopeArea& h = app.horoscope;
  const auto& account = app.account.account_id;
  if (!app.booth.session || !account) return;
  const std::string& event_id = app.booth.session->config.event_id;
  if (h.horoscope_round && (h.horoscope_round->eventId != event_id || h.horoscope_round->accountId != *account))
    h.horoscope_round.reset();
  // The load gives an error, no round or a round. The first two both fall through to making a new
  // round below.
  if (!h.horoscope_round)
    if (auto root = horoscope_session::rounds_root())
      if (auto active = horoscope_session::load_active_round(*root, *account, event_id); active && *active) {
        h.horoscope_round = std::move(**active);
        const auto& date = h.horoscope_round->birthDate;
        // A ten-character date such as 1990-04-17 puts "04-17" into the birthday field; a date of
        // another length, including an empty one, clears it.
        app.booth.birthday_text = date.size() == 10 ? date.substr(5) : std::string();
      }
  // A round yields one capture: the guest after the one who used it gets a new round. Only a round
  // with a chosen card can have been captured, so a fresh round costs no look at the disk; a round
  // with a card is looked up once, and again after the booth's own capture.
  if (h.horoscope_round && h.horoscope_round->selectedCard && h.horoscope_catalog &&
      h.capture_checked_round != h.horoscope_round->id) {
    // Marked before the lookup, so a missing processing root or a failed search is not tried again
    // on each call for the same round.
    h.capture_checked_round = h.horoscope_round->id;
    if (auto jobs = horoscope_job::processing_root();
        jobs && horoscope_job::round_has_capture(*jobs, *h.horoscope_round))
      h.horoscope_round.reset();
  }
  // The status is cleared only after a round was made and saved; otherwise the error text from
  // shuffle_new_round stays.
  if (!h.horoscope_round && h.horoscope_catalog && shuffle_new_round(app)) h.horoscope_status.clear();
}

void apply_horoscope_round_requests(App& app, const HoroscopeRequests& out) {
  HoroscopeArea& h = app.horoscope;
  // A shuffle wins over the other requests: a birthday or card sent with it was meant for the old
  // round and is not applied to the new one.
  if (out.shuffle_horoscope_round) {
    // While the birthday is asked the cards stay hidden: this text is all the guest sees change.
    if (shuffle_new_round(app)) h.horoscope_status = "New card round ready";
    return;
  }
  if (!h.horoscope_round) return;
  if (out.use_birthday) {
    // A refused date returns before the save, and also before a card choice in the same request.
    auto done = horoscope_session::set_birth_date(*h.horoscope_round, *out.use_birthday);
    if (!done) {
      h.horoscope_status = done.error();
      return;
    }
    auto saved = save_round(*h.horoscope_round);
    h.horoscope_status = saved ? std::string("Birthday saved") : saved.error().text;
  }
  if (out.horoscope_card) {
    // Splits at the first slash: "a/7" becomes deck "a" and card "7". A key without a slash is
    // ignored without a message.
    const auto slash = out.horoscope_card->find('/');
    if (slash == std::string::npos) return;
    auto done = horoscope_session::select_card(*h.horoscope_round, out.horoscope_card->substr(0, slash),
                                               out.horoscope_card->substr(slash + 1));
    if (!done) {
      h.horoscope_status = done.error();
      return;
    }
    // The choice is already in the round in memory, so it stays for this guest even when the save
    // fails.
    auto saved = save_round(*h.horoscope_round);
    h.horoscope_status = saved ? std::string("Card choice saved") : kCouldNotSaveRound + saved.error().text;
  }
}

// The returned views point at string literals, so they stay valid for the whole run. An unknown or
// empty language gets the English text.
std::string_view card_preview_sample(std::string_view language) {
  if (language == "th") return "วันนี้มีโอกาสดีเข้ามา จงเชื่อมั่นในตัวเองและเปิดใจรับสิ่งใหม่ ความสุขเล็ก ๆ กำลังรอคุณอยู่";
  if (language == "zh") return "新的机会正在向你走来。相信自己，勇敢迎接眼前的小惊喜。";
  if (language == "ja") return "新しい幸運があなたを待っています。自分を信じて、小さな喜びを楽しみましょう。";
  if (language == "ko") return "새로운 기회가 찾아옵니다. 자신을 믿고 작은 행복을 기쁘게 맞이하세요.";
  return "A bright opportunity is coming your way. Trust yourself and welcome the little surprises ahead.";
}

// Renders the layout as it stands in the editor, unsaved edits included. The first failing step
// returns its own text and nothing is drawn.
horoscope::Result<std::vector<std::uint8_t>> render_card_preview_image(const App& app) {
  const HoroscopeArea& h = app.horoscope;
  if (!h.card_layout) return std::unexpected(std::string("No card layout is open"));
  const auto& layout = *h.card_layout;
  // The card id stands in as the name when the catalog is absent or no longer lists the deck or
  // card.
  std::string name = layout.cardId;
  if (h.horoscope_catalog)
    if (const auto* deck = find_horoscope_deck(*h.horoscope_catalog, layout.deckId))
      if (const auto* card = find_horoscope_card(*deck, layout.cardId)) name = card->nameTh;
  const std::string_view language = h.horoscope_settings.readingLanguage;
  // The character budget follows from the layers and the language, so it is worked out anew for
  // each preview; the sample is then fitted to it.
  auto budget = horoscope_card::reading_character_limit(layout.layers, language);
  if (!budget) return std::unexpected(budget.error());
  auto reading = horoscope_card::fit_reading(card_preview_sample(language), layout.layers, budget->maxCharacters);
  if (!reading) return std::unexpected(reading.error());
  return horoscope_card::render_card(h.edit_card_image, *reading, name, "", layout.layers);
}

// Both failures leave the previous preview texture in place and change only the status.
void preview_card_text(App& app) {
  HoroscopeArea& h = app.horoscope;
  auto png = render_card_preview_image(app);
  if (!png) {
    h.card_layout_status = "Could not preview card: " + png.error();
    return;
  }
  auto tex = texture_from_image_bytes(ImGui::GetCurrentContext(), *png, "horoscope-editor-preview", kPreviewSide);
  if (!tex) {
    h.card_layout_status = "Could not preview card: " + tex.error();
    return;
  }
  h.card_preview_texture = std::move(*tex);
  h.card_layout_status = "Card preview updated";
}

namespace {

void run_card_editor(App& app) {
  HoroscopeArea& h = app.horoscope;
  he::CardEditorView view;
  view.card_texture = h.edit_card_texture ? &*h.edit_card_texture : nullptr;
  view.busy = h.card_layout_load_rx.has_value() || h.card_layout_save_rx.has_value();
  view.online = app.account.backend_online && !app.shell.preview_mode;
  view.reading_language = h.horoscope_settings.readingLanguage;
  view.status = h.card_layout_status;
  // The panel edits the layout and the selection in place through references, so an action below
  // already sees this frame's changes.
  auto action = he::draw_shared_card_texts_panel(view, *h.card_layout, h.card_layout_selection);
  if (action) switch (*action) {
      case he::CardEditorAction::ShowAllCards:
        // Emptying card_layout closes the editor, and the next frame draws the settings page. The
        // function returns at once, since the rest of it is for an open editor.
        h.card_layout.reset();
        h.edit_card_texture.reset();
        h.card_preview_texture.reset();
        h.card_layout_status.clear();
        h.edit_card_image.clear();
        return;
      case he::CardEditorAction::ReloadLayout: {
        // The ids are copied out first because the reset destroys the layout that holds them.
        // Until the load's message fills card_layout again, the settings page is drawn with its
        // loading line.
        std::string deck = h.card_layout->deckId, card = h.card_layout->cardId;
        h.card_layout.reset();
        h.card_preview_texture.reset();
        start_card_layout_load(app, std::move(deck), std::move(card));
        return;
      }
      case he::CardEditorAction::SaveLayout:
        start_card_layout_save(app);
        break;
      case he::CardEditorAction::PreviewCardText:
        preview_card_text(app);
        break;
    }
  platform::wake_gui();
  if (h.card_preview_texture && *h.card_preview_texture) {
    ui::section_separator();
    ui::label("Native card preview with sample reading");
    const auto& tex = *h.card_preview_texture;
    // Fits the preview into 400 × 600 with its proportions kept: a 600 × 600 texture gets
    // min(0.667, 1) and is drawn 400 × 400.
    const float scale = std::min(400.0f / float(tex.width()), 600.0f / float(tex.height()));
    ImGui::Image(tex.id(), ImVec2(float(tex.width()) * scale, float(tex.height()) * scale));
  }
}

void carry_out(App& app, const he::HoroscopePageAction& action) {
  HoroscopeArea& h = app.horoscope;
  using Code = he::HoroscopePageAction::Code;
  switch (action.code) {
    case Code::RefreshCatalog:
      // Shares its starter with the switch below; nullopt means a refresh without touching the
      // shared-cards setting.
      start_horoscope_settings_sync(app, std::nullopt);
      break;
    case Code::SetSharedCards:
      start_horoscope_settings_sync(app, action.shared_cards);
      break;
    case Code::SaveHoroscopeSettings: {
      auto dir = core::app_data_dir();
      // Saving needs the catalog, the account and the data folder together, so any one missing
      // gives the same message.
      if (!h.horoscope_catalog || !app.account.account_id || !dir) {
        h.horoscope_status = "Horoscope catalog is unavailable";
        break;
      }
      auto saved = horoscope::save_settings(h.horoscope_settings, *dir, *app.account.account_id, *h.horoscope_catalog);
      h.horoscope_status =
          saved ? "Horoscope settings saved" : "Could not save Horoscope settings: " + saved.error().text;
      break;
    }
    case Code::SelectCardBack:
      start_card_back_selection(app, action.back_id);
      break;
    case Code::EditCard:
      start_card_layout_load(app, action.deck_id, action.card_id);
      break;
  }
}

}  // namespace

void run_horoscope_page(App& app) {
  HoroscopeArea& h = app.horoscope;
  if (h.card_layout) {
    run_card_editor(app);
    return;
  }
  const bool online = app.account.backend_online && !app.shell.preview_mode;
  // The first visit starts a sync by itself. A failed sync leaves a status text, and the test for
  // an empty status then stops a new attempt on every frame; a refresh action from the page can
  // still start one.
  if (!h.horoscope_catalog && h.horoscope_status.empty() && !h.horoscope_settings_rx && online)
    start_horoscope_settings_sync(app, std::nullopt);
  he::HoroscopePageView view;
  view.catalog = h.horoscope_catalog ? &*h.horoscope_catalog : nullptr;
  view.backs = &h.horoscope_backs;
  view.selected_back_id = h.horoscope_back_id;
  view.busy = h.horoscope_settings_rx.has_value() || h.card_back_rx.has_value();
  view.online = online;
  view.status = h.horoscope_status;
  // The page changes horoscope_settings in place through the reference; they reach the disk only
  // with the save action.
  if (auto action = he::draw_horoscope_page(view, h.horoscope_settings, h.page_view)) {
    carry_out(app, *action);
    platform::wake_gui();
  }
  // The loading line belongs here because the editor is not open until the layout has arrived.
  if (h.card_layout_load_rx) {
    settings_ui::draw_loading_spinner();
    ui::label(h.card_layout_status);
  }
}

}  // namespace app
