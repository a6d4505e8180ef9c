/*
 * Keeps each account's upload queue as one JSON document in the store: reads and writes that
 * document, builds and checks the jobs in it, and moves jobs between statuses. A load goes from
 * the store's text through FastReader, with the JSON library as fallback, into QueueReader, whose
 * callbacks fill the jobs directly. A process-wide cache holds the last queue with its stamp, so a
 * load whose stamp still matches skips the parsing. update_queue is the path for a change: it
 * holds the account's lock, borrows the cached queue, runs the callback and writes the result
 * before handing the queue back. The enqueue, edit, retry and remove functions only alter the
 * UploadQueue they are given, so their callers must have it stored.
 */
#include "uploads/upload_queue.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include "base/fsutil.h"
#include "base/jsonutil.h"
#include "base/textutil.h"
#include "base/uuid.h"
#include "core/core.h"
#include "store/store.h"

namespace upload_queue {
namespace {

using nlohmann::ordered_json;
using json = nlohmann::json;

// ---- the document, read and written in one pass ----
//
// The queue is read with the JSON reader's event interface straight into the jobs, without a tree
// of the document in between, and written straight into one string. A job's members are noted as
// they come (in any order, the last of a repeated key winning) and checked in the order of the
// record once its object closes, so that the first failure named is the one the record's order
// gives. A syntax error anywhere wins over such a failure, as the document is read whole first.

enum Field : std::uint8_t {
  // The values index kFieldNames, seen_ and numbers_, so a new member needs its place in both this
  // list and the name table. kUnknownField equals kFieldCount, one past the end of those arrays,
  // and must be ruled out before it is used as an index.
  kId,
  kEventId,
  kTemplateId,
  kPrintId,
  kShareCode,
  kResultPath,
  kOriginalPaths,
  kRemoteResultId,
  kNextOriginal,
  kStatus,
  kAttempts,
  kError,
  kMode,
  kProcessingReceipt,
  kAiJobIds,
  kAuthorizationId,
  kSourceJobId,
  kLivePath,
  kProgress,
  kFieldCount,
  kUnknownField = kFieldCount,
};

// Same order as Field: field_of turns the position of a match into the enum value, and the failure
// texts take the name back by that value.
constexpr const char* kFieldNames[kFieldCount] = {"id",
                                                  "event_id",
                                                  "template_id",
                                                  "print_id",
                                                  "share_code",
                                                  "result_path",
                                                  "original_paths",
                                                  "remote_result_id",
                                                  "next_original",
                                                  "status",
                                                  "attempts",
                                                  "error",
                                                  "mode",
                                                  "processing_receipt",
                                                  "ai_job_ids",
                                                  "authorization_id",
                                                  "source_job_id",
                                                  "live_path",
                                                  "progress"};

// An unlisted key gives kUnknownField; its value is read past without a failure, so a document
// with additional members still loads.
Field field_of(std::string_view key) {
  for (std::uint8_t i = 0; i < kFieldCount; ++i)
    if (key == kFieldNames[i]) return static_cast<Field>(i);
  return kUnknownField;
}

// The optional texts in the order the reader keeps them.
constexpr Field kOptionalFields[5] = {kRemoteResultId, kError, kProcessingReceipt, kAuthorizationId, kSourceJobId};

// What a member held, as far as its check needs to know.
enum class Seen : std::uint8_t { Absent, Null, Text, Unsigned, Negative, Other, List, BadList };

// A state machine over the parser's events: at_ says where in the document the next event lands,
// skip_ counts the open containers being ignored, and in_list_ is set inside a list of texts. For
// {"jobs":[{"id":"a"}]} at_ runs Start, Root, RootMember, Jobs, Job, JobMember, Job, Jobs, Root,
// Done. A value of the wrong shape is noted and the callback still returns true, because stopping
// there would hide a later syntax error.
class QueueReader final : public nlohmann::json_sax<json> {
 public:
  UploadQueue queue;
  std::optional<std::string> failure;  // the first check that failed, in record order
  std::optional<std::string> syntax;   // the reader's own message

  bool null() override { return value(Seen::Null); }
  bool boolean(bool) override { return value(Seen::Other); }
  // The reader gives signed integers only for a leading minus: "-0" is no unsigned number either.
  bool number_integer(number_integer_t v) override { return value(v < 0 ? Seen::Negative : Seen::Other, v); }
  // The unsigned argument selects the second overload of value(), which keeps the full 64-bit
  // range; next_original may use all of it.
  bool number_unsigned(number_unsigned_t v) override { return value(Seen::Unsigned, v); }
  // A number with a fraction or exponent counts as the wrong type even when its value is whole, so
  // 1.0 does not pass for an unsigned integer.
  bool number_float(number_float_t, const string_t&) override { return value(Seen::Other); }
  bool binary(binary_t&) override { return value(Seen::Other); }
  bool string(string_t& text) override {
    // Must come before the member branch: inside a list at_ is still JobMember, and the text would
    // otherwise be taken for the member's own value.
    if (skip_ == 0 && in_list_) {
      list_target()->push_back(std::move(text));
      return true;
    }
    // A text is noted as Text even for a number or list member. text_target() then gives null and
    // the text is dropped, and check_members reports the wrong type when the job closes.
    if (skip_ == 0 && at_ == At::JobMember && member_ != kUnknownField) {
      seen_[member_] = Seen::Text;
      if (std::string* target = text_target()) *target = std::move(text);
      at_ = At::Job;
      return true;
    }
    return value(Seen::Other);
  }
  // The order of the tests matters, since enter() changes the state: it may run only when nothing
  // is being skipped and no list is open. An object inside a list spoils that list, and its
  // content is then skipped.
  bool start_object(std::size_t) override {
    if (skip_ == 0 && in_list_) seen_[member_] = Seen::BadList;
    if (skip_ > 0 || in_list_ || !enter()) ++skip_;
    return true;
  }
  // Closes either a skipped container or one that enter() opened. Only the outermost skipped one,
  // where skip_ falls back to 0, counts as the end of a value.
  bool end_object() override {
    if (skip_ > 0) {
      if (--skip_ == 0) after_skipped();
      return true;
    }
    if (at_ == At::Job) {
      finish_job();
      at_ = At::Jobs;
    } else {
      at_ = At::Done;
    }
    return true;
  }
  bool start_array(std::size_t) override {
    if (skip_ > 0) {
      ++skip_;
      return true;
    }
    // Only an array under the root key "jobs" opens the job list. An array under another root key
    // falls through to the skipping below.
    if (at_ == At::RootMember && jobs_key_) {
      at_ = At::Jobs;
      jobs_seen_ = Seen::List;
      return true;
    }
    if (at_ == At::JobMember && (member_ == kOriginalPaths || member_ == kAiJobIds)) {
      seen_[member_] = Seen::List;
      // A repeated key starts its list again, so {"ai_job_ids":["a"],"ai_job_ids":["b"]} leaves
      // only "b". For original_paths this also drops what an earlier job may have left in
      // originals_.
      list_target()->clear();
      in_list_ = true;
      return true;
    }
    if (in_list_) seen_[member_] = Seen::BadList;
    ++skip_;
    return true;
  }
  bool end_array() override {
    if (skip_ > 0) {
      if (--skip_ == 0) after_skipped();
      return true;
    }
    if (in_list_) {
      in_list_ = false;
      at_ = At::Job;
    } else if (at_ == At::Jobs) {
      at_ = At::Root;
    }
    return true;
  }
  bool key(string_t& name) override { return key_view(name); }
  // Takes a view so that FastReader can pass its reused key buffer. Keys inside a skipped value
  // are ignored, since they would otherwise overwrite member_ while the outer member is still
  // open.
  bool key_view(std::string_view name) {
    if (skip_ > 0) return true;
    if (at_ == At::Root) {
      jobs_key_ = name == "jobs";
      if (jobs_key_) {  // a repeated key: the last one counts
        queue.jobs.clear();
        jobs_failure_.reset();
        // Stands until an array opens, so that a value of another kind is reported as the wrong
        // type and not as a missing field.
        jobs_seen_ = Seen::Other;
      }
      at_ = At::RootMember;
    } else if (at_ == At::Job) {
      member_ = field_of(name);
      at_ = At::JobMember;
    }
    return true;
  }
  // Returning false ends the library's parsing. The message is kept apart from the job failures
  // because result() gives it precedence.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    syntax = e.what();
    return false;
  }

  // The outcome once the whole text was read.
  core::Result<UploadQueue> result() {
    // Goes from the outside in: syntax, the root's kind, the presence and kind of `jobs`, then the
    // first failed job. The queue is moved out at the end, so this is to be called once per
    // reader.
    if (syntax) return core::fail_other(*syntax);
    if (!root_object_) return core::fail_other("invalid type: expected a map");
    if (jobs_seen_ == Seen::Absent) return core::fail_other("missing field `jobs`");
    if (jobs_seen_ != Seen::List) return core::fail_other("invalid type for `jobs`: expected a sequence");
    if (jobs_failure_) return core::fail_other(*jobs_failure_);
    return std::move(queue);
  }

 private:
  // RootMember and JobMember mean that a key was read and its value is awaited; once the value is
  // complete the state falls back to Root or Job.
  enum class At : std::uint8_t { Start, Root, RootMember, Jobs, Job, JobMember, Done };

  // A scalar (or a value the reader does not look into) where the reader stands.
  bool value(Seen seen, std::int64_t number = 0) {
    if (skip_ > 0) return true;
    // Texts in a list were taken by string(), so a scalar that arrives here is of the wrong kind.
    // BadList stays when the list closes: [1,"a"] is refused although its last item is a text.
    if (in_list_) {
      seen_[member_] = Seen::BadList;
      return true;
    }
    switch (at_) {
      case At::RootMember:
        if (jobs_key_) jobs_seen_ = Seen::Other;
        at_ = At::Root;
        break;
      case At::Jobs:
        note_job_failure("invalid type for job: expected a map");
        break;
      case At::JobMember:
        if (member_ != kUnknownField) {
          seen_[member_] = seen;
          numbers_[member_] = static_cast<std::uint64_t>(number);
        }
        at_ = At::Job;
        break;
      // At Start this is a document that is only a scalar, such as 5. root_object_ then stays
      // false, and result() says that a map was expected.
      default:
        break;
    }
    return true;
  }
  // Only a known job member needs the number itself. In all other places just the kind of value
  // matters, so the call goes on to the signed overload with 0, which also moves at_ on after an
  // unknown member.
  bool value(Seen seen, std::uint64_t number) {
    if (skip_ == 0 && !in_list_ && at_ == At::JobMember && member_ != kUnknownField) {
      seen_[member_] = seen;
      numbers_[member_] = number;
      at_ = At::Job;
      return true;
    }
    return value(seen, std::int64_t{0});
  }

  // An object opens: false when it is one the reader does not look into.
  bool enter() {
    switch (at_) {
      case At::Start:
        root_object_ = true;
        at_ = At::Root;
        return true;
      case At::Jobs:
        // job_ and seen_ start afresh for each job, while numbers_ and the text buffers keep the
        // values of the job before. They may therefore be read only after seen_ shows that this
        // job set them.
        job_ = UploadJob{};
        seen_.fill(Seen::Absent);
        at_ = At::Job;
        return true;
      default:
        return false;
    }
  }
  // A value the reader did not look into has closed.
  void after_skipped() {
    // The list is still open, and start_object has already marked it as bad; at_ must stay until
    // end_array closes the list.
    if (in_list_) return;
    switch (at_) {
      case At::RootMember:
        if (jobs_key_) jobs_seen_ = Seen::Other;
        at_ = At::Root;
        break;
      case At::Jobs:
        note_job_failure("invalid type for job: expected a map");
        break;
      case At::JobMember:
        if (member_ != kUnknownField) seen_[member_] = Seen::Other;
        at_ = At::Job;
        break;
      default:
        break;
    }
  }

  // Keeps the first failure in document order; later ones are dropped.
  void note_job_failure(std::string text) {
    if (!jobs_failure_) jobs_failure_ = std::move(text);
  }

  // Paths and optional texts go to side buffers, because their members in UploadJob are not plain
  // strings; finish_job moves them over once the checks pass. Number and list members have no text
  // target and give null.
  std::string* text_target() {
    switch (member_) {
      case kId:
        return &job_.id;
      case kEventId:
        return &job_.event_id;
      case kTemplateId:
        return &job_.template_id;
      case kPrintId:
        return &job_.print_id;
      case kShareCode:
        return &job_.share_code;
      case kResultPath:
        return &path_text_[0];
      case kRemoteResultId:
        return &optional_text_[0];
      case kStatus:
        return &job_.status;
      case kError:
        return &optional_text_[1];
      case kMode:
        return &job_.mode;
      case kProcessingReceipt:
        return &optional_text_[2];
      case kAuthorizationId:
        return &optional_text_[3];
      case kSourceJobId:
        return &optional_text_[4];
      case kLivePath:
        return &path_text_[1];
      default:
        return nullptr;
    }
  }
  // Valid only while member_ is one of the two list members; any other member would be taken for
  // ai_job_ids.
  std::vector<std::string>* list_target() { return member_ == kOriginalPaths ? &originals_ : &job_.ai_job_ids; }

  // Checks a closed job in the record's order and keeps it.
  void finish_job() {
    // One failed job fails the whole document, so the jobs after it are neither checked nor kept.
    if (jobs_failure_) return;
    std::optional<std::string> fail = check_members();
    if (fail) {
      jobs_failure_ = std::move(fail);
      return;
    }
    job_.result_path = std::move(path_text_[0]);
    job_.original_paths.reserve(originals_.size());
    for (auto& p : originals_) job_.original_paths.emplace_back(std::move(p));
    originals_.clear();
    // The order must match kOptionalFields and the optional_text_ indices in text_target(): index
    // 2, for example, is processing_receipt in all three. A null leaves the optional empty,
    // because only Text is moved.
    std::optional<std::string>* outs[] = {&job_.remote_result_id, &job_.error, &job_.processing_receipt,
                                          &job_.authorization_id, &job_.source_job_id};
    for (std::size_t i = 0; i < std::size(outs); ++i)
      if (seen_[kOptionalFields[i]] == Seen::Text) *outs[i] = std::move(optional_text_[i]);
    if (seen_[kLivePath] == Seen::Text) job_.live_path = std::filesystem::path(std::move(path_text_[1]));
    // next_original and attempts are required, so a job that passed the checks has set both and no
    // number of an earlier job can slip in.
    job_.next_original = numbers_[kNextOriginal];
    // check_members has limited attempts to 4294967295 and progress to 255, so neither cast loses
    // bits.
    job_.attempts = static_cast<std::uint32_t>(numbers_[kAttempts]);
    if (seen_[kProgress] != Seen::Absent) job_.progress = static_cast<std::uint8_t>(numbers_[kProgress]);
    // A document without `mode` loads as a photo job. A null mode never gets here, as
    // check_members refuses it.
    if (seen_[kMode] == Seen::Absent) job_.mode = "photo";
    if (seen_[kAiJobIds] == Seen::Absent) job_.ai_job_ids.clear();
    queue.jobs.push_back(std::move(job_));
  }

  std::optional<std::string> check_members() const {
    // Null passes for an optional text, except for mode, which may be left out but not null. A
    // required text must be there as a text.
    auto text = [&](Field f, bool required) -> std::optional<std::string> {
      Seen s = seen_[f];
      if (s == Seen::Absent)
        return required ? std::optional(std::string("missing field `") + kFieldNames[f] + "`") : std::nullopt;
      if (s == Seen::Text || (!required && s == Seen::Null && f != kMode)) return std::nullopt;
      return std::string("invalid type for `") + kFieldNames[f] + "`: expected a string";
    };
    // Tells a value that is no list ("expected a sequence") from a list with a wrong item
    // ("expected a string"). Null is refused even for the optional list.
    auto list = [&](Field f, bool required) -> std::optional<std::string> {
      Seen s = seen_[f];
      if (s == Seen::Absent)
        return required ? std::optional(std::string("missing field `") + kFieldNames[f] + "`") : std::nullopt;
      if (s == Seen::List) return std::nullopt;
      if (s == Seen::BadList) return std::string("invalid type for `") + kFieldNames[f] + "`: expected a string";
      return std::string("invalid type for `") + kFieldNames[f] + "`: expected a sequence";
    };
    // For attempts, 4294967296 is Unsigned but above the limit and gives "number out of range"; -1
    // gives the message for a negative value, and "1" in quotes the one for a wrong type.
    auto number = [&](Field f, bool required, std::uint64_t max) -> std::optional<std::string> {
      Seen s = seen_[f];
      if (s == Seen::Absent)
        return required ? std::optional(std::string("missing field `") + kFieldNames[f] + "`") : std::nullopt;
      if (s == Seen::Unsigned && numbers_[f] <= max) return std::nullopt;
      if (s == Seen::Negative)
        return std::string("invalid value for `") + kFieldNames[f] + "`: expected an unsigned integer";
      if (s == Seen::Unsigned) return std::string("invalid value for `") + kFieldNames[f] + "`: number out of range";
      return std::string("invalid type for `") + kFieldNames[f] + "`: expected an unsigned integer";
    };
    // From here the checks follow the order of the Field list and stop at the first failure.
    // Changing their order changes which error a document with several faults reports.
    for (Field f : {kId, kEventId, kTemplateId, kPrintId, kShareCode, kResultPath})
      if (auto e = text(f, true)) return e;
    if (auto e = list(kOriginalPaths, true)) return e;
    if (auto e = text(kRemoteResultId, false)) return e;
    if (auto e = number(kNextOriginal, true, std::numeric_limits<std::uint64_t>::max())) return e;
    if (auto e = text(kStatus, true)) return e;
    if (auto e = number(kAttempts, true, std::numeric_limits<std::uint32_t>::max())) return e;
    if (auto e = text(kError, false)) return e;
    if (auto e = text(kMode, false)) return e;
    if (auto e = text(kProcessingReceipt, false)) return e;
    if (auto e = list(kAiJobIds, false)) return e;
    for (Field f : {kAuthorizationId, kSourceJobId, kLivePath})
      if (auto e = text(f, false)) return e;
    return number(kProgress, false, std::numeric_limits<std::uint8_t>::max());
  }

  At at_ = At::Start;
  int skip_ = 0;  // depth inside a value the reader does not look into
  bool root_object_ = false;
  // Whether the latest root key was "jobs"; values under other root keys leave jobs_seen_ alone.
  bool jobs_key_ = false;
  Seen jobs_seen_ = Seen::Absent;
  std::optional<std::string> jobs_failure_;
  bool in_list_ = false;
  Field member_ = kUnknownField;
  UploadJob job_;
  // The latest kind of value per member in the current job. It decides which entries of numbers_
  // and the text buffers hold something of this job.
  std::array<Seen, kFieldCount> seen_{};
  std::array<std::uint64_t, kFieldCount> numbers_{};
  // Index 0 is result_path, index 1 is live_path.
  std::string path_text_[2];
  std::string optional_text_[5];
  std::vector<std::string> originals_;
};

// Appends `text` as a JSON string, escaped as the JSON writer escapes it (UTF-8 kept as it is,
// control characters as \u00xx but for the five with short forms). Text that is not UTF-8 fails
// with the JSON writer's own message.
void put_text(std::string& out, std::string_view text) {
  // Copies runs of plain characters in one piece and breaks off only where an escape is needed.
  // For a"b the quote at index 1 copies "a", adds the escaped quote and sets `plain` to 2; the
  // append after the loop brings the "b".
  out += '"';
  bool ascii = true;
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Bytes of multi-byte characters stay in the run unchanged; the flag makes the end of the
    // function check the whole text.
    if (c >= 0x80) {
      ascii = false;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  }
  out.append(text.substr(plain));
  // Plain ASCII skips the check. When it fails, `out` already holds part of the text, so a caller
  // that catches the exception must discard the buffer, as write_queue does.
  if (!ascii && !textutil::valid_utf8(text)) {
    (void)ordered_json(std::string(text)).dump();  // throws the writer's own error
    throw std::runtime_error("invalid UTF-8 text");
  }
  out += '"';
}

void put_optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    put_text(out, *text);
  } else {
    out += "null";
  }
}

// The largest 64-bit value has 20 digits, so the 24-byte buffer always suffices and the error code
// needs no test.
void put_number(std::string& out, std::uint64_t n) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

void put_text_list(std::string& out, const auto& items) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    if constexpr (std::is_same_v<std::decay_t<decltype(item)>, std::filesystem::path>) {
      put_text(out, item.native());
    } else {
      put_text(out, item);
    }
  }
  out += ']';
}

// Writes the members in the order of Field. An empty optional is written as null and not left out,
// which check_members accepts for these members. A member added here needs its Field entry and its
// handling in QueueReader, or it is lost on the next load.
void put_job(std::string& out, const UploadJob& j) {
  out += R"({"id":)";
  put_text(out, j.id);
  out += R"(,"event_id":)";
  put_text(out, j.event_id);
  out += R"(,"template_id":)";
  put_text(out, j.template_id);
  out += R"(,"print_id":)";
  put_text(out, j.print_id);
  out += R"(,"share_code":)";
  put_text(out, j.share_code);
  out += R"(,"result_path":)";
  put_text(out, j.result_path.native());
  out += R"(,"original_paths":)";
  put_text_list(out, j.original_paths);
  out += R"(,"remote_result_id":)";
  put_optional_text(out, j.remote_result_id);
  out += R"(,"next_original":)";
  put_number(out, j.next_original);
  out += R"(,"status":)";
  put_text(out, j.status);
  out += R"(,"attempts":)";
  put_number(out, j.attempts);
  out += R"(,"error":)";
  put_optional_text(out, j.error);
  out += R"(,"mode":)";
  put_text(out, j.mode);
  out += R"(,"processing_receipt":)";
  put_optional_text(out, j.processing_receipt);
  out += R"(,"ai_job_ids":)";
  put_text_list(out, j.ai_job_ids);
  out += R"(,"authorization_id":)";
  put_optional_text(out, j.authorization_id);
  out += R"(,"source_job_id":)";
  put_optional_text(out, j.source_job_id);
  out += R"(,"live_path":)";
  if (j.live_path) {
    put_text(out, j.live_path->native());
  } else {
    out += "null";
  }
  out += R"(,"progress":)";
  put_number(out, j.progress);
  out += '}';
}

// "img_" and at least four digits: img_1234 is the shortest that passes.
bool is_print_id(std::string_view s) {
  if (s.size() < 8 || s.substr(0, 4) != "img_") return false;
  for (char c : s.substr(4))
    if (c < '0' || c > '9') return false;
  return true;
}

// Exactly 21 ASCII letters or digits, compared by range so that the locale has no influence.
bool is_share_code(std::string_view s) {
  if (s.size() != 21) return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// Follows links, so a link to a regular file counts. A missing file or a failed lookup gives
// false.
bool names_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// canonical() needs the path to exist and resolves its links, so a missing file fails here and two
// results can be compared as real locations.
core::Result<std::filesystem::path> resolve(const std::filesystem::path& p) {
  std::error_code ec;
  auto r = std::filesystem::canonical(p, ec);
  if (ec) return core::fail_other(ec.message());
  return r;
}

// Component by component, each exactly.
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Both ends are given, so a path that is only the beginning of the other is not equal. No links
  // are resolved; callers that need real locations pass resolved paths.
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The extension without its dot and in its own case: "a.JPG" gives "JPG", while "a" and "a." give
// an empty text.
std::string extension_text(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  return ext.empty() ? std::string() : ext.substr(1);
}

// Ties a job's files to its identity: they must lie in <results>/<account>/<event>/<job>. The IDs
// become path components here, so check_job has to validate them before this call; a ".." would
// otherwise lead out of the folder.
core::Status check_result_folder(std::string_view account_id, const UploadJob& job) {
  auto results = core::results_dir();
  if (!results) return core::fail_other(results.error().text);
  auto folder = resolve(*results / std::string(account_id) / job.event_id / job.id);
  if (!folder) return core::fail(folder.error());
  auto result = resolve(job.result_path);
  if (!result) return core::fail(result.error());
  // Both sides are resolved, so a result.png that is a link to a file elsewhere does not match.
  if (!same_components(*result, *folder / "result.png")) return core::fail_other("Result path does not match account");
  for (std::size_t i = 0; i < job.original_paths.size(); ++i) {
    const auto& original = job.original_paths[i];
    std::string ext = extension_text(original);
    if (ext != "jpg" && ext != "png") return core::fail_other("Unsupported original file");
    auto resolved = resolve(original);
    if (!resolved) return core::fail(resolved.error());
    // The number is the position in the list plus one: the third original, if a jpg, must be
    // original-3.jpg. Neither a gap nor a changed order passes.
    auto expected = *folder / ("original-" + std::to_string(i + 1) + "." + ext);
    if (!same_components(*resolved, expected)) return core::fail_other("Original path does not match account");
  }
  return {};
}

core::Status check_studio_export(std::string_view account_id, const UploadJob& job) {
  auto data = core::app_data_dir();
  if (!data) return core::fail_other(data.error().text);
  auto result = resolve(job.result_path);
  if (!result) return core::fail(result.error());
  auto studio = resolve(*data / "studio-exports" / std::string(account_id) / job.event_id);
  if (!studio) return core::fail(studio.error());
  // Two levels up from the file must be the Event's folder, so the accepted form is <event>/<one
  // folder>/result.jpg, with that middle folder's name left open.
  if (result->filename() != "result.jpg" || !same_components(result->parent_path().parent_path(), *studio)) {
    return core::fail_other("Studio export path does not match account and Event");
  }
  return {};
}

// Gives one mutex per queue, made at first use and never removed, so the reference stays valid for
// the life of the process. map_mutex covers only the lookup; the caller locks the mutex it gets.
std::mutex& queue_lock(const std::string& key) {
  static std::mutex map_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> g(map_mutex);
  auto& slot = locks[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

core::Result<std::string> read_whole(const std::filesystem::path& p) { return fsutil::read_file(p, 1u << 30); }

}  // namespace

// One to 100 ASCII letters, digits, '-' or '_'. Without dots and slashes an ID can serve as a
// single path component, which queue_key and the folder checks rely on.
bool is_valid_id(std::string_view text) {
  if (text.empty() || text.size() > 100) return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// True for an empty list, so callers check the count themselves.
bool all_valid_ids(const std::vector<std::string>& ids) {
  return std::all_of(ids.begin(), ids.end(), [](const std::string& s) { return is_valid_id(s); });
}

// These modes take the short branch of check_job, without print ID, share code or originals, and
// are the only ones enqueue_external_upload accepts.
bool is_external_mode(std::string_view mode) {
  return mode == "animated" || mode == "faceswap" || mode == "reviewai" || mode == "horoscope";
}

// The modes whose jobs are queued here without originals; photo and ai jobs carry a list of them.
bool is_single_step_mode(std::string_view mode) { return is_external_mode(mode) || mode == "tethered"; }

// The ID is checked before it becomes part of a file name. The key names the stored document and
// also selects the lock and the cache entry, so all three must use this same text.
core::Result<std::string> queue_key(const std::filesystem::path& data_dir, std::string_view account_id) {
  if (!is_valid_id(account_id)) return core::fail_other("Invalid account ID");
  return store::key_of(data_dir / "upload-queue" / (std::string(account_id) + ".json"));
}

namespace {

// The document of `queue`, with where each job's object ends in it, written into `out` (whose
// memory is reused: a fresh buffer of a large queue costs more to fault in than to fill).
std::string write_document(const UploadQueue& queue, std::vector<std::size_t>* job_ends, std::string out = {}) {
  out.clear();
  // An estimate that only saves reallocations; longer jobs make the string grow as usual.
  out.reserve(16 + queue.jobs.size() * 700);
  out += R"({"jobs":[)";
  for (std::size_t i = 0; i < queue.jobs.size(); ++i) {
    if (i > 0) out += ',';
    put_job(out, queue.jobs[i]);
    // The offset just behind the job's closing brace, before any comma. The opening text takes 9
    // bytes, so a first job of 300 bytes ends at 309 and the second begins at 310.
    if (job_ends) job_ends->push_back(out.size());
  }
  out += "]}";
  return out;
}

// A document the loader takes: when `text` passes the limit, the oldest completed jobs leave it,
// one by one in queue order, until it fits; never a waiting, uploading or failed one. Nothing when
// even without every completed job it would not fit.
std::optional<std::string> fit_document(const UploadQueue& queue, std::string text,
                                        const std::vector<std::size_t>& job_ends) {
  // Works on offsets into the text already written: it first computes which jobs must go, then
  // copies the others as they stand. `job_ends` must therefore come from the same write_document
  // call as `text`.
  if (text.size() <= kMaxQueueBytes) return text;
  // Without the literal's closing zero byte: 9.
  constexpr std::size_t kJobsStart = sizeof(R"({"jobs":[)") - 1;
  std::vector<bool> dropped(queue.jobs.size(), false);
  std::size_t size = text.size(), kept = queue.jobs.size();
  for (std::size_t i = 0; i < queue.jobs.size() && size > kMaxQueueBytes; ++i) {
    if (queue.jobs[i].status != kCompleted) continue;
    std::size_t begin = i == 0 ? kJobsStart : job_ends[i - 1] + 1;
    std::size_t length = job_ends[i] - begin;
    // Dropping a 300-byte job frees 301 bytes while another job stays, but only 300 when it was
    // the last. This keeps `size` equal to the length of the document built below.
    size -= length + (kept > 1 ? 1 : 0);  // and one comma, while another job stays
    --kept;
    dropped[i] = true;
  }
  // Jobs that are not completed are never dropped, so the write has to fail instead.
  if (size > kMaxQueueBytes) return std::nullopt;
  std::string out;
  out.reserve(size);
  out += R"({"jobs":[)";
  bool first = true;
  for (std::size_t i = 0; i < queue.jobs.size(); ++i) {
    if (dropped[i]) continue;
    if (!first) out += ',';
    first = false;
    std::size_t begin = i == 0 ? kJobsStart : job_ends[i - 1] + 1;
    out.append(text, begin, job_ends[i] - begin);
  }
  out += "]}";
  return out;
}

}  // namespace

// Applies no size limit, and throws when a text is not valid UTF-8.
std::string to_json(const UploadQueue& queue) { return write_document(queue, nullptr); }

namespace {

// Reads well-formed JSON text into `reader` in one pass, much faster than the library's reader,
// which it leaves every doubt to: false at the first thing it does not take (a syntax error, a
// string that is not UTF-8, an escaped surrogate), and the caller reads the text again with the
// library, which then gives its own message or outcome.
class FastReader {
 public:
  // Keeps only pointers into `text`, which must outlive the reader. After a failed run() the
  // QueueReader holds a half-read document and cannot be used again.
  FastReader(std::string_view text, QueueReader& reader)
      : p_(text.data()), end_(text.data() + text.size()), r_(reader) {}

  bool run() {
    // A root that is a scalar leaves the stack empty, so the loop is skipped and only trailing
    // space may follow.
    if (!value()) return false;
    // Containers are walked with an explicit stack: '{' or '['.
    while (!stack_.empty()) {
      skip_space();
      if (p_ == end_) return false;
      const bool object = stack_.back() == '{';
      // The closing bracket is tested before the comma, which lets empty containers through. In
      // [1,] the comma is consumed first, and the bracket then arrives where a value is due and is
      // refused.
      if (*p_ == (object ? '}' : ']')) {
        ++p_;
        stack_.pop_back();
        if (object ? !r_.end_object() : !r_.end_array()) return false;
        if (!after_value()) return false;
        continue;
      }
      if (!first_) {
        if (*p_ != ',') return false;
        ++p_;
        skip_space();
      }
      first_ = false;
      if (object) {
        if (p_ == end_ || *p_ != '"' || !string_into(scratch_)) return false;
        // Keys go through the reused scratch_, as the reader only looks at them; values get a
        // string of their own, since the reader moves them away.
        if (!r_.key_view(scratch_)) return false;
        skip_space();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
      }
      if (!value()) return false;
    }
    skip_space();
    // Anything left after the root value makes the text invalid.
    return p_ == end_;
  }

 private:
  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // After a value inside a container, the next member or the container's end follows.
  bool after_value() {
    // One flag serves all depths: opening a container sets it, and a closed container is itself a
    // value, so its parent has at least one member from then on.
    first_ = false;
    return true;
  }

  // Does not look at what follows the word: "truex" passes here and fails in run(), where a comma
  // or bracket is due.
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // One value; a container is opened and left to run().
  bool value() {
    skip_space();
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        ++p_;
        stack_.push_back('{');
        first_ = true;
        // The library's marker for a size not known in advance; QueueReader ignores it.
        return r_.start_object(std::size_t(-1));
      case '[':
        ++p_;
        stack_.push_back('[');
        first_ = true;
        return r_.start_array(std::size_t(-1));
      case '"': {
        std::string text;
        if (!string_into(text)) return false;
        return r_.string(text) && after_value();
      }
      case 't':
        return literal("true") && r_.boolean(true) && after_value();
      case 'f':
        return literal("false") && r_.boolean(false) && after_value();
      case 'n':
        return literal("null") && r_.null() && after_value();
      default:
        // Any other character is tried as a number, and number() refuses what begins with neither
        // a digit nor a minus.
        return number() && after_value();
    }
  }

  // Finds the end of the number by JSON's grammar first, then converts exactly that span.
  bool number() {
    const char* start = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    // Nothing may follow a leading zero directly: in 01 the number ends after the 0, and run()
    // then refuses the 1.
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    // The library's kinds: an integer that fits is signed when negative, unsigned otherwise. Any
    // other number (never written here) is left to the library, which also refuses infinite ones.
    if (!integral) return false;
    if (*start == '-') {
      std::int64_t v = 0;
      auto [q, ec] = std::from_chars(start, p_, v);
      // A value outside the 64-bit range fails the conversion and so goes to the library's reader,
      // as 18446744073709551616 does in the unsigned case below.
      return ec == std::errc() && q == p_ && r_.number_integer(v);
    }
    std::uint64_t v = 0;
    auto [q, ec] = std::from_chars(start, p_, v);
    return ec == std::errc() && q == p_ && r_.number_unsigned(v);
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // A string from its opening quote; escapes resolved.
  bool string_into(std::string& out) {
    // Expects p_ on the opening quote and leaves it behind the closing one. Like put_text it
    // copies plain runs whole and stops only at a quote, a backslash or a control character.
    out.clear();
    ++p_;
    bool ascii = true;
    for (;;) {
      const char* run = p_;
      // The cast matters where char is signed: bytes from 0x80 up would be negative, and the
      // comparison would take them for control characters.
      while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) {
        if (static_cast<unsigned char>(*p_) >= 0x80) ascii = false;
        ++p_;
      }
      out.append(run, p_);
      if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
      if (*p_ == '"') {
        ++p_;
        // Only raw bytes from 0x80 up call for the check, since the escapes below produce valid
        // UTF-8 by themselves.
        return ascii || textutil::valid_utf8(out);
      }
      ++p_;  // the backslash
      if (p_ == end_) return false;
      switch (*p_++) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (end_ - p_ < 4) return false;
          int code = 0;
          for (int i = 0; i < 4; ++i) {
            int h = hex(p_[i]);
            if (h < 0) return false;
            code = code * 16 + h;
          }
          p_ += 4;
          if (code >= 0xD800 && code <= 0xDFFF) return false;  // pairs are the library's to read
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default:
          return false;
      }
    }
  }

  const char* p_;
  const char* end_;
  QueueReader& r_;
  // The open containers, innermost last. As they lie on the heap, deep nesting does not use up the
  // call stack.
  std::vector<char> stack_;
  bool first_ = true;
  std::string scratch_;
};

}  // namespace

core::Result<UploadQueue> from_json(std::string_view text) {
  try {
    {
      // Has its own scope and reader, because a refused text leaves a partly filled queue behind.
      // A document that is well formed but fails a record check is answered from here without a
      // second reading.
      QueueReader reader;
      if (FastReader(text, reader).run()) return reader.result();
    }
    QueueReader reader;  // the library's reading, for its own message
    // The returned bool is not needed: a syntax error has been stored through parse_error(), and
    // result() reports it.
    json::sax_parse(text, &reader);
    return reader.result();
  } catch (const std::exception& e) {
    return core::fail_other(e.what());
  }
}

namespace {

// The last queue read or written, as the store held it then: while the document's stamp stays the
// same, loading it again is a copy of this one instead of reading and parsing the text, and a
// change is made to it in place.
struct CachedQueue {
  std::string key;
  store::Stamp stamp = 0;
  UploadQueue queue;
  std::string text;   // the stored text `queue` was read from or written as
  // While set, `queue` is empty or moved from and must not be handed out; only the Borrowed object
  // of the running change may fill or drop the entry.
  bool lent = false;  // `queue` is out, being changed by update_queue
};

// Guards the single entry of cached_queue(). Loading another account's queue replaces that entry
// unless it is lent out.
std::mutex& cache_mutex() {
  static std::mutex m;
  return m;
}

std::optional<CachedQueue>& cached_queue() {
  static std::optional<CachedQueue> c;
  return c;
}

// The queue stored under `key`. When `borrow` is set, the queue comes out of the cache (which
// update_queue fills again once the change is stored) instead of being copied.
core::Result<UploadQueue> load_by_key(const std::string& key, bool borrow) {
  // Held through the store read and the parsing, so two threads loading at once do not both fill
  // the entry. update_queue takes it while holding the queue's lock, so code under this mutex must
  // not ask for a queue lock.
  std::lock_guard<std::mutex> g(cache_mutex());
  auto& cached = cached_queue();
  const std::filesystem::path path(key);
  if (cached && cached->key == key && !cached->lent) {
    // The copy counts only while the store reports the same stamp; a missing or different one
    // leads to a full read.
    if (auto stamp = store::setting_stamp(path); stamp && *stamp == cached->stamp) {
      if (!borrow) return cached->queue;
      cached->lent = true;
      return std::move(cached->queue);
    }
  }
  auto doc = store::get_setting_stamped(path);
  if (!doc) return core::fail(doc.error());
  UploadQueue queue;
  if (doc->text) {
    if (doc->text->size() > kMaxQueueBytes) return core::fail_other("Upload queue too large");
    auto parsed = from_json(*doc->text);
    if (!parsed) return core::fail(parsed.error());
    queue = std::move(*parsed);
  } else {
    // Nothing is stored yet, so the queue is empty. The text an empty queue would be written as is
    // kept for the comparison in Borrowed::unchanged().
    doc->text = to_json(queue);
  }
  if (cached && cached->lent) return queue;  // another change is under way: its entry stays
  // When borrowing, the caller gets the only filled queue and the entry starts out lent with an
  // empty one.
  cached = CachedQueue{key, doc->stamp, borrow ? UploadQueue{} : queue, std::move(*doc->text), borrow};
  return queue;
}

struct WrittenQueue {
  store::Stamp stamp = 0;
  std::string text;
  bool whole = true;  // false when the oldest uploaded jobs had to leave the document
};

// Writes the document of `queue` under `key` (the oldest uploaded jobs leave it when it would pass
// the limit the loader takes), into the memory of `buffer`.
core::Result<WrittenQueue> write_queue(const UploadQueue& queue, const std::string& key, std::string buffer = {}) {
  WrittenQueue out;
  // Writing the document throws when a text is not UTF-8. This turns it into an error before the
  // store is touched, so the old document stays.
  try {
    std::vector<std::size_t> job_ends;
    job_ends.reserve(queue.jobs.size());
    std::string written = write_document(queue, &job_ends, std::move(buffer));
    const std::size_t whole = written.size();
    auto fitted = fit_document(queue, std::move(written), job_ends);
    if (!fitted) return core::fail_other("Upload queue too large");
    out.text = std::move(*fitted);
    // Dropping a job always shortens the text, so equal lengths mean that all jobs are in it.
    out.whole = out.text.size() == whole;
  } catch (const std::exception& e) {
    return core::fail_other(e.what());
  }
  auto put = store::put_setting_stamped(std::filesystem::path(key), out.text, store::WriteMode::Bulk);
  if (!put) return core::fail(put.error());
  out.stamp = *put;
  return out;
}

// A queue borrowed from the cache by update_queue: it goes back once the store holds it, and the
// cache is left empty otherwise (a failed write, an exception, a change that did not say so).
class Borrowed {
 public:
  explicit Borrowed(const std::string& key) : key_(key) {}
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  ~Borrowed() {
    // Does nothing after stored() or unchanged() has put the queue back, because with_entry acts
    // only on an entry that is still lent.
    with_entry([](std::optional<CachedQueue>& cached) { cached.reset(); });
  }

  // `queue` was stored as `text`, with this stamp.
  void stored(UploadQueue& queue, store::Stamp stamp, std::string text) {
    with_entry([&](std::optional<CachedQueue>& cached) {
      cached->queue = std::move(queue);
      cached->stamp = stamp;
      cached->text = std::move(text);
      cached->lent = false;
    });
  }
  // The stored text of the borrowed queue, whose memory the next text reuses.
  std::string take_text() {
    // Moves the text out of the entry, so unchanged(), which compares against it, can no longer be
    // used afterwards.
    std::string text;
    with_entry([&](std::optional<CachedQueue>& cached) { text = std::move(cached->text); });
    return text;
  }
  // `queue`, written as `text`, was not stored: it goes back only when it is still as stored.
  void unchanged(UploadQueue& queue, const std::string& text) {
    with_entry([&](std::optional<CachedQueue>& cached) {
      // Covers a callback that altered the queue but returned false. The altered queue is dropped,
      // so later loads see what is stored. A stored text formatted differently from to_json() also
      // counts as different and only costs another read.
      if (cached->text != text) {
        cached.reset();
        return;
      }
      cached->queue = std::move(queue);
      cached->lent = false;
    });
  }

 private:
  // Runs `f` under the cache mutex, so `f` must not load a queue. The test of key and lent skips
  // an entry that belongs to another account's running change.
  void with_entry(const std::function<void(std::optional<CachedQueue>&)>& f) {
    std::lock_guard<std::mutex> g(cache_mutex());
    auto& cached = cached_queue();
    if (cached && cached->key == key_ && cached->lent) f(cached);
  }
  std::string key_;
};

}  // namespace

// Gives the caller a copy of its own; changes to it reach neither the cache nor the store until
// they are saved.
core::Result<UploadQueue> load_queue(const std::filesystem::path& data_dir, std::string_view account_id) {
  auto key = queue_key(data_dir, account_id);
  if (!key) return core::fail(key.error());
  return load_by_key(*key, false);
}

// Replaces the stored document without reading it. A change that builds on the stored state
// belongs in update_queue, which holds the lock from load to write.
core::Status save_queue(const UploadQueue& queue, const std::filesystem::path& data_dir, std::string_view account_id) {
  auto key = queue_key(data_dir, account_id);
  if (!key) return core::fail(key.error());
  if (auto written = write_queue(queue, *key); !written) return core::fail(written.error());
  return {};
}

// True when the change was stored, false when `change` declined, an error otherwise. `change` runs
// with the queue's lock held and must not call update_queue for the same account, which would
// block on that lock. It may call load_queue: the cache mutex is free then, and the queue comes
// from the store.
core::Result<bool> update_queue(const std::filesystem::path& data_dir, std::string_view account_id,
                                const std::function<bool(UploadQueue&)>& change) {
  auto key = queue_key(data_dir, account_id);
  if (!key) return core::fail(key.error());
  std::lock_guard<std::mutex> g(queue_lock(*key));
  auto queue = load_by_key(*key, true);
  if (!queue) return core::fail(queue.error());
  // Declared after the lock, so it is destroyed first and the cache entry is settled before
  // another change can begin. From here on an early return or an exception from `change` empties
  // the entry.
  Borrowed borrowed(*key);
  if (!change(*queue)) {
    // Nothing to store; the queue goes back to the cache when the change really left it as stored.
    try {
      borrowed.unchanged(*queue, to_json(*queue));
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
      // Only the cache's copy is lost: the next change reads the queue from its file again.
    }
    return false;
  }
  auto written = write_queue(*queue, *key, borrowed.take_text());
  // The changed queue is discarded with the failed write, and the emptied cache makes the next
  // load read the stored document.
  if (!written) return core::fail(written.error());
  // What was written is what the next load reads back, unless jobs had to leave it.
  if (written->whole) borrowed.stored(*queue, written->stamp, std::move(written->text));
  return true;
}

// Chooses the rules by mode. IDs are tested first in each branch, because the folder checks build
// paths from them; a mode not named here is refused at the end.
core::Status check_job(std::string_view account_id, const UploadJob& job) {
  if (is_external_mode(job.mode)) {
    // External jobs need only valid IDs and an existing file; where that file lies is not compared
    // with the account's folders.
    bool ok = is_valid_id(account_id) && is_valid_id(job.id) && is_valid_id(job.event_id) &&
              names_file(job.result_path) && (!job.source_job_id || is_valid_id(*job.source_job_id));
    if (!ok) return core::fail_other("Invalid external upload");
    return {};
  }
  auto identity = [] { return core::fail_other("Invalid upload identity"); };
  if (!is_valid_id(account_id) || !is_valid_id(job.id) || !is_valid_id(job.event_id) || !is_valid_id(job.template_id))
    return identity();
  if (!is_print_id(job.print_id) || !is_share_code(job.share_code)) return identity();
  if (job.original_paths.size() > kMaxOriginals) return identity();
  if (job.original_paths.empty() && job.mode != "tethered") return identity();
  if (job.mode == "ai") {
    // An ai job needs a receipt of 1 to 4096 bytes and one job ID per original: three originals
    // with two IDs are refused.
    bool receipt_ok =
        job.processing_receipt && !job.processing_receipt->empty() && job.processing_receipt->size() <= 4096;
    if (!receipt_ok || job.ai_job_ids.size() != job.original_paths.size() || !all_valid_ids(job.ai_job_ids))
      return identity();
    return check_result_folder(account_id, job);
  }
  if (job.mode == "tethered") {
    // For a tethered job template_id carries the Studio image's ID, which must look like a UUID.
    if (!job.original_paths.empty() || !uuid::looks_like_uuid(job.template_id))
      return core::fail_other("Invalid Studio upload");
    return check_studio_export(account_id, job);
  }
  if (job.mode == "photo") {
    // A photo job must carry neither a receipt nor AI job IDs, so an ai job whose mode was lost
    // does not pass as a photo.
    if (job.processing_receipt || !job.ai_job_ids.empty()) return identity();
    return check_result_folder(account_id, job);
  }
  return identity();
}

// Names come from the position, not from the local file name: a.JPG, b and c.png give
// original-1.jpg, original-2.jpg and original-3.png. A missing or non-ASCII extension falls back
// to jpg.
std::vector<std::string> original_upload_names(const std::vector<std::filesystem::path>& originals) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < originals.size(); ++i) {
    std::string ext = extension_text(originals[i]);
    bool valid = !ext.empty();
    for (char& c : ext) {
      if (static_cast<unsigned char>(c) >= 0x80) valid = false;  // not plain text: fall back
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    out.push_back("original-" + std::to_string(i + 1) + "." + (valid ? ext : "jpg"));
  }
  return out;
}

core::Result<bool> enqueue_photo_result(UploadQueue& queue, const LocalResult& result, std::string_view event_id,
                                        std::string_view template_id) {
  // An ID already in the queue gives false whatever that job's status is, and before the files are
  // looked at, so a repeated call succeeds even when they are gone.
  for (const auto& j : queue.jobs)
    if (j.id == result.id) return false;
  bool complete = names_file(result.result_path) && !result.original_paths.empty() &&
                  result.original_paths.size() <= kMaxOriginals &&
                  std::all_of(result.original_paths.begin(), result.original_paths.end(),
                              [](const auto& p) { return names_file(p); });
  if (!complete) return core::fail_other("Incomplete local Result");
  // Mode and status keep the defaults of UploadJob. The IDs and codes are taken as given here;
  // check_job is what tests their form.
  UploadJob j;
  j.id = result.id;
  j.event_id = std::string(event_id);
  j.template_id = std::string(template_id);
  j.print_id = result.print_id;
  j.share_code = result.share_code;
  j.result_path = result.result_path;
  j.original_paths = result.original_paths;
  queue.jobs.push_back(std::move(j));
  return true;
}

core::Result<bool> enqueue_ai_result(UploadQueue& queue, const LocalResult& result, std::string_view event_id,
                                     std::string_view template_id, std::string_view receipt,
                                     const std::vector<std::string>& ai_job_ids) {
  if (receipt.empty() || receipt.size() > 4096 || ai_job_ids.empty() ||
      ai_job_ids.size() != result.original_paths.size() || !all_valid_ids(ai_job_ids)) {
    return core::fail_other("AI Result needs accepted jobs and a processing receipt");
  }
  // Repeating the same call is harmless: equal IDs and receipt give false. The same Result with
  // other values, or queued in another mode, is a conflict, since one entry cannot stand for both.
  for (const auto& j : queue.jobs) {
    if (j.id != result.id) continue;
    if (j.mode == "ai" && j.ai_job_ids == ai_job_ids && j.processing_receipt && *j.processing_receipt == receipt)
      return false;
    return core::fail_other("Result upload identity conflicts with AI job");
  }
  auto added = enqueue_photo_result(queue, result, event_id, template_id);
  if (!added) return added;
  // The loop above has ruled out a job with this ID, so a call without an error has added one, and
  // it is the last.
  auto& j = queue.jobs.back();
  j.mode = "ai";
  j.processing_receipt = std::string(receipt);
  j.ai_job_ids = ai_job_ids;
  return true;
}

core::Result<bool> enqueue_studio_export(UploadQueue& queue, std::string_view studio_image_id,
                                         std::string_view event_id, const std::filesystem::path& result_jpg,
                                         const std::function<std::pair<std::string, std::string>()>& new_identity) {
  std::string id = "studio-" + uuid::new_v4();
  // The job ID is new on each call and cannot reveal a repeat, so image and Event together are
  // compared. The status does not matter: a completed export still in the queue also blocks a
  // second one.
  for (const auto& j : queue.jobs)
    if (j.mode == "tethered" && j.template_id == studio_image_id && j.event_id == event_id) return false;
  if (!uuid::looks_like_uuid(studio_image_id) || !is_valid_id(event_id) || !names_file(result_jpg))
    return core::fail_other("Invalid Studio export");
  // Asked for only after the checks have passed, so a refused or repeated export gets no print ID
  // or share code.
  auto [print_id, share_code] = new_identity();
  UploadJob j;
  j.id = id;
  j.event_id = std::string(event_id);
  j.template_id = std::string(studio_image_id);
  j.print_id = print_id;
  j.share_code = share_code;
  j.result_path = result_jpg;
  j.mode = "tethered";
  queue.jobs.push_back(std::move(j));
  return true;
}

core::Result<bool> enqueue_external_upload(UploadQueue& queue, std::string_view mode, std::string_view upload_id,
                                           std::string_view event_id, const std::filesystem::path& result_file,
                                           const std::optional<std::string>& source_job_id) {
  if (!is_external_mode(mode) || !is_valid_id(upload_id) || !is_valid_id(event_id) || !names_file(result_file))
    return core::fail_other("Invalid external upload");
  if (source_job_id && !is_valid_id(*source_job_id)) return core::fail_other("Invalid source job");
  // An upload ID may occur once across all modes. A source job may occur once per mode, so its
  // animated and its faceswap output can both be queued.
  for (const auto& j : queue.jobs) {
    if (j.id == upload_id) return false;
    if (source_job_id && j.source_job_id == source_job_id && j.mode == mode) return false;
  }
  UploadJob j;
  j.id = std::string(upload_id);
  j.event_id = std::string(event_id);
  j.template_id = "external";
  j.result_path = result_file;
  j.mode = std::string(mode);
  j.source_job_id = source_job_id;
  queue.jobs.push_back(std::move(j));
  return true;
}

// Always edits from the first version of the picture, kept as result-original.png, so that
// repeated edits replace each other instead of adding up. The files change at once, but the
// cleared authorization is only in `queue` until the caller stores it.
core::Result<std::filesystem::path> edit_queued_result(UploadQueue& queue, std::string_view account_id,
                                                       std::string_view job_id, const ResultEdit& apply_edit) {
  auto it = std::find_if(queue.jobs.begin(), queue.jobs.end(), [&](const UploadJob& j) { return j.id == job_id; });
  if (it == queue.jobs.end()) return core::fail_other("Result not found");
  UploadJob& job = *it;
  // A remote ID or a counted original shows that part of the job may have been sent, even when its
  // status is pending again after a retry.
  if (job.status != kPending || job.remote_result_id || job.next_original != 0)
    return core::fail_other("Result can no longer be edited after upload starts");
  if (auto c = check_job(account_id, job); !c) return core::fail(c.error());
  if (!job.result_path.has_parent_path()) return core::fail_other("Result directory missing");
  auto folder = job.result_path.parent_path();
  auto pristine = folder / "result-original.png";
  std::error_code ec;
  // Does not follow a link, so a link under this name is recognised and refused instead of being
  // read.
  auto st = std::filesystem::symlink_status(pristine, ec);
  if (!ec && std::filesystem::is_symlink(st)) return core::fail_other("Invalid Result original path");
  bool have_pristine = !ec && std::filesystem::exists(st);
  auto source = read_whole(have_pristine ? pristine : job.result_path);
  if (!source) return core::fail_other(source.error().text);
  auto edited = apply_edit(*source);
  if (!edited) return core::fail(edited.error());
  // The first version is saved before the Result is overwritten; in the other order a failure
  // between the two writes would lose it. If only the second write fails, the copy equals the
  // Result and the next edit starts from the same bytes.
  if (!have_pristine) {
    if (auto w = fsutil::write_file_atomic(pristine, *source); !w) return core::fail(w.error());
  }
  if (auto w = fsutil::write_file_atomic(job.result_path, *edited); !w) return core::fail(w.error());
  job.authorization_id.reset();
  return job.result_path;
}

// Affects only a failed job. Attempts, remote ID and next_original stay as they are, so what
// earlier tries recorded is kept.
bool retry_job(UploadQueue& queue, std::string_view job_id) {
  for (auto& j : queue.jobs) {
    if (j.id == job_id && j.status == kFailed) {
      j.status = std::string(kPending);
      j.error.reset();
      return true;
    }
  }
  return false;
}

std::size_t retry_all_failed(UploadQueue& queue) {
  std::size_t n = 0;
  for (auto& j : queue.jobs) {
    if (j.status == kFailed) {
      j.status = std::string(kPending);
      j.error.reset();
      ++n;
    }
  }
  return n;
}

// Jobs that are uploading or completed stay, and the call then gives false just as for an unknown
// ID. Files on disk are not touched.
bool remove_job(UploadQueue& queue, std::string_view job_id) {
  auto before = queue.jobs.size();
  std::erase_if(queue.jobs,
                [&](const UploadJob& j) { return j.id == job_id && (j.status == kPending || j.status == kFailed); });
  return queue.jobs.size() != before;
}

// Marks all uploading jobs as failed without asking whether one is still running, so it belongs
// where no upload is under way. As failed jobs they are open to retry_job and remove_job again.
bool recover_interrupted(UploadQueue& queue) {
  bool changed = false;
  for (auto& j : queue.jobs) {
    if (j.status == kUploading) {
      j.status = std::string(kFailed);
      j.error = "Upload interrupted; retry will look up the Result by share code";
      changed = true;
    }
  }
  return changed;
}

bool set_live_path(UploadQueue& queue, const std::filesystem::path& result_path,
                   const std::filesystem::path& live_path) {
  if (!names_file(live_path)) return false;
  for (auto& j : queue.jobs) {
    // Considers photo jobs only and compares the paths as written, without resolving links; the
    // first match gets the path. False means that no job matched or that the live file does not
    // exist.
    if (j.mode == "photo" && same_components(j.result_path, result_path)) {
      j.live_path = live_path;
      return true;
    }
  }
  return false;
}

}  // namespace upload_queue
