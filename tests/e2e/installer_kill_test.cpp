// The installer cut short, as a kill or a power cut would cut it: stopped after each change it makes
// to the installed files (BOOTHDESK_INSTALLER_KILL_AT=N makes it kill itself at its N-th step, and a
// step follows every change), it leaves a booth that starts, the old version or the new one, and the
// next run removes the work folder it left. A damaged installer says so and installs nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "test_support.h"

// A namespace of its own: batched with the other whole-program tests, its helpers keep their names.
namespace installer_kill_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

platform::ProcessOutput run(const std::vector<std::string>& argv,
                            const std::vector<std::pair<std::string, std::string>>& env = {}) {
  platform::RunOptions o;
  o.env = env;
  o.timeout = 300s;
  o.max_output = 1 << 20;
  return test_support::run_to_end(argv, o);
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class InstallerCutShort : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = root_.path() / "home" / ".local";
    env_ = {{"HOME", (root_.path() / "home").string()}, {"XDG_STATE_HOME", (root_.path() / "state").string()}};
    // The two releases, made by the same script from this build.
    for (auto [out, extra] : {std::pair<const char*, std::vector<std::string>>{"old", {}},
                              {"new", {"--version", "0.10.9", "--program", BOOTHDESK_NEXT_BIN}}}) {
      std::vector<std::string> argv = {(fs::path(SOURCE_DIR) / "scripts" / "package").string(),
                                       "--no-build",
                                       "--build-dir",
                                       BUILD_DIR,
                                       "--out",
                                       (root_.path() / out).string()};
      argv.insert(argv.end(), extra.begin(), extra.end());
      const platform::ProcessOutput packaged = run(argv);
      ASSERT_EQ(packaged.exit_code, 0) << packaged.stdout_data << packaged.stderr_data;
    }
    old_installer_ = root_.path() / "old" / "boothdesk-0.10.8-linux-x86_64.run";
    new_installer_ = root_.path() / "new" / "boothdesk-0.10.9-linux-x86_64.run";
  }

  // The version the launcher starts ("" when it starts none).
  std::string started_version() {
    const platform::ProcessOutput ran = run({(prefix_ / "bin" / "boothdesk").string(), "--version"}, env_);
    return ran.exit_code == 0 ? ran.stdout_data : "exit " + std::to_string(ran.exit_code) + ": " + ran.stderr_data;
  }
  std::vector<fs::path> under_lib(std::string_view prefix) const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(prefix_ / "lib", ec))
      if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    return out;
  }
  std::size_t versions_kept() const {
    std::error_code ec;
    auto it = fs::directory_iterator(prefix_ / "lib" / "boothdesk.d", ec);
    return ec ? 0 : static_cast<std::size_t>(std::distance(it, fs::directory_iterator()));
  }

  // Runs `installer` cut at its first step, then its second and so on, each time from what the run
  // before left, until a run is not cut (it has fewer steps): the number of runs cut.
  int cut_at_each_step(const fs::path& installer, const std::vector<std::string>& startable) {
    for (int step = 1; step < 100; ++step) {
      SCOPED_TRACE("cut at step " + std::to_string(step));
      auto env = env_;
      env.emplace_back("BOOTHDESK_INSTALLER_KILL_AT", std::to_string(step));
      const platform::ProcessOutput cut = run({installer.string(), "/S"}, env);
      if (cut.exit_code == 0) return step - 1;
      EXPECT_EQ(cut.exit_code, 128 + SIGKILL) << cut.stdout_data << cut.stderr_data << installer_log();
      const std::string version = started_version();
      EXPECT_NE(std::find(startable.begin(), startable.end(), version), startable.end()) << version;
      // The run before left its work folder; this run removed it and left only its own.
      EXPECT_EQ(under_lib(".boothdesk-install.").size(), 1u);
      if (::testing::Test::HasFailure()) return step;
    }
    ADD_FAILURE() << "the installer was cut at every one of 99 steps";
    return 99;
  }
  void install_whole(const fs::path& installer, const std::string& version) {
    const platform::ProcessOutput whole = run({installer.string(), "/S"}, env_);
    ASSERT_EQ(whole.exit_code, 0) << whole.stdout_data << whole.stderr_data << installer_log();
    EXPECT_EQ(started_version(), "boothdesk " + version + "\n");
    EXPECT_TRUE(under_lib(".boothdesk-install.").empty());
    EXPECT_TRUE(fs::is_symlink(prefix_ / "lib" / "boothdesk"));
    EXPECT_EQ(versions_kept(), 1u);
    EXPECT_EQ(read_text(prefix_ / "lib" / "boothdesk" / "VERSION"), version + "\n");
  }
  std::string installer_log() const { return read_text(root_.path() / "state" / "boothdesk" / "installer.log"); }

  test_support::TempDir root_;
  fs::path prefix_;
  std::vector<std::pair<std::string, std::string>> env_;
  fs::path old_installer_, new_installer_;
};

TEST_F(InstallerCutShort, EachStepLeavesABoothThatStartsAndTheNextRunClearsUp) {
  const std::vector<std::string> startable = {"boothdesk 0.10.8\n", "boothdesk 0.10.9\n"};
  // An installed folder as earlier installers left it (a folder, not a link) and as cmake
  // --install lays it out.
  const platform::ProcessOutput installed = run({"cmake", "--install", BUILD_DIR, "--prefix", prefix_.string()});
  ASSERT_EQ(installed.exit_code, 0) << installed.stdout_data << installed.stderr_data;
  ASSERT_EQ(started_version(), "boothdesk 0.10.8\n");
  ASSERT_FALSE(fs::is_symlink(prefix_ / "lib" / "boothdesk"));

  // From the folder: every step, the folder's own move to make way for the link among them. (The
  // work folder, the archive, the version, the launcher, the folder, the link, two desktop files and
  // three copies: ten steps at least.)
  EXPECT_GE(cut_at_each_step(new_installer_, startable), 10);
  ASSERT_FALSE(HasFailure());
  ASSERT_NO_FATAL_FAILURE(install_whole(new_installer_, "0.10.9"));
  // From a link: the same steps again, back to the older version.
  EXPECT_GE(cut_at_each_step(old_installer_, startable), 9);
  ASSERT_FALSE(HasFailure());
  ASSERT_NO_FATAL_FAILURE(install_whole(old_installer_, "0.10.8"));
}

// An installer whose archive was damaged refuses, in its log and on standard error also when run
// with /S, and installs nothing.
TEST_F(InstallerCutShort, ADamagedInstallerSaysSoAndInstallsNothing) {
  const fs::path damaged = root_.path() / "damaged.run";
  fs::copy_file(new_installer_, damaged);
  {
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(-1, std::ios::end);
    const char last = static_cast<char>(f.get());
    f.seekp(-1, std::ios::end);
    f.put(static_cast<char>(last ^ 0x5a));
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"/S"}, {"/S", "--updated"}}) {
    SCOPED_TRACE(args.back());
    std::vector<std::string> argv = {damaged.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const platform::ProcessOutput refused = run(argv, env_);
    EXPECT_EQ(refused.exit_code, 3);
    const std::string said = "the installer is damaged (its archive does not match); nothing was installed";
    EXPECT_NE(refused.stderr_data.find(said), std::string::npos) << refused.stderr_data;
    EXPECT_NE(installer_log().find(said), std::string::npos) << installer_log();
  }
  EXPECT_FALSE(fs::exists(prefix_ / "lib"));
  EXPECT_FALSE(fs::exists(prefix_ / "bin"));
}

// A work folder whose installer still runs is not abandoned: only the folders of gone processes go.
TEST_F(InstallerCutShort, KeepsTheWorkFolderOfAnInstallerStillRunning) {
  fs::create_directories(prefix_ / "lib");
  const fs::path running = prefix_ / "lib" / ".boothdesk-install.running";
  const fs::path gone = prefix_ / "lib" / ".boothdesk-install.gone";
  const fs::path unnamed = prefix_ / "lib" / ".boothdesk-install.unnamed";
  for (const fs::path& d : {running, gone, unnamed}) fs::create_directories(d / "lib");
  std::ofstream(running / ".owner") << ::getpid() << "\n";
  std::ofstream(gone / ".owner") << 2147483646 << "\n";  // beyond the kernel's largest process id
  const platform::ProcessOutput whole = run({new_installer_.string(), "/S"}, env_);
  ASSERT_EQ(whole.exit_code, 0) << whole.stdout_data << whole.stderr_data << installer_log();
  EXPECT_EQ(started_version(), "boothdesk 0.10.9\n");
  EXPECT_TRUE(fs::exists(running));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(unnamed));
}

}  // namespace
}  // namespace installer_kill_test

namespace installer_kill_test {
namespace {

// A package whose version is not its program's would find itself again as an update, forever. The
// refused run leaves nothing: not even the output folder it was to make.
TEST(Packaging, RefusesAVersionThatIsNotTheProgramsOwn) {
  test_support::TempDir root;
  for (const bool deb : {false, true}) {
    SCOPED_TRACE(deb ? "deb" : "installer");
    const fs::path out = root.path() / "out" / "made-by-the-run";
    std::vector<std::string> argv = {(fs::path(SOURCE_DIR) / "scripts" / "package").string(),
                                     "--no-build",
                                     "--build-dir",
                                     BUILD_DIR,
                                     "--out",
                                     out.string(),
                                     "--version",
                                     "0.10.10"};
    if (deb) argv.push_back("--deb");
    const platform::ProcessOutput refused = run(argv);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.stderr_data.find("the program is boothdesk 0.10.8, not boothdesk 0.10.10"), std::string::npos)
        << refused.stderr_data;
    EXPECT_FALSE(fs::exists(out));
  }
  // An output folder that was there stays, as it was.
  const fs::path there = root.path() / "there";
  fs::create_directories(there);
  std::ofstream(there / "kept") << "kept";
  const platform::ProcessOutput refused =
      run({(fs::path(SOURCE_DIR) / "scripts" / "package").string(), "--no-build", "--build-dir", BUILD_DIR, "--out",
           there.string(), "--version", "0.10.10"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(read_text(there / "kept"), "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(there), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace installer_kill_test
