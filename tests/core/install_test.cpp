// Start-up chores: installed-version marker, stale temporary files, activation request, link scheme.
#include "core/install.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/run_main.h"
#include "app_test_util.h"
#include "base/fsutil.h"
#include "platform/instance_lock.h"
#include "store/crash_log.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::ScopedEnv;

// Creates the parent folders first, so a test can name a nested path directly. The stream replaces
// old content and, being a temporary, is closed at the end of the statement, so a following age()
// sets the time on a finished file.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Call it after write(), since writing renews the modification time. It counts back from the file
// clock's present, so the ages hold whenever the test runs.
void age(const fs::path& p, std::chrono::seconds by) { fs::last_write_time(p, fs::file_time_type::clock::now() - by); }

// A file that cannot be read yields a text no marker or entry equals, so the comparison fails with
// a readable value.
std::string read(const fs::path& p) { return fsutil::read_file(p).value_or("<missing>"); }

TEST(InstalledVersion, FirstRunSameVersionAndUnreadableMarkers) {
  test_support::TempDataDir data;
  auto first = install::check_installed_version();
  ASSERT_TRUE(first) << first.error().text;
  // The fresh data folder holds no marker, which is reported as an empty previous version and not
  // as an error.
  EXPECT_FALSE(first->previous_version);
  EXPECT_EQ(read(data.data_dir() / "installed-version"), "0.10.8");
  EXPECT_EQ(install::upgrade_message(first), "first run -> 0.10.8; 0 stale temporary file(s) removed");
  EXPECT_FALSE(fs::exists(data.data_dir() / "installed-version.tmp"));

  // The same version (a trailing line break is trimmed): nothing logged, nothing removed.
  write(data.data_dir() / "installed-version", "0.10.8\n");
  // Old enough to be removed, but the check for an unchanged version does no cleaning. The file
  // therefore survives until the next check that sees a version change, and is the 1 counted in
  // that message.
  write(data.data_dir() / "old.tmp", "x");
  age(data.data_dir() / "old.tmp", 48h);
  auto same = install::check_installed_version();
  ASSERT_TRUE(same);
  EXPECT_EQ(same->previous_version, "0.10.8");
  EXPECT_FALSE(install::upgrade_message(same));
  EXPECT_TRUE(fs::exists(data.data_dir() / "old.tmp"));

  // A 40-byte marker counts as no previous version.
  write(data.data_dir() / "installed-version", std::string(40, '9'));
  EXPECT_EQ(install::upgrade_message(install::check_installed_version()),
            "first run -> 0.10.8; 1 stale temporary file(s) removed");

  // The count is 0 here because the check before has already removed old.tmp; the order of these
  // steps matters.
  write(data.data_dir() / "installed-version", "0.10.7");
  EXPECT_EQ(install::upgrade_message(install::check_installed_version()),
            "0.10.7 -> 0.10.8; 0 stale temporary file(s) removed");
}

TEST(InstalledVersion, ErrorWithoutDataFolderIsTheMessage) {
  test_support::TempDataDir data;
  // The variables are first put under a scoped object and then unset, so the lookup finds them
  // absent and not merely empty.
  ScopedEnv home("HOME", "");
  ::unsetenv("LOCALAPPDATA");
  ScopedEnv xdg("XDG_DATA_HOME", "");
  ::unsetenv("HOME");
  ::unsetenv("XDG_DATA_HOME");
  auto check = install::check_installed_version();
  ASSERT_FALSE(check);
  // A failed check passes through upgrade_message as its bare error text, so a caller can log
  // either outcome the same way.
  EXPECT_EQ(install::upgrade_message(check), "LOCALAPPDATA unavailable");
  // Without a data folder there is nowhere to look for a request, and the answer is a plain false.
  EXPECT_FALSE(install::consume_activation_request());
}

TEST(StaleTempFiles, AgeCaseDepthAndLinks) {
  test_support::TempDir dir;
  const fs::path r = dir.path();
  write(r / "a.TMP", "x");
  age(r / "a.TMP", 25h);
  write(r / "fresh.tmp", "x");
  age(r / "fresh.tmp", 1h);
  // The name contains .tmp but does not end in it, so its age must not matter.
  write(r / "x.tmp.bak", "x");
  age(r / "x.tmp.bak", 48h);
  write(r / "future.tmp", "x");
  // A time 48 hours ahead gives a negative age. It must compare as younger than the 24-hour limit
  // and not wrap round to a huge one.
  fs::last_write_time(r / "future.tmp", fs::file_time_type::clock::now() + 48h);
  // The two folders straddle the depth limit: a file inside the sixth nested folder is still
  // reached, one inside the seventh is not.
  fs::path deep6 = r / "1/2/3/4/5/6", deep7 = deep6 / "7";
  write(deep6 / "d6.tmp", "x");
  age(deep6 / "d6.tmp", 48h);
  write(deep7 / "d7.tmp", "x");
  age(deep7 / "d7.tmp", 48h);
  test_support::TempDir outside;
  write(outside.path() / "linked.tmp", "x");
  age(outside.path() / "linked.tmp", 48h);
  // Both links lead to an old .tmp file outside the tree. One tests that the walk does not enter a
  // linked folder, the other that a linked file is not taken for a stale one.
  fs::create_directory_symlink(outside.path(), r / "link");
  fs::create_symlink(outside.path() / "linked.tmp", r / "file-link.tmp");

  auto removed = install::remove_stale_temp_files(r, 24h);
  ASSERT_TRUE(removed) << removed.error().text;
  // The two are a.TMP, 25 hours old with its ending matched regardless of case, and d6.tmp at the
  // deepest level searched.
  EXPECT_EQ(*removed, 2u);
  EXPECT_FALSE(fs::exists(r / "a.TMP"));
  EXPECT_FALSE(fs::exists(deep6 / "d6.tmp"));
  for (const fs::path& kept :
       {r / "fresh.tmp", r / "x.tmp.bak", r / "future.tmp", deep7 / "d7.tmp", outside.path() / "linked.tmp"})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  // Asks about the link itself; exists() would follow it and report on the target.
  EXPECT_TRUE(fs::is_symlink(r / "file-link.tmp"));
  // A missing folder counts as nothing to remove. The fallback of 99 keeps an error from passing
  // as that 0.
  EXPECT_EQ(install::remove_stale_temp_files(r / "missing", 24h).value_or(99), 0u);
}

TEST(ActivationRequest, WrittenAsMillisecondsAndConsumedOnce) {
  test_support::TempDataDir data;
  EXPECT_FALSE(install::consume_activation_request());
  ASSERT_TRUE(install::write_activation_request());
  // Read before the request is consumed, because consuming deletes the file.
  std::string content = read(data.data_dir() / "activation-request");
  // Present-day Unix time has 13 digits in milliseconds but 10 in seconds, so the length tells the
  // units apart.
  ASSERT_GE(content.size(), 13u);
  EXPECT_EQ(content.find_first_not_of("0123456789"), std::string::npos) << content;
  EXPECT_TRUE(install::consume_activation_request());
  EXPECT_FALSE(fs::exists(data.data_dir() / "activation-request"));
  EXPECT_FALSE(install::consume_activation_request());
}

TEST(SingleInstance, LockFileThatCannotBeOpenedLetsTheProcessRun) {
  test_support::TempDataDir data;
  // Folders cannot be created under /proc, so this lock file cannot be opened even by a privileged
  // user.
  EXPECT_EQ(platform::lock_instance("/proc/self/no-such-dir/x.lock"), platform::InstanceLock::Failed);
  // XDG_RUNTIME_DIR that is no folder: the lock goes to the data folder.
  ScopedEnv runtime("XDG_RUNTIME_DIR", (data.root() / "missing").string());
  EXPECT_EQ(install::instance_lock_path(), data.data_dir() / "Local-BrivantisBoothNative.lock");
  EXPECT_TRUE(install::acquire_single_instance());
}

TEST(ProductLink, SchemeIsCaseInsensitiveAndNeedsTwelveBytes) {
  // The shortest link accepted: nine letters and "://" make exactly 12 bytes, with nothing after
  // them.
  EXPECT_TRUE(install::is_product_link("brivantis://"));
  EXPECT_TRUE(install::is_product_link("BRIVANTIS://event/1"));
  // Also 12 bytes long, so it is the missing second slash that rejects it, not the length.
  EXPECT_FALSE(install::is_product_link("brivantis:/x"));
  EXPECT_FALSE(install::is_product_link("https://brivantis"));
  EXPECT_FALSE(install::is_product_link(""));
}

TEST(UrlProtocol, DesktopEntryQuotesTheProgramPath) {
  std::string entry = install::desktop_entry("/opt/my booth/bin$/boo\"th%");
  // Two layers of escaping apply. The file holds bin\\$, which the entry's string rules read as
  // bin\$ and the Exec quoting rules then as bin$; the quote mark goes the same way. A literal
  // percent sign is doubled, as a single one starts a field code such as the %u left outside the
  // quotes.
  EXPECT_NE(entry.find("\nExec=\"/opt/my booth/bin\\\\$/boo\\\\\"th%%\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/pellandro;\n"), std::string::npos);
}

// Fake desktop tools that log their arguments and exit with a chosen status.
struct FakeTools {
  test_support::TempDir bin;
  fs::path log = bin.path() / "calls.log";
  // Declared after bin so that it is destroyed first: PATH stops naming the folder before the
  // folder goes. It is optional because the scripts are written before PATH is changed.
  std::optional<ScopedEnv> path;
  explicit FakeTools(int mime_exit, int database_exit) {
    tool("xdg-mime", mime_exit);
    tool("update-desktop-database", database_exit);
    // The fakes' folder comes first, so they are found ahead of any real tools, while other
    // programs stay reachable.
    path.emplace("PATH", bin.path().string() + ":" + std::getenv("PATH"));
  }
  void tool(const std::string& name, int status) {
    fs::path p = bin.path() / name;
    // Both scripts append to one log, each line starting with the tool's name, so calls() shows
    // which ran, with what arguments and in what order.
    write(p, "#!/bin/sh\necho \"" + name + " $*\" >> '" + log.string() + "'\nexit " + std::to_string(status) + "\n");
    fs::permissions(p, fs::perms::owner_all);
  }
  // No log means no tool has run, so this gives an empty text where read() would give its
  // missing-file text.
  std::string calls() const { return fs::exists(log) ? read(log) : ""; }
};

TEST(UrlProtocol, OncePerVersionAndFirstFailureNamed) {
  test_support::TempDataDir data;
  ScopedEnv xdg_data("XDG_DATA_HOME", (data.root() / "xdg-data").string());
  const fs::path marker = data.data_dir() / "shell-protocol.conf";
  {
    FakeTools tools(0, 0);
    ASSERT_TRUE(install::register_url_protocol_once());
    EXPECT_EQ(read(marker), "0.10.8");
    EXPECT_TRUE(fs::exists(data.root() / "xdg-data/applications/pellandro.desktop"));
    EXPECT_NE(tools.calls().find("xdg-mime default pellandro.desktop x-scheme-handler/pellandro"), std::string::npos);
    std::string before = tools.calls();
    ASSERT_TRUE(install::register_url_protocol_once());
    EXPECT_EQ(tools.calls(), before);  // registered for this version: nothing runs
  }
  // An older version in the marker makes the registration due again.
  write(marker, "0.10.7");
  {
    FakeTools tools(1, 0);  // xdg-mime fails
    auto r = install::register_url_protocol_once();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "xdg-mime x-scheme-handler/pellandro failed");
    // A failure leaves the old marker, so the next call tries again; the two blocks below depend
    // on that to have their tools run at all.
    EXPECT_EQ(read(marker), "0.10.7");
  }
  {
    FakeTools tools(0, 1);  // the first command fails, the second still runs
    auto r = install::register_url_protocol_once();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text,
              "update-desktop-database " + (data.root() / "xdg-data/applications").string() + " failed");
    EXPECT_NE(tools.calls().find("xdg-mime default"), std::string::npos);
  }
  {
    FakeTools tools(0, 0);
    ASSERT_TRUE(install::register_url_protocol_once());
    EXPECT_EQ(read(marker), "0.10.8");
    EXPECT_FALSE(fs::exists(data.data_dir() / "shell-protocol.tmp"));
  }
}

// A packaged booth (its files the package manager's) leaves the user's home alone: its package's
// desktop entry names the scheme. An entry an earlier run of it wrote there goes; one for another
// program (an installed copy of the booth elsewhere) stays.
TEST(UrlProtocol, APackagedBoothRegistersNothingInTheHome) {
  test_support::TempDataDir data;
  ScopedEnv xdg_data("XDG_DATA_HOME", (data.root() / "xdg-data").string());
  const fs::path program = data.root() / "usr/lib/boothdesk/boothdesk";
  write(program, "");
  // This file beside the program is what marks it as packaged; removing it further down turns the
  // same program into an unpackaged one.
  write(program.parent_path() / "PACKAGE-MANAGER", "dpkg\n");
  const fs::path entry = data.root() / "xdg-data/applications/pellandro.desktop";
  const std::string others = install::desktop_entry(data.root() / "home/.local/lib/boothdesk/boothdesk");
  struct Case {
    const char* name;
    std::optional<std::string> before, after;
  } cases[] = {
      {"none", std::nullopt, std::nullopt},
      {"its_own", install::desktop_entry(program), std::nullopt},
      {"another_programs", others, others},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the entry the case before may have left.
    fs::remove_all(data.root() / "xdg-data");
    if (c.before) write(entry, *c.before);
    FakeTools tools(0, 0);
    ASSERT_TRUE(install::register_url_protocol_once(program));
    EXPECT_EQ(tools.calls(), "");
    // Compares presence and content at once: an absent file becomes nullopt, matching a case that
    // expects no entry.
    EXPECT_EQ(fs::exists(entry) ? std::optional(read(entry)) : std::nullopt, c.after);
    EXPECT_FALSE(fs::exists(data.root() / "xdg-data/applications/mimeinfo.cache"));
  }
  // The same program outside a package registers itself.
  fs::remove(program.parent_path() / "PACKAGE-MANAGER");
  FakeTools tools(0, 0);
  ASSERT_TRUE(install::register_url_protocol_once(program));
  // The last case left another program's entry here, so this also shows that an unpackaged
  // registration replaces it.
  EXPECT_EQ(read(entry), install::desktop_entry(program));
}

TEST(UrlProtocol, WorkerLogsAFailure) {
  test_support::TempDataDir data;
  // The log has to be ready before the worker runs, because the worker returns nothing and its
  // failure is visible only as a row there.
  crash_log::init();
  ScopedEnv xdg_data("XDG_DATA_HOME", (data.root() / "xdg-data").string());
  {
    FakeTools tools(3, 0);
    app::url_protocol_worker();
  }
  EXPECT_EQ(app_test::crash_rows(data.data_dir() / "brivantis.db"),
            std::vector<std::string>{"protocol-registration|xdg-mime x-scheme-handler/pellandro failed"});
}

TEST(CommandLine, ExactSwitchesAndDemoWins) {
  auto parse = [](std::vector<std::string> args) {
    // The pointers refer into args, which the lambda holds by value, so they stay valid and
    // writable during the parse.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    auto c = app::parse_command_line(static_cast<int>(argv.size()), argv.data());
    return std::pair(c.demo, c.preview);
  };
  EXPECT_EQ(parse({"boothdesk"}), std::pair(false, false));
  EXPECT_EQ(parse({"boothdesk", "--preview"}), std::pair(false, true));
  EXPECT_EQ(parse({"boothdesk", "--preview", "--demo"}), std::pair(true, true));  // the demo window opens
  // Switches are matched by exact case, and an argument that is no switch, such as a link, sets
  // neither flag.
  EXPECT_EQ(parse({"boothdesk", "--PREVIEW", "pellandro://x"}), std::pair(false, false));
  EXPECT_EQ(parse({"--demo"}), std::pair(true, false));  // the program path counts too
}

TEST(UrlProtocol, RealXdgMimeMakesUsTheSchemeHandler) {
  test_support::TempDataDir data;
  ScopedEnv xdg_data("XDG_DATA_HOME", (data.root() / "xdg-data").string());
  // The real tool writes its association list under this folder, so redirecting it keeps the test
  // out of the user's own settings.
  ScopedEnv xdg_config("XDG_CONFIG_HOME", (data.root() / "xdg-config").string());
  fs::create_directories(data.root() / "xdg-config");
  auto r = install::register_url_protocol();
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_NE(read(data.root() / "xdg-config/mimeapps.list").find("x-scheme-handler/pellandro=pellandro.desktop"),
            std::string::npos);
}

}  // namespace
