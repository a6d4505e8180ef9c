/*
 * Checks the kiosk settings from the PIN record up to the locked operator pages. The first tests
 * work on plain records: making and verifying a PIN, validating, and reading and writing the
 * stored text. Next come the documents per machine and per account in a temporary data directory,
 * where a refused document must leave a usable record and a message. The last tests run whole
 * workspace frames, in which a click starts a PIN check on a thread and a later frame takes in its
 * result. They share one record with a PIN, which a test copies before changing it.
 */
#include "core/kiosk.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/workspace_steps.h"
#include "store/store.h"
#include "test_support.h"
#include "ui_harness.h"
#include "views/workspace.h"

namespace {

using settings_ui::KioskSettings;

// One PIN derivation is slow; tests share a record with the PIN 0000.
const KioskSettings& pinned_0000() {
  // Built on the first call and kept for the whole run, so the slow derivation is paid once. The
  // reference is const: a test that needs other values works on a copy, and the order of the tests
  // does not matter.
  static KioskSettings s = [] {
    KioskSettings k;
    EXPECT_TRUE(settings_ui::set_kiosk_pin(k, "0000"));
    return k;
  }();
  return s;
}

TEST(KioskPin, SetGivesFreshSaltAndKeyThatVerifyOnlyTheSamePin) {
  const KioskSettings& k = pinned_0000();
  ASSERT_TRUE(k.pinSalt && k.pinHash);
  // Base64 writes 4 characters for each started group of 3 bytes: a 16-byte salt takes 6 groups
  // and 24 characters, a 32-byte key 11 groups and 44.
  EXPECT_EQ(k.pinSalt->size(), 24u);
  EXPECT_EQ(k.pinHash->size(), 44u);
  EXPECT_TRUE(settings_ui::validate_kiosk_settings(k));

  KioskSettings again;
  ASSERT_TRUE(settings_ui::set_kiosk_pin(again, "0000"));
  // The same PIN set twice gives two different records, as the salt is new each time and goes into
  // the key. Equal PINs can therefore not be told from equal hashes, and a check has to use the
  // salt of its own record.
  EXPECT_NE(again.pinSalt, k.pinSalt);
  EXPECT_NE(again.pinHash, k.pinHash);

  EXPECT_TRUE(settings_ui::verify_kiosk_pin(k, "0000"));
  EXPECT_TRUE(settings_ui::verify_kiosk_pin(again, "0000"));
  // Neither a longer PIN with the right beginning nor one with a space in front is accepted, so
  // the entry is compared whole and is not trimmed.
  for (const char* wrong : {"00000", "000a", "123", "", "0001", " 0000", "123456789"})
    EXPECT_FALSE(settings_ui::verify_kiosk_pin(k, wrong)) << wrong;
}

TEST(KioskPin, MalformedPinIsRefusedAndLeavesTheRecord) {
  KioskSettings k = pinned_0000();
  // Three digits and nine lie just outside the range of 4 to 8. The last entry is eight bytes long
  // with no ASCII digit among them, so a check of the length alone would let it through.
  for (const char* bad : {"123", "123456789", "12a4", "", "12 34", "\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4"}) {
    auto st = settings_ui::set_kiosk_pin(k, bad);
    ASSERT_FALSE(st) << bad;
    EXPECT_EQ(st.error().text, "PIN must contain 4–8 digits");
    // The record had a PIN before the call. Comparing all of it shows that a refusal does not
    // clear or half replace the old credentials.
    EXPECT_EQ(k, pinned_0000());
  }
}

TEST(KioskPin, VerifyIsFalseWithoutUsableCredentials) {
  // Three records that cannot be checked: no credentials, a salt without its hash, and a salt that
  // does not decode. Each gives a plain false, the same answer as a wrong PIN.
  KioskSettings none;
  EXPECT_FALSE(settings_ui::verify_kiosk_pin(none, "0000"));
  KioskSettings salt_only = pinned_0000();
  salt_only.pinHash.reset();
  EXPECT_FALSE(settings_ui::verify_kiosk_pin(salt_only, "0000"));
  KioskSettings garbled = pinned_0000();
  garbled.pinSalt = "not base64!";
  EXPECT_FALSE(settings_ui::verify_kiosk_pin(garbled, "0000"));
}

TEST(KioskSettings, ValidationRules) {
  const KioskSettings& good = pinned_0000();
  // The salt and the hash must come as a pair. "hash alone" also requires a PIN, yet expects the
  // credentials error, so the pair is checked before that rule. Twenty characters without padding
  // are 5 groups of 3 bytes, hence the 15-byte salt, which is refused although it decodes.
  struct Case {
    const char* name;
    std::optional<std::string> salt, hash;
    bool require;
    const char* error;  // null: valid
  } cases[] = {
      {"no pin", std::nullopt, std::nullopt, false, nullptr},
      {"pin required without pin", std::nullopt, std::nullopt, true, "Set a PIN before requiring PIN to exit"},
      {"salt alone", good.pinSalt, std::nullopt, false, "Invalid Kiosk PIN credentials"},
      {"hash alone", std::nullopt, good.pinHash, true, "Invalid Kiosk PIN credentials"},
      {"15-byte salt", std::string("AAAAAAAAAAAAAAAAAAAA"), good.pinHash, false, "Invalid Kiosk PIN credentials"},
      {"non-canonical padding", std::string("AAAAAAAAAAAAAAAAAAAAAB=="), good.pinHash, false,
       "Invalid Kiosk PIN credentials"},
      {"both, pin required", good.pinSalt, good.pinHash, true, nullptr},
  };
  for (const auto& c : cases) {
    KioskSettings k;
    k.pinSalt = c.salt;
    k.pinHash = c.hash;
    k.requirePinToExit = c.require;
    auto st = settings_ui::validate_kiosk_settings(k);
    if (!c.error) {
      EXPECT_TRUE(st) << c.name;
    } else {
      ASSERT_FALSE(st) << c.name;
      EXPECT_EQ(st.error().text, c.error) << c.name;
    }
  }
}

TEST(KioskSettings, ReadsStoredText) {
  auto only_cursor = settings_ui::parse_kiosk_settings_text(R"({"hideCursorOnLaunch":true})");
  ASSERT_TRUE(only_cursor);
  // Members missing from the text keep their defaults, so the expected record differs from a new
  // one in a single field.
  KioskSettings expected;
  expected.hideCursorOnLaunch = true;
  EXPECT_EQ(*only_cursor, expected);

  // The first five fail on form: a repeated member, two wrong types, text after the object, and an
  // array. The last two are well-formed JSON that breaks the validation rules, so parsing includes
  // validating.
  for (const char* bad :
       {R"({"enabled":true,"enabled":false})", R"({"enabled":1})", R"({"pinSalt":5})", R"({"enabled":true} x)",
        R"([true])", R"({"requirePinToExit":true})", R"({"pinSalt":"AAAAAAAAAAAAAAAAAAAAAA==","pinHash":null})"})
    EXPECT_FALSE(settings_ui::parse_kiosk_settings_text(bad)) << bad;

  // Unknown members are skipped; the stored form reads back to the same record.
  EXPECT_TRUE(settings_ui::parse_kiosk_settings_text(R"({"extra":[1,2],"enabled":false})"));
  const KioskSettings& k = pinned_0000();
  std::string text = settings_ui::kiosk_settings_json(k);
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_TRUE(text.starts_with(R"({"enabled":true,"requirePinToExit":false,"allowEscapeToExitFullscreen":true,)"));
  auto back = settings_ui::parse_kiosk_settings_text(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, k);
  // Fixes the whole stored form: the order of the members, no spaces, and null for a missing salt
  // or hash.
  EXPECT_EQ(
      settings_ui::kiosk_settings_json(KioskSettings{}),
      R"({"enabled":true,"requirePinToExit":false,"allowEscapeToExitFullscreen":true,"hideCursorOnLaunch":false,"pinSalt":null,"pinHash":null})");
}

TEST(KioskSettings, DocumentsPerMachineAndPerAccount) {
  // Must come before the first path is asked for, as the paths below are expected inside this
  // directory.
  test_support::TempDataDir data;
  auto machine = settings_ui::machine_kiosk_settings_path();
  ASSERT_TRUE(machine);
  EXPECT_EQ(*machine, data.data_dir() / "kiosk.json");
  kiosk::KioskState at_start;
  // Enabled is on by default. Turning it off first shows that a missing document really puts the
  // defaults in force and does not just leave the state alone.
  at_start.settings.enabled = false;
  kiosk::apply_machine_kiosk_settings(at_start);
  EXPECT_EQ(at_start.settings, KioskSettings{});
  EXPECT_EQ(at_start.damage, "");

  EXPECT_EQ(*settings_ui::account_kiosk_settings_path(std::string(100, 'a')),
            data.data_dir() / "kiosk" / (std::string(100, 'a') + ".json"));
  // One character over the limit of 100, then a space, a dot and an empty id. The id becomes a
  // file name, so a refusal gives an error instead of a path.
  for (std::string bad : {std::string(101, 'a'), std::string("a b"), std::string("a.b"), std::string("")}) {
    auto p = settings_ui::account_kiosk_settings_path(bad);
    ASSERT_FALSE(p) << bad;
    EXPECT_EQ(p.error().text, "Invalid account ID");
  }

  // Saving validates first and writes nothing on a refusal.
  KioskSettings refused;
  refused.requirePinToExit = true;
  EXPECT_FALSE(settings_ui::save_kiosk_settings(refused, *machine));
  EXPECT_FALSE(store::setting_exists(*machine));

  KioskSettings k = pinned_0000();
  k.requirePinToExit = true;
  ASSERT_TRUE(settings_ui::save_kiosk_settings(k, *settings_ui::account_kiosk_settings_path("acct-1")));
  auto loaded = settings_ui::load_account_kiosk_settings("acct-1");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, k);
  // An account that never saved anything gets the defaults, not an error.
  EXPECT_EQ(*settings_ui::load_account_kiosk_settings("nobody"), KioskSettings{});

  // An unreadable account document puts the fallback in force and says why.
  ASSERT_TRUE(store::put_setting(*settings_ui::account_kiosk_settings_path("acct-2"), R"({"requirePinToExit":true})"));
  // The text was put in the store directly, because saving through the settings would have refused
  // it.
  kiosk::KioskState state;
  kiosk::apply_account_kiosk_settings(state, "acct-2");
  // The fallback has the kiosk turned off. Otherwise a document that requires a PIN but holds none
  // would lock the operator out with nothing that could unlock it.
  EXPECT_EQ(state.settings, settings_ui::fallback_kiosk_settings());
  EXPECT_FALSE(state.settings.enabled);
  EXPECT_EQ(state.status,
            "Could not load Kiosk settings: Set a PIN before requiring PIN to exit. Configure a new operator PIN "
            "before enabling Kiosk.");
  EXPECT_EQ(state.damage, state.status);
  // At start-up the same document gives the defaults, and says so.
  ASSERT_TRUE(store::put_setting(*machine, R"({"requirePinToExit":true})"));
  // The state is the one from the top of the test, whose damage was empty. The message is the same
  // as for the account, but the settings differ: the defaults here leave the kiosk enabled.
  kiosk::apply_machine_kiosk_settings(at_start);
  EXPECT_EQ(at_start.settings, KioskSettings{});
  EXPECT_EQ(at_start.damage, state.status);
  // A readable account document puts its own settings in force: the damage no longer applies.
  kiosk::apply_account_kiosk_settings(at_start, "acct-1");
  EXPECT_EQ(at_start.settings, k);
  EXPECT_EQ(at_start.damage, "");
}

TEST(KioskSettings, Base64IsStrict) {
  // Lengths 0 to 4 cover each remainder of a division by 3, and with it each amount of padding.
  // The last string needs its explicit length, as its first byte is zero and would otherwise end
  // it.
  for (std::string s :
       {std::string(""), std::string("a"), std::string("ab"), std::string("abc"), std::string("\x00\xff\x10\x80", 4)}) {
    auto back = settings_ui::base64_decode(settings_ui::base64_encode(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
  }
  // Wrong lengths, too much padding, padding in the middle and a foreign character are refused. So
  // is "AR==": R is 17, binary 010001, and its last four bits belong to no byte and must be zero.
  // The accepted spelling of that byte is "AQ==".
  for (const char* bad : {"A", "AB=", "A===", "AB=C", "AB*C", "AR==", "ABC=="})
    EXPECT_FALSE(settings_ui::base64_decode(bad)) << bad;
}

// ---- the operator lock in the central panel ----

struct LockFixture {
  std::string page = "camera";
  std::string status, email, password;
  app::WorkspaceArea area;
  app::WorkspaceRequests out;
  // The view is built once and follows page and status as they change, so both are declared before
  // it. The fixture should not be copied, as a copy's view would still follow the first one's
  // strings.
  app::WorkspaceView view{page, status};

  LockFixture() {
    view.signed_in = true;
    area.kiosk.settings = pinned_0000();
    area.kiosk.settings.requirePinToExit = true;
  }
  // One workspace frame as app runs it: a finished PIN check taken in first, the workspace's own
  // requests (the check a click asks for) and the page switch after the panels.
  void draw() {
    // Requests are collected anew in each frame, so a test that reads out sees those of the last
    // frame only. The page switch comes last and shows in the next frame.
    out = {};
    app::poll_workspace_unlock(area, out);
    app::draw_workspace_frame(area, email, password, view, out);
    app::apply_workspace_own_requests(area, view.account_id, view.active_event_id, out);
    if (out.go_to_page) page = *out.go_to_page;
    if (out.main_status) status = *out.main_status;
  }
  // Types a PIN, clicks "Unlock Settings", lets a started check finish and draws the frame that
  // takes it in.
  void unlock_with(ui_test::Harness& h, const std::string& pin) {
    // The PIN is put straight into the entry, without typing into the field.
    area.kiosk.pin_entry = pin;
    h.click(ui_test::Kind::Button, "Unlock Settings", [&] { draw(); });
    // There is no job when the entry was refused in the frame of the click. Waiting for a job that
    // did start keeps the result independent of the thread's speed, and one more frame is needed
    // because only the poll at its start takes the result in.
    if (area.kiosk.unlock_job) {
      area.kiosk.unlock_job->block_until_done();
      h.frame([&] { draw(); });
    }
  }
};

TEST(OperatorLock, AppliesOnlyWithKioskPinRequiredOutsidePreview) {
  kiosk::KioskState k;
  k.settings = pinned_0000();
  k.settings.requirePinToExit = true;
  // From a state in which the lock applies, each step changes one condition and puts it back, so
  // every false answer has a single cause.
  EXPECT_TRUE(kiosk::operator_lock(k, false));
  EXPECT_FALSE(kiosk::operator_lock(k, true));
  k.operator_unlocked = true;
  EXPECT_FALSE(kiosk::operator_lock(k, false));
  k.operator_unlocked = false;
  k.settings.enabled = false;
  EXPECT_FALSE(kiosk::operator_lock(k, false));
}

TEST(OperatorLock, UnlockFormReplacesEverySettingsPageButNotTheBooth) {
  ui_test::Harness h;
  LockFixture f;
  // An unknown name and one in the wrong case are locked like the real pages, so a page name that
  // matches nothing is no way around the PIN form.
  for (std::string page : {"camera", "kiosk", "nonsense", "Camera"}) {
    f.page = page;
    h.frame([&] { f.draw(); });
    EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Label, "Operator PIN required")) << page;
    EXPECT_FALSE(ui_test::drawn(ui_test::Kind::Button, "Sign out")) << "top bar hidden on " << page;
    EXPECT_TRUE(ui_test::drawn(ui_test::Kind::NavItem, "Back to Booth"));
    // The button stays in its place but is disabled, which is why find() is used here: drawn()
    // would not tell the two apart.
    const auto* reset = ui_test::find(ui_test::Kind::Button, "Reset All Settings");
    ASSERT_TRUE(reset);
    EXPECT_FALSE(reset->enabled);
  }
  f.page = "booth";
  h.frame([&] { f.draw(); });
  EXPECT_FALSE(ui_test::drawn(ui_test::Kind::Label, "Operator PIN required"));
  EXPECT_FALSE(ui_test::drawn(ui_test::Kind::NavItem, "Back to Booth"));
  EXPECT_FALSE(ui_test::drawn(ui_test::Kind::Button, "Reset All Settings"));
}

TEST(OperatorLock, WrongMalformedAndMissingPinsSayIncorrect) {
  ui_test::Harness h;
  LockFixture f;
  f.unlock_with(h, "1234");  // well formed, wrong: checked on the PIN thread
  EXPECT_EQ(f.area.kiosk.status, "Incorrect PIN");
  // The wrong entry is kept, while the right PIN in the next test empties it.
  EXPECT_EQ(f.area.kiosk.pin_entry, "1234");
  EXPECT_FALSE(f.area.kiosk.operator_unlocked);

  f.area.kiosk.status.clear();
  f.unlock_with(h, "12a");  // malformed: refused in the frame of the click, no thread
  EXPECT_FALSE(f.area.kiosk.unlock_job);
  EXPECT_EQ(f.area.kiosk.status, "Incorrect PIN");
  EXPECT_EQ(f.area.kiosk.pin_entry, "12a");

  h.frame([&] { f.draw(); });
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Label, "Incorrect PIN"));

  // A record without a stored PIN fails the check at once (the lock itself is not in force then).
  f.area.kiosk.status.clear();
  f.area.kiosk.settings.pinHash.reset();
  f.area.kiosk.pin_entry = "0000";
  // Called directly, because without a stored PIN the workspace may not show the form whose button
  // would do it.
  kiosk::submit_unlock(f.area.kiosk);
  EXPECT_FALSE(f.area.kiosk.unlock_job);
  EXPECT_EQ(f.area.kiosk.status, "Incorrect PIN");
  EXPECT_FALSE(f.area.kiosk.operator_unlocked);
}

TEST(OperatorLock, RightPinUnlocksLeavesKioskWindowAndBackToBoothLocksAgain) {
  ui_test::Harness h;
  LockFixture f;
  // Set as if the kiosk window were open, so that unlocking has something to leave.
  f.area.kiosk.window_flag = true;
  f.unlock_with(h, "0000");
  EXPECT_TRUE(f.area.kiosk.operator_unlocked);
  EXPECT_FALSE(f.area.kiosk.window_flag);
  EXPECT_EQ(f.area.kiosk.pin_entry, "");
  EXPECT_EQ(f.area.kiosk.status, "Operator settings unlocked");
  using K = app::WindowCommand::Kind;
  // These come from the frame that took in the finished check, the last one unlock_with draws. The
  // comparison covers their order as well as their values.
  EXPECT_EQ(f.out.commands, (std::vector<app::WindowCommand>{
                                {K::Fullscreen, false}, {K::Decorations, true}, {K::CursorVisible, true}}));
  h.frame([&] { f.draw(); });
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Label, "Camera"));
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Button, "Sign out"));

  // Back to the booth through the sidebar: the next settings page asks again.
  f.area.kiosk.operator_unlocked = false;
  // The lock was put back by hand just above, so the frames of this click draw the sidebar of a
  // locked page, which has this entry.
  h.click(ui_test::Kind::NavItem, "Back to Booth", [&] { f.draw(); });
  EXPECT_EQ(f.page, "booth");
  EXPECT_TRUE(f.area.kiosk.window_flag);
  // The reverse of the commands on unlocking, except for the cursor: it stays visible because
  // hideCursorOnLaunch is off in the shared record.
  EXPECT_EQ(f.out.commands, (std::vector<app::WindowCommand>{
                                {K::Fullscreen, true}, {K::Decorations, false}, {K::CursorVisible, true}}));
  f.page = "camera";
  h.frame([&] { f.draw(); });
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Label, "Operator PIN required"));
}

}  // namespace
