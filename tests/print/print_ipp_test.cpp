/*
 * Follows an IPP print job from endpoint text to stored outcome: the endpoint becomes a POST URL
 * and a printer URI, the job becomes a Print-Job body, and the reply is sorted into accepted,
 * rejected or failed. Bodies are read back by the small decoder below and, separately, by the CUPS
 * reader, so an error shared by encoder and decoder would still show. Sending is tried against
 * local fake printers, one of which drops the connection to show what the queue then remembers.
 */
#include "print/print_ipp.h"

#include <cups/ipp.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "fakes/print_harness.h"
#include "image/codec.h"
#include "print/print_submit.h"
#include "test_support.h"

using namespace print_queue;

namespace {

// The refused forms are an upper-case scheme, a foreign scheme, user information, an empty queue
// name, a second path segment, a fragment, another path, a missing scheme and a percent escape.
// The same rule text answers them all, so a caller cannot tell from it which part was wrong.
TEST(IppUrl, RefusedEndpoints) {
  for (const char* bad :
       {"IPP://host/printers/q", "lpd://host/printers/q", "ipp://user@host/printers/q", "ipp://u:p@host/printers/q",
        "ipp://host/printers/", "ipp://host/printers/a/b", "ipp://host/printers/q#frag", "ipp://host/queue/q",
        "host/printers/q", "ipp://host/printers/a%20b"})
    EXPECT_EQ(parse_ipp_printer_url(bad).error().text, std::string(kIppUrlRule)) << bad;
}

// The POST URL uses the HTTP scheme and the printer URI the matching IPP scheme, with TLS kept on
// both sides. Port 631 is filled in only for ipp and ipps; plain http without a port stays without
// one in both results. Blanks and tabs around the endpoint are dropped, a query is kept, and the
// one misspelt host name is replaced by its hyphenated form.
TEST(IppUrl, NormalisedUrlsAndPrinterUris) {
  struct Case {
    const char* endpoint;
    const char* post;
    const char* uri;
  };
  const Case cases[] = {
      {"  ipp://host/printers/Q_1.a-b \t", "http://host:631/printers/Q_1.a-b", "ipp://host:631/printers/Q_1.a-b"},
      {"http://host/printers/q", "http://host/printers/q", "ipp://host/printers/q"},
      {"ipps://host/printers/q", "https://host:631/printers/q", "ipps://host:631/printers/q"},
      {"https://host:8443/printers/a", "https://host:8443/printers/a", "ipps://host:8443/printers/a"},
      {"ipp://host:8631/printers/q?x=1", "http://host:8631/printers/q?x=1", "ipp://host:8631/printers/q?x=1"},
      {"ipp://dnp-printserver.local/printers/q", "http://dnp-print-server.local:631/printers/q",
       "ipp://dnp-print-server.local:631/printers/q"},
  };
  for (const auto& c : cases) {
    auto r = parse_ipp_printer_url(c.endpoint);
    ASSERT_TRUE(r) << c.endpoint << ": " << r.error().text;
    EXPECT_EQ(r->post_url, c.post) << c.endpoint;
    EXPECT_EQ(r->printer_uri, c.uri) << c.endpoint;
  }
  // ipp://h:631/printers/ is 20 bytes: a queue name making 1024 bytes passes, 1025 does not.
  const std::string base = "ipp://h:631/printers/";
  // The base already names the port, so normalising adds nothing and the length is the same before
  // and after it.
  EXPECT_TRUE(parse_ipp_printer_url(base + std::string(1024 - base.size(), 'q')));
  EXPECT_FALSE(parse_ipp_printer_url(base + std::string(1025 - base.size(), 'q')));
}

// The attributes of an encoded request, by name (value bytes), plus the document.
struct Decoded {
  // Kept beside the map because a map sorts by name and would hide both the wire order and the
  // group delimiter.
  std::vector<std::pair<uint8_t, std::string>> order;  // tag, name
  std::map<std::string, std::string> values;
  std::string document;
  // Set only once the end-of-attributes tag is reached, so a body cut short before it stays false.
  bool ok = false;
};

// Reads the layout the encoder writes: an 8-byte header, the operation group tag, then attributes
// as tag, 2-byte name length, name, 2-byte value length, value. For copies = 2 that is 0x21, 00
// 06, "copies", 00 04, 00 00 00 02, which gives the pair (0x21, "copies") and a 4-byte value.
// Values stay raw bytes, so integers are compared through be32.
Decoded decode(const std::vector<uint8_t>& b) {
  Decoded d;
  // Accepts version 2.0, operation 0x0002 (Print-Job), a request id ending in 1 and 0x01 as the
  // opening group tag. The size check comes first because b[8] is read.
  if (b.size() < 9 || b[0] != 2 || b[1] != 0 || b[2] != 0 || b[3] != 2 || b[7] != 1 || b[8] != 1) return d;
  size_t i = 9;
  // Big-endian: 00 12 gives 18. The cast and shift apply before the OR joins the low byte.
  auto u16 = [&](size_t at) { return size_t(b[at]) << 8 | b[at + 1]; };
  while (i < b.size()) {
    const uint8_t tag = b[i++];
    // End of attributes: what follows is the document, which has no length field of its own and
    // runs to the end of the body.
    if (tag == 0x03) {
      d.document.assign(b.begin() + long(i), b.end());
      d.ok = true;
      return d;
    }
    // The job group delimiter is a single byte without name or value. Reading lengths after it
    // would throw the rest out of step, so it is recorded with an empty name and skipped.
    if (tag == 0x02) {
      d.order.push_back({tag, ""});
      continue;
    }
    const size_t nl = u16(i);
    std::string name(b.begin() + long(i + 2), b.begin() + long(i + 2 + nl));
    i += 2 + nl;
    const size_t vl = u16(i);
    std::string value(b.begin() + long(i + 2), b.begin() + long(i + 2 + vl));
    i += 2 + vl;
    d.order.push_back({tag, name});
    d.values[name] = value;
  }
  // Reached when the bytes run out before an end tag; ok is still false.
  return d;
}

// The braces build the string from four chars, so zero bytes survive: 2 becomes 00 00 00 02. A C
// string would stop at the first zero.
std::string be32(int v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

TEST(IppRequest, BodyBytes) {
  IppJobAttributes a{"ipp://h:631/printers/q", "Brivantis Booth Result abc", "image/png", 2, "w288h432-div2", 4};
  const std::vector<uint8_t> doc = {0xDE, 0xAD};
  const auto body = encode_print_job(a, doc);
  // The first attribute spelled out byte by byte.
  const std::vector<uint8_t> head = {0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x47, 0x00, 0x12};
  ASSERT_GE(body.size(), head.size());
  EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + 12), head);
  EXPECT_EQ(std::string(body.begin() + 12, body.begin() + 30), "attributes-charset");
  EXPECT_EQ(std::vector<uint8_t>(body.begin() + 30, body.begin() + 32), (std::vector<uint8_t>{0x00, 0x05}));
  const Decoded d = decode(body);
  ASSERT_TRUE(d.ok);
  // IPP wants charset and natural language as the first two attributes, in that order. The 0x02
  // entry marks where the job attributes begin; copies or media before it would count as operation
  // attributes.
  const std::vector<std::pair<uint8_t, std::string>> order = {{0x47, "attributes-charset"},
                                                              {0x48, "attributes-natural-language"},
                                                              {0x45, "printer-uri"},
                                                              {0x42, "requesting-user-name"},
                                                              {0x42, "job-name"},
                                                              {0x49, "document-format"},
                                                              {0x02, ""},
                                                              {0x21, "copies"},
                                                              {0x44, "media"},
                                                              {0x23, "orientation-requested"},
                                                              {0x44, "print-color-mode"},
                                                              {0x44, "print-scaling"}};
  EXPECT_EQ(d.order, order);
  EXPECT_EQ(d.values.at("attributes-charset"), "utf-8");
  EXPECT_EQ(d.values.at("attributes-natural-language"), "en");
  EXPECT_EQ(d.values.at("requesting-user-name"), "brivantis");
  EXPECT_EQ(d.values.at("copies"), be32(2));
  EXPECT_EQ(d.values.at("orientation-requested"), be32(4));
  EXPECT_EQ(d.values.at("print-color-mode"), "color");
  EXPECT_EQ(d.values.at("print-scaling"), "fill");
  EXPECT_EQ(d.document, "\xDE\xAD");
}

// Bytes 0 and 1 are the version, 2 and 3 the status, 4 to 7 the request id. Statuses 0x0000 and
// 0x0001 count as accepted, 0x0406 as a rejection that keeps its number, 0x0500 as a failure. A
// foreign request id, major version 3 or fewer than eight bytes is a failure too, since such a
// reply says nothing reliable about this job.
TEST(IppResponse, FirstEightBytes) {
  auto reply = [](std::vector<uint8_t> b) { return parse_ipp_response(b); };
  EXPECT_TRUE(std::holds_alternative<IppAccepted>(reply({2, 0, 0x00, 0x01, 0, 0, 0, 1, 0x03})));
  // Version 1.1 is accepted as well, and nothing needs to follow the eight bytes.
  EXPECT_TRUE(std::holds_alternative<IppAccepted>(reply({1, 1, 0x00, 0x00, 0, 0, 0, 1})));
  auto rej = reply({2, 0, 0x04, 0x06, 0, 0, 0, 1});
  ASSERT_TRUE(std::holds_alternative<IppRejected>(rej));
  EXPECT_EQ(std::get<IppRejected>(rej).status, 0x0406);
  EXPECT_EQ(std::get<IppFailure>(reply({2, 0, 0x05, 0x00, 0, 0, 0, 1})).message, "IPP printer status 0x0500");
  EXPECT_EQ(std::get<IppFailure>(reply({2, 0, 0x00, 0x00, 0, 0, 0, 2})).message, "Invalid IPP response");
  EXPECT_EQ(std::get<IppFailure>(reply({3, 0, 0x00, 0x00, 0, 0, 0, 1})).message, "Invalid IPP response");
  EXPECT_TRUE(std::holds_alternative<IppFailure>(reply({2, 0, 0})));
  EXPECT_EQ(http_status_text(404), "IPP printer HTTP status 404 Not Found");
  // A number without a known reason phrase still gives a complete message.
  EXPECT_EQ(http_status_text(599), "IPP printer HTTP status 599 <unknown status code>");
}

using print_harness::FakeIppPrinter;

TEST(IppSend, PostsTheBodyAndMapsTheAnswer) {
  FakeIppPrinter printer;
  auto url = parse_ipp_printer_url(printer.endpoint());
  ASSERT_TRUE(url);
  // Three bytes that are no IPP message: the sender posts the body as it is and does not look into
  // it.
  IppRequest req{url->post_url, {1, 2, 3}, {}};
  EXPECT_TRUE(std::holds_alternative<IppAccepted>(send_ipp_request(req)));
  EXPECT_EQ(printer.last_type, "application/ipp");
  EXPECT_EQ(printer.last_body, std::string("\x01\x02\x03", 3));

  // An HTTP error gives a failure with the HTTP text, not an IPP status.
  printer.http_status = 500;
  EXPECT_EQ(std::get<IppFailure>(send_ipp_request(req)).message, "IPP printer HTTP status 500 Internal Server Error");
  printer.http_status = 200;
  // The length is passed because the answer contains zero bytes; without it the string would end
  // after two bytes.
  printer.answer = std::string("\x02\x00\x04\x06\x00\x00\x00\x01", 8);
  EXPECT_EQ(std::get<IppRejected>(send_ipp_request(req)).status, 0x0406);
  // HTTP 200 is not enough: one byte cannot hold a status, so the result is a failure and not an
  // acceptance.
  printer.answer = "\x02";
  EXPECT_TRUE(std::holds_alternative<IppFailure>(send_ipp_request(req)));

  // Port 1 on the local machine normally has no listener, so this covers the case where no
  // connection is made.
  IppRequest nowhere{"http://127.0.0.1:1/printers/q", {1}, {}};
  EXPECT_TRUE(std::holds_alternative<IppFailure>(send_ipp_request(nowhere)));
}

class IppSubmitTest : public ::testing::Test {
 protected:
  test_support::TempDir tmp;
  std::filesystem::path write_image(const char* name, uint32_t w, uint32_t h, bool jpeg) {
    image::RgbaImage img(w, h, 120, 60, 30, 255);
    auto bytes = jpeg ? image::encode_jpeg(img, 90) : image::encode_png(img);
    const auto p = tmp.path() / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    return p;
  }
  // Builds a request and decodes its body. When building fails it records the error and returns an
  // empty Decoded, so the caller's comparisons fail in turn instead of reading a missing result.
  Decoded submit(const std::filesystem::path& p, PrintPaper paper, std::optional<DnpCutMode> cut,
                 print::ColorAdjustments color = {}, int copies = 1) {
    auto r = submit_ipp_print_job("ipp://h/printers/q", p, paper, cut, copies, "job-1", color, {});
    EXPECT_TRUE(r) << (r ? "" : r.error().text);
    if (!r) return {};
    EXPECT_EQ(r->url, "http://h:631/printers/q");
    return decode(r->body);
  }
};

TEST_F(IppSubmitTest, DocumentMediaAndOrientationByPaper) {
  const auto jpeg = write_image("r.jpg", 1200, 1800, true);
  std::ifstream in(jpeg, std::ios::binary);
  // Reads the raw bytes, so the comparison below would notice even a re-encoded JPEG that looks
  // the same.
  const std::string original(std::istreambuf_iterator<char>(in), {});
  auto d = submit(jpeg, PrintPaper::Photo6x8, std::nullopt);
  EXPECT_EQ(d.document, original);  // sent byte for byte
  EXPECT_EQ(d.values["document-format"], "image/jpeg");
  EXPECT_EQ(d.values["media"], "w432h576");
  EXPECT_EQ(d.values["orientation-requested"], be32(3));
  EXPECT_EQ(d.values["job-name"], "Brivantis Booth Result job-1");
  EXPECT_EQ(d.values["printer-uri"], "ipp://h:631/printers/q");

  // Contrast 110 instead of the neutral 100 changes the pixels, so the file can no longer pass
  // through untouched and goes out as PNG.
  d = submit(jpeg, PrintPaper::Photo6x8, std::nullopt, {0, 0, 0, 110, 100});
  EXPECT_EQ(d.values["document-format"], "image/png");
  EXPECT_EQ(image::sniff_format(std::span(reinterpret_cast<const uint8_t*>(d.document.data()), d.document.size())),
            image::Format::Png);

  const auto wide = write_image("w.png", 1800, 1200, false);
  // The same wide picture is sent as 4 (landscape) on 5 × 7 but as 3 (portrait) on 4 × 6, so the
  // orientation depends on the paper as well as on the picture.
  EXPECT_EQ(submit(wide, PrintPaper::Photo5x7, std::nullopt).values["orientation-requested"], be32(4));
  d = submit(wide, PrintPaper::Photo4x6, std::nullopt);
  EXPECT_EQ(d.values["orientation-requested"], be32(3));
  EXPECT_EQ(d.values["media"], "w288h432");

  // 600 × 1800 pixels is 2 × 6 in at 300 dpi. It is placed on a 1200 × 1800 canvas, the full 4 × 6
  // sheet.
  const auto strip = write_image("s.png", 600, 1800, false);
  d = submit(strip, PrintPaper::Photo2x6, std::nullopt);  // "auto": a strip is cut
  EXPECT_EQ(d.values["media"], "w288h432-div2");
  EXPECT_EQ(d.values["orientation-requested"], be32(4));
  auto img = image::decode(std::span(reinterpret_cast<const uint8_t*>(d.document.data()), d.document.size()));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 1200u);  // the exact canvas
  EXPECT_EQ(img->height, 1800u);
  // Without a cut the paper choice stays the same, but the plain 4 × 6 medium is requested.
  EXPECT_EQ(submit(strip, PrintPaper::Photo2x6, DnpCutMode::Never).values["media"], "w288h432");
}

// Several inputs are wrong in more than one way, so the message shows which check runs first.
TEST_F(IppSubmitTest, RefusalsInOrder) {
  const auto p = write_image("r.png", 1200, 1800, false);
  auto err = [&](std::filesystem::path path, PrintPaper paper, int copies) {
    auto r = submit_ipp_print_job("ipp://h/printers/q", path, paper, std::nullopt, copies, "j", {}, {});
    return r ? std::string("ok") : r.error().text;
  };
  // The file is missing and the copy count is 0, yet the paper is reported: it is checked before
  // both.
  EXPECT_EQ(err(tmp.path() / "missing", PrintPaper::A4, 0),
            "DNP IPP requires 2 × 6, 4 × 6, 5 × 7 or 6 × 8 photo paper");
  EXPECT_EQ(err(tmp.path() / "missing", PrintPaper::DriverDefault, 1),
            "DNP IPP requires 2 × 6, 4 × 6, 5 × 7 or 6 × 8 photo paper");
  EXPECT_EQ(err(p, PrintPaper::Photo5x7, 0), "Invalid number of copies");
  std::ofstream(tmp.path() / "x.gif") << "GIF89a....";
  // Only the refusal is fixed here, not its wording.
  EXPECT_NE(err(tmp.path() / "x.gif", PrintPaper::Photo5x7, 1), "ok");
  // 1000 × 1500 is neither 600 × 1800 nor 1200 × 1800 pixels.
  EXPECT_EQ(err(write_image("odd.png", 1000, 1500, false), PrintPaper::Photo2x6, 1),
            "DNP 4 × 6 media requires a 2 × 6 or 4 × 6 Result at 300 DPI");
  // The file refused above for 0 copies passes with 1, so the count alone was the reason.
  EXPECT_EQ(err(p, PrintPaper::Photo5x7, 1), "ok");
}

// The request as the print system's own IPP reader sees it.
struct CupsRead {
  std::vector<uint8_t> bytes;
  // Bytes handed out so far. Since the reader asks only for what it needs, this is where the
  // document starts once the attributes are read.
  size_t at = 0;
  // Callback for ippReadIO: copies at most what is left, and returns 0 when nothing is, which the
  // reader takes as the end of the data.
  static ssize_t read(void* ctx, ipp_uchar_t* buf, size_t n) {
    auto* self = static_cast<CupsRead*>(ctx);
    const size_t k = std::min(n, self->bytes.size() - self->at);
    std::memcpy(buf, self->bytes.data() + self->at, k);
    self->at += k;
    return ssize_t(k);
  }
};

struct CupsAttr {
  ipp_tag_t group;
  ipp_tag_t tag;
  std::string name;
  int count;
  // Filled for string-like values; integers and enums leave it empty and use number instead.
  std::string text;
  int number;
};

TEST_F(IppSubmitTest, RequestReadByTheCupsIppReader) {
  const auto jpeg = write_image("r.jpg", 1200, 1800, true);
  std::ifstream in(jpeg, std::ios::binary);
  const std::string original(std::istreambuf_iterator<char>(in), {});
  const auto strip = write_image("s.png", 600, 1800, false);
  // A printer URI at the 1024-byte limit: every length field is read as two big-endian bytes.
  const std::string long_queue(1024 - std::string("ipp://h:631/printers/").size(), 'q');
  struct Case {
    std::string endpoint;
    std::filesystem::path file;
    PrintPaper paper;
    int copies;
    std::string uri, format, media;
    int orientation;
  };
  const Case cases[] = {
      {"ipp://h/printers/q", jpeg, PrintPaper::Photo6x8, 3, "ipp://h:631/printers/q", "image/jpeg", "w432h576", 3},
      {"ipps://h:8443/printers/q", strip, PrintPaper::Photo2x6, 10, "ipps://h:8443/printers/q", "image/png",
       "w288h432-div2", 4},
      {"ipp://h/printers/" + long_queue, jpeg, PrintPaper::Photo5x7, 1, "ipp://h:631/printers/" + long_queue,
       "image/jpeg", "w360h504", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.media);
    auto req = submit_ipp_print_job(c.endpoint, c.file, c.paper, std::nullopt, c.copies, "job-7", {}, {});
    ASSERT_TRUE(req) << req.error().text;
    CupsRead src{req->body};
    // The deleter frees the message even when an ASSERT leaves the test early.
    std::unique_ptr<ipp_t, decltype(&ippDelete)> ipp(ippNew(), ippDelete);
    // IPP_STATE_DATA means the reader got through the attributes to the end tag without an error.
    ASSERT_EQ(ippReadIO(&src, &CupsRead::read, 1, nullptr, ipp.get()), IPP_STATE_DATA);
    int minor = -1;
    EXPECT_EQ(ippGetVersion(ipp.get(), &minor), 2);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(ippGetOperation(ipp.get()), IPP_OP_PRINT_JOB);
    EXPECT_EQ(ippGetRequestId(ipp.get()), 1);

    std::vector<CupsAttr> attrs;
    for (ipp_attribute_t* a = ippFirstAttribute(ipp.get()); a; a = ippNextAttribute(ipp.get())) {
      const ipp_tag_t tag = ippGetValueTag(a);
      const bool number = tag == IPP_TAG_INTEGER || tag == IPP_TAG_ENUM;
      // ippGetName and ippGetString can return null, and a std::string must not be built from
      // null, so an empty text takes its place.
      attrs.push_back({ippGetGroupTag(a), tag, ippGetName(a) ? ippGetName(a) : "", ippGetCount(a),
                       number ? "" : (ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : ""),
                       number ? ippGetInteger(a, 0) : 0});
    }
    const std::vector<std::tuple<ipp_tag_t, ipp_tag_t, std::string>> expected = {
        {IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset"},
        {IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language"},
        {IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri"},
        {IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name"},
        {IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name"},
        {IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format"},
        {IPP_TAG_JOB, IPP_TAG_INTEGER, "copies"},
        {IPP_TAG_JOB, IPP_TAG_KEYWORD, "media"},
        {IPP_TAG_JOB, IPP_TAG_ENUM, "orientation-requested"},
        {IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-color-mode"},
        {IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-scaling"},
    };
    // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
    ASSERT_EQ(attrs.size(), expected.size());
    std::map<std::string, CupsAttr> by_name;
    for (size_t i = 0; i < attrs.size(); ++i) {
      EXPECT_EQ(attrs[i].group, std::get<0>(expected[i])) << attrs[i].name;
      EXPECT_EQ(attrs[i].tag, std::get<1>(expected[i])) << attrs[i].name;
      EXPECT_EQ(attrs[i].name, std::get<2>(expected[i]));
      EXPECT_EQ(attrs[i].count, 1) << attrs[i].name;
      by_name[attrs[i].name] = attrs[i];
    }
    EXPECT_EQ(by_name["attributes-charset"].text, "utf-8");
    EXPECT_EQ(by_name["attributes-natural-language"].text, "en");
    EXPECT_EQ(by_name["printer-uri"].text, c.uri);
    EXPECT_EQ(by_name["requesting-user-name"].text, "brivantis");
    EXPECT_EQ(by_name["job-name"].text, "Brivantis Booth Result job-7");
    EXPECT_EQ(by_name["document-format"].text, c.format);
    EXPECT_EQ(by_name["copies"].number, c.copies);
    EXPECT_EQ(by_name["media"].text, c.media);
    EXPECT_EQ(by_name["orientation-requested"].number, c.orientation);
    EXPECT_EQ(by_name["print-color-mode"].text, "color");
    EXPECT_EQ(by_name["print-scaling"].text, "fill");

    // The reader stopped right after the end-of-attributes tag: the rest is the document.
    ASSERT_GT(src.at, 0u);
    EXPECT_EQ(req->body[src.at - 1], 0x03);
    const std::string document(req->body.begin() + long(src.at), req->body.end());
    // The JPEG passes through unchanged and can be compared byte for byte. The strip was drawn on
    // a new canvas, so its bytes differ from the file and only the decoded size is compared.
    if (c.format == "image/jpeg") {
      EXPECT_EQ(document, original);
    } else {
      auto img = image::decode(std::span(reinterpret_cast<const uint8_t*>(document.data()), document.size()));
      ASSERT_TRUE(img) << img.error();
      EXPECT_EQ(img->width, 1200u);
      EXPECT_EQ(img->height, 1800u);
    }
  }
}

// A printer that hangs up in the middle of the request may have printed it: the job's outcome is
// unknown, and it is never sent again on its own.
TEST(IppSubmitJob, DroppedConnectionLeavesTheJobUnknown) {
  test_support::TempDataDir data;
  print_harness::DroppingIppPrinter printer;
  const std::string acct = "acct";
  const auto result = data.root() / "tall.png";
  {
    auto png = image::encode_png(image::RgbaImage(1200, 1800, 90, 90, 90, 255));
    std::ofstream(result, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }
  std::string id;
  // enqueue_job takes no endpoint, so it is set on the new job inside the same callback; the job
  // is therefore never stored without it.
  ASSERT_TRUE(print_queue::modify_queue(data.data_dir(), acct, [&](QueueState& q) -> core::Result<bool> {
    auto r = enqueue_job(q, result, "Office", 1, PrintFit::Fit, PrintPaper::Photo5x7, false, std::nullopt, {}, {});
    if (!r) return std::unexpected(r.error());
    q.jobs.back().ipp_endpoint = printer.endpoint();
    id = *r;
    return true;
  }));
  // Loads the queue afresh for each check, so the assertions see what was saved and not a copy in
  // memory.
  auto stored = [&] { return load_queue(data.data_dir(), acct).value().jobs.at(0); };

  auto r = print::submit_queued_job(data.data_dir(), acct, id);
  ASSERT_FALSE(r);
  // Exactly one connection: no layer below the queue may repeat the POST on its own.
  EXPECT_EQ(printer.connections(), 1);
  EXPECT_TRUE(printer.received().starts_with("POST /printers/booth HTTP/1.1")) << printer.received();
  auto job = stored();
  // Unknown and not Failed: the request had started to arrive, so nobody can say whether paper
  // came out. The attempt is counted, and no spool id exists because no answer came.
  EXPECT_EQ(job.status, JobStatus::Unknown) << r.error().text;
  EXPECT_EQ(job.error, r.error().text);
  EXPECT_EQ(job.attempts, 1u);
  EXPECT_FALSE(job.spool_job_id);

  // Neither a second submission nor the queue driver sends it again.
  EXPECT_EQ(print::submit_queued_job(data.data_dir(), acct, id).error().text, "Queue paused or job unavailable");
  auto pump = print::pump_queue(data.data_dir(), acct, data.root() / "Results", {}, true);
  ASSERT_TRUE(pump) << pump.error().text;
  // The queue driver finds nothing to do either; status, attempts and connection count below stay
  // as they were.
  EXPECT_FALSE(pump->next_job);
  EXPECT_EQ(stored().status, JobStatus::Unknown);
  EXPECT_EQ(stored().attempts, 1u);
  EXPECT_EQ(printer.connections(), 1);
}

}  // namespace
