// boothdesk-standin: the stand-in back end as a program of its own, and the sign-in that points a
// booth's data folder at it.
//
//   boothdesk-standin serve [--state DIR] [--ready-file FILE] [--print-queue]
//       Listens on 127.0.0.1 (a free port) until SIGINT or SIGTERM, keeping its state in DIR
//       (default ./standin-state; a history.json there is the account's Cloud History). With --print-queue it also
//       starts a private print queue (a cupsd in front of a printer that keeps every document), when this machine lets
//       it. Once it answers, FILE receives "key=value" lines: origin, and with a print queue cups_server, printer and
//       prints (the folder the printed documents are copied to).
//   boothdesk-standin sign-in [--state DIR]
//       Signs the booth of this environment (LOCALAPPDATA) in to the back end named by
//       DIVUVARUVE_API_ORIGIN with the account of DIR, as the sign-in form does, and makes the
//       account's first Event the active one.
#include <signal.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/fsutil.h"
#include "cloud/auth.h"
#include "cloud/events.h"
#include "fakes/print_harness.h"
#include "platform/env.h"
#include "standin.h"

namespace fs = std::filesystem;

namespace {

struct Args {
  std::string command;
  fs::path state = "standin-state";
  std::optional<fs::path> ready_file;
  bool print_queue = false;
};

int usage() {
  std::fputs(
      "usage: boothdesk-standin serve [--state DIR] [--ready-file FILE] [--print-queue]\n"
      "       boothdesk-standin sign-in [--state DIR]\n",
      stderr);
  return 2;
}

std::optional<Args> parse(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  Args a;
  a.command = argv[1];
  if (a.command != "serve" && a.command != "sign-in") return std::nullopt;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--state" && i + 1 < argc) {
      a.state = argv[++i];
    } else if (arg == "--ready-file" && i + 1 < argc && a.command == "serve") {
      a.ready_file = argv[++i];
    } else if (arg == "--print-queue" && a.command == "serve") {
      a.print_queue = true;
    } else {
      return std::nullopt;
    }
  }
  return a;
}

// Copies the documents the private printer kept that are not in `to` yet.
void copy_prints(const print_harness::PrivateCups& cups, const fs::path& to, std::set<fs::path>& copied) {
  for (const auto& doc : cups.kept_documents()) {
    if (copied.contains(doc)) continue;
    std::error_code ec;
    fs::create_directories(to, ec);
    fs::copy_file(doc, to / doc.filename(), fs::copy_options::overwrite_existing, ec);
    if (!ec) copied.insert(doc);
  }
}

int serve(const Args& args) {
  // Signals are taken by sigtimedwait below; every thread started from here on inherits the mask.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  auto standin = standin::Standin::open(args.state);
  if (!standin) {
    std::fprintf(stderr, "boothdesk-standin: %s\n", standin.error().text.c_str());
    return 1;
  }
  const fs::path state = fs::absolute(args.state);
  std::string ready = fmt::format("origin={}\n", (*standin)->origin());
  std::printf("Stand-in back end at %s (state in %s)\n", (*standin)->origin().c_str(), state.c_str());
  std::printf("Sign in with %s / %s\n", (*standin)->account().email.c_str(), (*standin)->account().password.c_str());

  std::optional<print_harness::PrivateCups> cups;
  const fs::path prints = state / "prints";
  if (args.print_queue) {
    cups.emplace();
    if (cups->ok()) {
      ready += fmt::format("cups_server={}\nprinter={}\nprints={}\n", cups->server(), cups->queue(), prints.string());
      std::printf("Private print queue \"%s\" at %s; printed documents are copied to %s\n", cups->queue().c_str(),
                  cups->server().c_str(), prints.c_str());
    } else {
      std::printf("No private print queue: %s\n", cups->why().c_str());
      cups.reset();
    }
  }
  std::fflush(stdout);
  if (args.ready_file) {
    if (auto st = fsutil::write_file_atomic(*args.ready_file, ready); !st) {
      std::fprintf(stderr, "boothdesk-standin: %s\n", st.error().text.c_str());
      return 1;
    }
  }

  std::set<fs::path> copied;
  const timespec tick{1, 0};
  while (true) {
    const int sig = sigtimedwait(&stop, nullptr, &tick);
    if (auto st = (*standin)->save(); !st) std::fprintf(stderr, "boothdesk-standin: %s\n", st.error().text.c_str());
    if (cups) copy_prints(*cups, prints, copied);
    if (sig == SIGINT || sig == SIGTERM) break;
  }
  return 0;
}

int sign_in(const Args& args) {
  if (!platform::env("DIVUVARUVE_API_ORIGIN")) {
    std::fputs("boothdesk-standin: set DIVUVARUVE_API_ORIGIN to the stand-in's origin\n", stderr);
    return 2;
  }
  auto account = fsutil::read_file(args.state / "account.json", 1u << 20);
  if (!account) {
    std::fprintf(stderr, "boothdesk-standin: %s: %s\n", (args.state / "account.json").c_str(),
                 account.error().text.c_str());
    return 1;
  }
  const auto doc = nlohmann::json::parse(*account, nullptr, false);
  if (!doc.is_object() || !doc.value("email", nlohmann::json()).is_string() ||
      !doc.value("password", nlohmann::json()).is_string()) {
    std::fputs("boothdesk-standin: account.json needs \"email\" and \"password\"\n", stderr);
    return 1;
  }
  auto signed_in = auth::sign_in_with_email(doc["email"].get<std::string>(), doc["password"].get<std::string>());
  if (!signed_in) {
    std::fprintf(stderr, "boothdesk-standin: sign-in failed: %s\n", api::api_error_display(signed_in.error()).c_str());
    return 1;
  }
  std::string active = "none";
  for (const auto& event : signed_in->events) {
    if (!event.is_object() || !event.value("id", nlohmann::json()).is_string()) continue;
    const std::string id = event["id"].get<std::string>();
    if (auto st = auth::select_active_event(signed_in->account_id, id, signed_in->events); !st) {
      std::fprintf(stderr, "boothdesk-standin: could not make Event %s active: %s\n", id.c_str(),
                   api::api_error_display(st.error()).c_str());
      return 1;
    }
    active = event.value("name", id);
    break;
  }
  std::printf("Signed in as %s; active Event: %s\n", signed_in->account_name.c_str(), active.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    auto args = parse(argc, argv);
    if (!args) return usage();
    return args->command == "serve" ? serve(*args) : sign_in(*args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "boothdesk-standin: %s\n", e.what());
    return 1;
  }
}
