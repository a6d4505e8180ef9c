// Every file the program writes through a temporary name: a link planted at that name, pointing at
// a file outside, is never followed. The planting happens at the moment the writer picks the name
// (the one seam the file helpers offer), so a writer that picks a name of its own, or opens it in
// a way that follows a link, shows here.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

#include "base/fsutil.h"
#include "booth/sound.h"
#include "camera/camera.h"
#include "cloud/api.h"
#include "cloud/installation_id.h"
#include "cloud/session.h"
#include "core/auto_update.h"
#include "core/core.h"
#include "core/install.h"
#include "fakes/fake_backend.h"
#include "icc_test_support.h"
#include "print/print_settings.h"
#include "results/preview_cache.h"
#include "results/results.h"
#include "template_store_fixture.h"
#include "templates/template_sync.h"
#include "test_support.h"
#include "uploads/upload_queue.h"

namespace {

namespace fs = std::filesystem;

// Runs the program's file writers one by one with a symlink planted at the temporary name they
// pick, then checks that the link's target kept its content and that the written file is not
// itself a link. A table holds one row per writer: a label, a call into the program's own code and
// the expected content. For each row the test makes a fresh data folder and an outside file, sets
// the hook that plants links, and only then runs the writer. The fake servers for the downloads
// are shared by all rows. Order matters, because the test's own file writes pass through the same
// hook.
std::string read(const fs::path& p) { return fsutil::read_file(p).value_or("<unreadable>"); }

// Uses the program's atomic write, so a call made while a planter is live also picks hooked names
// and meets a planted link.
void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(fsutil::write_file_atomic(p, bytes));
}

std::string sha512_base64(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha512(), nullptr);
  // Base64 turns each 3 bytes, rounded up, into 4 characters: the 64 digest bytes give 4 * ((64 +
  // 2) / 3) = 88, plus one for the NUL that EVP_EncodeBlock adds. The resize below drops that NUL.
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), md, static_cast<int>(n));
  out.resize(out.size() - 1);
  return out;
}

// Plants a link to `victim` at every other temporary name a writer picks (the first try of each
// write), and records every name.
class LinkPlanter {
 public:
  // The hook captures this, so the planter must stay where it is while the hook is set. The lock
  // is there because a writer may pick its name on another thread.
  explicit LinkPlanter(fs::path victim) : victim_(std::move(victim)) {
    fsutil::testing::set_before_create([this](const fs::path& p) {
      std::lock_guard lock(mutex_);
      names_.push_back(p);
      // The count includes the name just added, so names 1, 3, 5 get a link and 2, 4, 6 stay free.
      // A writer that refuses the linked name and tries once more uses up two names, which leaves
      // the next write to start on a linked one again. Planting at each name would leave no try
      // that could succeed.
      if (names_.size() % 2 == 1) {
        // With an error code a failed link does not throw into the writer. Only links really made
        // are counted, so the test can tell that the case was exercised.
        std::error_code ec;
        fs::create_symlink(victim_, p, ec);
        if (!ec) planted_.push_back(p);
      }
    });
  }
  ~LinkPlanter() {
    // The hook goes first, so no writer can call into a planter that is being destroyed.
    fsutil::testing::set_before_create(nullptr);
    std::error_code ec;
    // Removing a symlink deletes the link and leaves its target; one that is already gone is no
    // error here.
    for (const auto& p : planted_) fs::remove(p, ec);
  }
  std::vector<fs::path> names() {
    // Returns a copy made under the lock, which the caller can walk without holding it.
    std::lock_guard lock(mutex_);
    return names_;
  }
  std::size_t planted() {
    std::lock_guard lock(mutex_);
    return planted_.size();
  }

 private:
  fs::path victim_;
  std::mutex mutex_;
  std::vector<fs::path> names_, planted_;
};

// A fake feed and a fake back end on 127.0.0.1 for the two downloads.
class Servers {
 public:
  Servers() {
    // The system picks a free port. Binding comes before the thread starts, so feed_url() has the
    // number as soon as the constructor ends.
    port_ = feed_.bind_to_any_port("127.0.0.1");
    feed_.Get("/release/setup.exe", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(installer, "application/octet-stream");
    });
    // This call blocks until stop(), so it needs a thread of its own.
    thread_ = std::thread([this] { feed_.listen_after_bind(); });
    while (!feed_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // stop() needs it
    backend.route("GET", "/api/ai-output/u1/j1/video",
                  [this](const fakes::FakeRequest&) { return fakes::FakeReply::bytes(200, video, "video/mp4"); });
  }
  ~Servers() {
    // Stopping has to come before join(), which would otherwise wait for a server that is still
    // listening.
    feed_.stop();
    thread_.join();
  }
  std::string feed_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/release"; }

  // The download rows in writers() repeat this content and the video's by hand, so a change here
  // must be made there too.
  const std::string installer = std::string(4096, 'i');
  // The four letters "ftyp" sit at bytes 4 to 7, where an MP4 file names its first box.
  const std::string video = "0000ftypisom" + std::string(2000, 'v');
  fakes::FakeBackend backend;

 private:
  httplib::Server feed_;
  int port_ = 0;
  std::thread thread_;
};

using Data = test_support::TempDataDir;

// A Template store outcome as a core one.
core::Status as_core(const template_sync::Status& st) {
  // The store's own error is reduced to one fixed text, so the row's name in the trace is what
  // tells which step failed.
  if (!st) return core::fail_other("Template store failed");
  return {};
}

// The folder and the servers come in as arguments because the table is built before any row's data
// folder exists.
struct Writer {
  const char* name;
  // Writes through the program's own code; the file written, or the failure.
  std::function<core::Result<fs::path>(const test_support::TempDataDir&, Servers&)> write;
  std::string expected;  // the written file's content; empty: not compared
};

// Pairs a step's outcome with the path it should have written: a failure wins, otherwise the path
// is passed on unchecked for the test to read.
core::Result<fs::path> done(core::Status st, fs::path written) {
  if (!st) return core::fail(st.error());
  return written;
}

// Lambdas with several returns spell out the Result type in each, since a lambda's return type can
// be deduced only when they all agree.
std::vector<Writer> writers() {
  namespace tsf = template_store_fixture;
  return {
      {"installed-version",
       [](const Data& d, Servers&) {
         // Takes no folder, so the row relies on the current TempDataDir being the program's data
         // folder.
         auto check = install::check_installed_version();
         if (!check) return core::Result<fs::path>(core::fail(check.error()));
         return core::Result<fs::path>(d.data_dir() / "installed-version");
       },
       "0.10.8"},
      {"shell-protocol.conf and the desktop entry",
       [](const Data& d, Servers&) {
         fs::path bin = d.root() / "bin";
         // Small scripts that just exit 0 take the place of the desktop tools, so registering
         // works on a machine without them and does not touch the real desktop database.
         for (const char* tool : {"xdg-mime", "update-desktop-database"}) {
           fs::create_directories(bin);
           std::ofstream(bin / tool) << "#!/bin/sh\nexit 0\n";
           fs::permissions(bin / tool, fs::perms::owner_all);
         }
         // The scripts' folder goes in front so that they are found first; the old PATH stays
         // behind it for other commands.
         test_support::ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
         // Desktop entries belong under XDG_DATA_HOME, so this keeps them in the test's folder and
         // out of the user's home.
         test_support::ScopedEnv xdg("XDG_DATA_HOME", (d.root() / "xdg-data").string());
         return done(install::register_url_protocol_once(), d.data_dir() / "shell-protocol.conf");
       },
       "0.10.8"},
      {"session.dpapi and its key",
       [](const Data& d, Servers&) {
         session::AccountSession s;
         s.userId = "u1";
         return done(session::save_session(d.data_dir() / "session.dpapi", s), d.data_dir() / "session.dpapi");
       },
       ""},
      {"installation-id",
       [](const Data& d, Servers&) {
         // The folder is fresh, so there is no id to read and the call has to create and write
         // one.
         auto id = cloud::read_or_create_installation_id();
         if (!id) return core::Result<fs::path>(core::fail(id.error()));
         return core::Result<fs::path>(d.data_dir() / "installation-id");
       },
       ""},
      {"camera.conf",
       [](const Data& d, Servers&) {
         // An empty selection is still written, as a single newline, so the row has content to
         // compare.
         return done(camera::save_selected_camera(d.data_dir(), "", {}), d.data_dir() / "camera.conf");
       },
       "\n"},
      {"print-copies.conf",
       [](const Data& d, Servers&) {
         return done(print::save_print_copies(d.data_dir(), 3), d.data_dir() / "print-copies.conf");
       },
       "3"},
      {"ICC profile and print-icc.conf",
       [](const Data& d, Servers&) {
         fs::path source = d.root() / "profile.icc";
         // This write goes through the hook as well. Its names lie beside the source, which does
         // no harm: the test asks for just one name beside the target.
         write(source, test_support::srgb_profile_bytes());
         return done(print::import_icc_profile(d.data_dir(), source), d.data_dir() / "print-icc.conf");
       },
       ""},
      {"custom countdown sound",
       [](const Data& d, Servers&) {
         fs::path source = d.root() / "one.mp3";
         write(source, "ID3 custom");
         return done(sound::import_custom_clip(d.data_dir(), 1, source), d.data_dir() / "Custom Sounds" / "1.mp3");
       },
       "ID3 custom"},
      {"preset countdown sound",
       [](const Data& d, Servers&) {
         // Resolving a preset clip also writes it into the data folder, which is why a lookup
         // appears among the writers.
         auto clip = sound::resolve_countdown_clip(d.data_dir(), sound::default_sound_settings(), 1);
         if (!clip) return core::Result<fs::path>(core::fail(clip.error()));
         // If there is no clip, the empty path fails the folder check at the end of the test.
         return core::Result<fs::path>(clip->value_or(fs::path()));
       },
       ""},
      {"preview cache",
       [](const Data& d, Servers&) {
         // The space ends the last hex escape: the "c" of "cached" is itself a hex digit and would
         // be read as part of it.
         const std::string jpeg = "\xFF\xD8\xFF cached";
         fs::path target = d.data_dir() / "preview-cache" / "p.jpg";
         return done(preview_cache::write_file_atomic(
                         target, std::span(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size())),
                     target);
       },
       "\xFF\xD8\xFF cached"},
      {"Template package",
       [](const Data& d, Servers&) {
         fs::path root = d.data_dir() / "templates";
         auto bytes = tsf::package_bytes(tsf::doc_named(tsf::kIdA, "A"));
         // Storing takes the root and the account apart, while package_path wants the account's
         // folder, hence root / "acct".
         return done(as_core(template_sync::store_template_package(root, "acct", tsf::kIdA, bytes)),
                     template_sync::package_path(root / "acct", tsf::kIdA));
       },
       ""},
      {"exported Template package",
       [](const Data& d, Servers&) {
         fs::path root = d.data_dir() / "templates";
         auto bytes = tsf::package_bytes(tsf::doc_named(tsf::kIdB, "B"));
         fs::path dest = d.root() / "export" / "b.divuvaruve-template";
         fs::create_directories(dest.parent_path());
         auto stored = template_sync::store_template_package(root, "acct", tsf::kIdB, bytes);
         // Export needs the stored package, so a failed store is passed on as the outcome. Storing
         // uses temporary names too, but in the templates folder; only the export's own name can
         // satisfy the check beside dest.
         auto exported = stored ? template_sync::export_template_package(root, "acct", tsf::kIdB, dest) : stored;
         return done(as_core(exported), dest);
       },
       ""},
      {"saved Result",
       [](const Data&, Servers&) {
         // The slot covers the whole 60 x 40 Template, and the 120 x 80 photo below has the same
         // 3:2 shape.
         nlohmann::json slot = {{"x", 0}, {"y", 0}, {"width", 60}, {"height", 40}};
         templates::TemplatePackage package;
         package.document = {
             {"id", "tmpl-1"}, {"width", 60}, {"height", 40}, {"slots", {slot}}, {"imageUrl", "assets/base.png"}};
         package.assets["assets/base.png"] = image::encode_png(image::RgbaImage(60, 40, 0, 0, 0, 0)).value();
         std::vector<results::Photo> photos{
             image::encode_jpeg(image::RgbaImage(120, 80, 230, 20, 20, 255), 90).value()};
         auto saved = results::save_new_result(core::results_dir().value(), "acc_1", "evt-1", "tmpl-1", package, photos,
                                               "https://gallery.example");
         if (!saved) return core::Result<fs::path>(core::fail_other(saved.error().text()));
         return core::Result<fs::path>(saved->resultPath);
       },
       ""},
      {"edited Result in the upload queue",
       [](const Data&, Servers&) {
         auto folder = core::results_dir().value() / "acct1" / "ev1" / "r1";
         upload_queue::LocalResult r{"r1", "img_12345", "abcdefghijklmnopqrstu", folder / "result.png", {}};
         // The Result's files must exist under the account, Event and Result folders before it is
         // queued and edited.
         write(r.result_path, "png");
         r.original_paths.push_back(folder / "original-1.jpg");
         write(r.original_paths.back(), "jpg");
         upload_queue::UploadQueue q;
         (void)upload_queue::enqueue_photo_result(q, r, "ev1", "tpl1");
         // The edit receives the file's bytes and returns the new ones, "png" becoming
         // "png+sepia". These are plain text, not an image.
         auto edited = upload_queue::edit_queued_result(
             q, "acct1", "r1", [](const std::string& png) -> core::Result<std::string> { return png + "+sepia"; });
         if (!edited) return core::Result<fs::path>(core::fail(edited.error()));
         return core::Result<fs::path>(*edited);
       },
       "png+sepia"},
      {"Video AI output download",
       [](const Data& d, Servers& s) {
         auto client = api::new_client(s.backend.origin());
         if (!client) return core::Result<fs::path>(core::fail_other("no client"));
         fs::path dest = d.data_dir() / "video-ai" / "out.mp4";
         // The ids must match the route the fake back end answers, /api/ai-output/u1/j1/video.
         auto got = api::download_video_ai_output(*client, "u1", "j1", dest);
         if (!got) return core::Result<fs::path>(core::fail_other(api::api_error_display(got.error())));
         return core::Result<fs::path>(dest);
       },
       "0000ftypisom" + std::string(2000, 'v')},
      {"update installer download",
       [](const Data& d, Servers& s) {
         // Digest and size are taken from the bytes the feed serves, so the manifest agrees with
         // the download. The file name joined to the feed's address gives the route
         // /release/setup.exe.
         auto_update::UpdateManifest m{"0.10.9", "setup.exe", sha512_base64(s.installer), s.installer.size()};
         auto got = auto_update::download_installer(s.feed_url(), m, d.data_dir() / "updates");
         if (!got) return core::Result<fs::path>(core::fail_other(got.error()));
         return core::Result<fs::path>(*got);
       },
       std::string(4096, 'i')},
  };
}

TEST(TemporaryNames, ALinkPlantedAtEveryTemporaryNameIsNeverFollowed) {
  Servers servers;
  for (const auto& w : writers()) {
    SCOPED_TRACE(w.name);
    // A new folder for each row, so a file left by an earlier writer cannot stand in for this
    // one's.
    test_support::TempDataDir data;
    const fs::path victim = data.root() / "outside.txt";
    // Written before the planter exists, or its temporary names would be counted as the writer's.
    write(victim, "outside");
    // Declared after data, so the hook is cleared and the links removed before the folder goes.
    LinkPlanter planter(victim);

    auto written = w.write(data, servers);
    // A failure here ends the whole test, so the rows after it are not run.
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_EQ(read(victim), "outside");
    // A writer that renamed the planted link into place would leave the target as a link.
    EXPECT_FALSE(fs::is_symlink(*written));
    if (!w.expected.empty()) {
      EXPECT_EQ(read(*written), w.expected);
    }

    // Each write went through a fresh hidden ".tmp" name beside its target, and none is left over.
    auto names = planter.names();
    ASSERT_FALSE(names.empty());
    EXPECT_GT(planter.planted(), 0u);
    for (const auto& n : names) {
      SCOPED_TRACE(n.string());
      EXPECT_EQ(n.extension(), ".tmp");
      EXPECT_EQ(n.filename().string().front(), '.');
      // symlink_status looks at the name itself, not at what it points to. A planted link still
      // lying there is therefore no regular file and passes, while a forgotten temporary file
      // fails.
      EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(n)));
    }
    // At least one sits beside the written file, or in its folder's temporary twin that is renamed
    // into place (a Result's).
    const fs::path folder = written->parent_path(), twin = folder.string() + ".tmp";
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [&](const fs::path& n) { return n.parent_path() == folder || n.parent_path() == twin; }));
  }
}

}  // namespace
