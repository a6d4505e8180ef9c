// A simulated camera that answers PTP over PTP/IP on 127.0.0.1, for the tests of the Canon and
// Nikon helpers through the real libgphoto2. It speaks as a Canon EOS body (--make canon: the EOS
// event stream for properties, remote release, in-memory pictures, viewfinder data) or as a Nikon
// body (--make nikon: standard device properties, the Nikon release whose pictures it announces by
// events, the Nikon live-view operations). Each transaction's packets go out at once, and the live
// view's frames are ready when asked for, as a body has them.
//
//   ptpip_camera --make canon|nikon [--port N] [--serial TEXT] [--model TEXT] [--raw-file PATH]
//
// --raw-file: the bytes every RAW picture takes (a DNG the studio can read); else a made-up body.
// It prints "port N" once it listens, then takes one control line at a time on standard input and
// answers each with one line:
//   fault busy on|off         the camera refuses captures, setting changes and live view as busy
//   fault card-full on|off    captures fail for want of card space
//   fault drop-transfer       the next picture download breaks off half-way: both connections close
//   fault silent on|off       the camera takes requests and answers none (a hung body)
//   format raw|jpeg|raw+jpeg  what one capture makes (also the image quality setting)
//   stats                     {"captures":…,"frames":…,"sessions":…,"connected":…,"refused":…,
//                              "objects":…,"iso":…} as JSON (iso: the ISO property's raw value)
//   quit
// One session at a time, as a camera: a second client is turned away with an init failure.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- PTP and PTP/IP codes (ISO 15740, the PTP/IP standard, the vendors' extensions) ----
enum : std::uint32_t {
  kInitCommandRequest = 1,
  kInitCommandAck = 2,
  kInitEventRequest = 3,
  kInitEventAck = 4,
  kInitFail = 5,
  kCmdRequest = 6,
  kCmdResponse = 7,
  kEvent = 8,
  kStartData = 9,
  kData = 10,
  kEndData = 12,
};

enum : std::uint16_t {
  OK = 0x2001,
  GeneralError = 0x2002,
  OperationNotSupported = 0x2005,
  InvalidObjectHandle = 0x2009,
  DevicePropNotSupported = 0x200A,
  StoreFull = 0x200C,
  InvalidParameter = 0x201D,
  DeviceBusy = 0x2019,
  InvalidDevicePropValue = 0x201C,
  SessionAlreadyOpen = 0x201E,
};

enum : std::uint16_t {
  GetDeviceInfo = 0x1001,
  OpenSession = 0x1002,
  CloseSession = 0x1003,
  GetStorageIDs = 0x1004,
  GetStorageInfo = 0x1005,
  GetObjectHandles = 0x1007,
  GetObjectInfo = 0x1008,
  GetObject = 0x1009,
  DeleteObject = 0x100B,
  InitiateCapture = 0x100E,
  GetDevicePropDesc = 0x1014,
  GetDevicePropValue = 0x1015,
  SetDevicePropValue = 0x1016,
  GetPartialObject = 0x101B,
  // Canon EOS
  EosGetStorageIDs = 0x9101,
  EosGetStorageInfo = 0x9102,
  EosRemoteRelease = 0x910F,
  EosSetDevicePropValueEx = 0x9110,
  EosSetRemoteMode = 0x9114,
  EosSetEventMode = 0x9115,
  EosGetEvent = 0x9116,
  EosTransferComplete = 0x9117,
  EosGetViewFinderData = 0x9153,
  // Nikon
  NikonDeviceReady = 0x90C8,
  NikonCaptureRecInMedia = 0x9207,
  NikonStartLiveView = 0x9201,
  NikonEndLiveView = 0x9202,
  NikonGetLiveViewImg = 0x9203,
};

enum : std::uint16_t {
  EvObjectAdded = 0x4002,
  EvStoreFull = 0x400A,
  EvCaptureComplete = 0x400D,
  EosPropValueChanged = 0xC189,
  EosAvailListChanged = 0xC18A,
  EosRequestObjectTransfer = 0xC186,
};

enum : std::uint16_t { UINT8 = 0x0002, INT16 = 0x0003, UINT16 = 0x0004, UINT32 = 0x0006 };

constexpr std::uint32_t kStorage = 0x00010001;
constexpr std::uint16_t kOfcJpeg = 0x3801;
constexpr std::uint16_t kOfcUndefined = 0x3000;
constexpr std::uint16_t kOfcCanonCr3 = 0xb108;

// ---- little-endian packing ----
struct Writer {
  Bytes b;
  void u8(std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
  void u16(std::uint32_t v) {
    u8(v & 0xff);
    u8((v >> 8) & 0xff);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
  }
  void u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
  }
  void value(std::uint16_t type, std::int64_t v) {
    if (type == UINT8)
      u8(static_cast<std::uint32_t>(v));
    else if (type == UINT16 || type == INT16)
      u16(static_cast<std::uint32_t>(v));
    else
      u32(static_cast<std::uint32_t>(v));
  }
  // A PTP string: a count of UCS-2 units with the terminator, then the units.
  void str(const std::string& s) {
    if (s.empty()) {
      u8(0);
      return;
    }
    u8(static_cast<std::uint32_t>(s.size() + 1));
    for (unsigned char c : s) u16(c);
    u16(0);
  }
  void array16(const std::vector<std::uint16_t>& v) {
    u32(static_cast<std::uint32_t>(v.size()));
    for (auto x : v) u16(x);
  }
  void array32(const std::vector<std::uint32_t>& v) {
    u32(static_cast<std::uint32_t>(v.size()));
    for (auto x : v) u32(x);
  }
  void bytes(const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); }
};

std::uint32_t rd32(const Bytes& b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t rd16(const Bytes& b, std::size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

Bytes make_jpeg(int w, int h, int seed) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      p[0] = static_cast<unsigned char>((x + seed * 7) & 255);
      p[1] = static_cast<unsigned char>((y * 2 + seed * 3) & 255);
      p[2] = static_cast<unsigned char>(((x ^ y) + seed * 11) & 255);
    }
  }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
  Bytes bytes(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

// The live view's n-th picture. A camera's encoder has each frame ready when it is asked for; these
// are made once, a short loop of moving frames, so that a frame costs the camera no more than it
// costs a body.
const Bytes& live_jpeg(int n) {
  static std::vector<Bytes> loop(16);
  Bytes& frame = loop[static_cast<std::size_t>(n) % loop.size()];
  if (frame.empty()) frame = make_jpeg(960, 640, n);
  return frame;
}

// A stand-in RAW file: a TIFF-like header and a body that is not a JPEG.
Bytes make_raw(int seed) {
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  for (int i = 0; i < 200000; ++i) b.push_back(static_cast<std::uint8_t>((i * 31 + seed) & 0xff));
  return b;
}

// ---- the camera's state ----
struct Prop {
  std::uint16_t type;
  std::vector<std::int64_t> values;  // the enumeration, or for a range {min, max, step}
  std::int64_t current;
  bool enumerated = true;
  bool range = false;
};

struct Object {
  std::uint16_t format;
  std::string name;
  Bytes data;
};

struct Settings {
  bool canon = true;
  std::string raw_file;
  std::string serial = "SIM0001";
  std::string model;
  int port = 0;
};

std::mutex g_mutex;  // everything below, shared by the network thread and the control input
Settings g_cfg;
bool g_busy = false, g_card_full = false, g_drop_transfer = false, g_silent = false;
std::string g_format = "jpeg";  // what a capture makes
int g_captures = 0, g_frames = 0, g_sessions = 0, g_refused = 0;
bool g_connected = false;
std::atomic<bool> g_quit{false};

std::map<std::uint16_t, Prop> g_props;
std::map<std::uint32_t, Object> g_objects;
std::uint32_t g_next_handle = 0x1000;
std::deque<Bytes> g_eos_records;                               // Canon: records for the next GetEvent
std::deque<std::pair<std::uint16_t, std::uint32_t>> g_events;  // standard events to send
bool g_live = false;
int g_file_no = 1;

// Canon image format values: the libgphoto2 packing of one or two (type, size, compression) entries.
constexpr std::int64_t kEosRaw = 0x0c00, kEosJpeg = 0x0300, kEosRawJpeg = 0x0c03;
// Nikon compression setting values.
constexpr std::int64_t kNikonJpegFine = 2, kNikonRaw = 4, kNikonRawJpeg = 7;

std::uint16_t quality_prop() { return g_cfg.canon ? 0xD120 : 0x5004; }

std::int64_t format_value(const std::string& f) {
  if (g_cfg.canon) return f == "raw" ? kEosRaw : f == "raw+jpeg" ? kEosRawJpeg : kEosJpeg;
  return f == "raw" ? kNikonRaw : f == "raw+jpeg" ? kNikonRawJpeg : kNikonJpegFine;
}
std::string format_of(std::int64_t v) {
  if (v == kEosRaw || (!g_cfg.canon && v == kNikonRaw)) return "raw";
  if (v == kEosRawJpeg || (!g_cfg.canon && v == kNikonRawJpeg)) return "raw+jpeg";
  return "jpeg";
}

void setup_props() {
  g_props.clear();
  if (g_cfg.canon) {
    g_props[0xD101] = {UINT16, {0x28, 0x30, 0x38, 0x40}, 0x30};              // aperture 4, 5.6, 8, 11
    g_props[0xD102] = {UINT16, {0x60, 0x68, 0x70, 0x78}, 0x70};              // 1/30 … 1/250
    g_props[0xD103] = {UINT16, {0x48, 0x50, 0x58, 0x60}, 0x48};              // ISO 100 … 800
    g_props[0xD104] = {UINT8, {0xf8, 0x00, 0x08}, 0x00};                     // -1, 0, +1
    g_props[0xD107] = {UINT8, {3, 4, 0}, 3};                                 // evaluative, partial, centre
    g_props[0xD109] = {UINT8, {0, 1, 3, 9}, 0};                              // auto … colour temperature
    g_props[0xD10A] = {UINT32, {}, 5200, false};                             // colour temperature, free value
    g_props[0xD120] = {UINT16, {kEosJpeg, kEosRaw, kEosRawJpeg}, kEosJpeg};  // image format
    g_props[0xD1B0] = {UINT16, {}, 1, false};                                // viewfinder output: the camera's screen
    g_props[0xD1B1] = {UINT16, {}, 0, false};                                // viewfinder mode
    g_props[0xD11B] = {UINT32, {}, 999, false};                              // shots left
    g_props[0xD105] = {UINT16, {}, 3, false};                                // exposure mode: manual
  } else {
    g_props[0x5007] = {UINT16, {400, 560, 800, 1100}, 560};  // f-number × 100
    g_props[0x500D] = {UINT32, {333, 166, 80, 40}, 80};      // exposure time × 10000
    g_props[0x500F] = {UINT16, {100, 200, 400, 800}, 100};   // ISO
    g_props[0x5010] = {INT16, {-1000, 0, 1000}, 0};          // exposure bias, 1/1000 EV
    g_props[0x500B] = {UINT16, {2, 3, 4}, 2};                // centre weighted, multi, spot
    g_props[0x5005] = {UINT16, {2, 4, 6}, 2};                // auto, daylight, tungsten
    g_props[0x5004] = {UINT8, {kNikonJpegFine, kNikonRaw, kNikonRawJpeg}, kNikonJpegFine};  // quality
    g_props[0xD1A2] = {UINT8, {}, 0, false};                                                // live view status
    g_props[0x500E] = {UINT16, {1, 2, 3, 4}, 1};                                            // exposure program: manual
    g_props[0x5001] = {UINT8, {0, 100, 1}, 80, false, true};                                // battery level, a range
  }
  g_props[quality_prop()].current = format_value(g_format);
}

// ---- Canon EOS event records ----
Bytes eos_value_bytes(std::uint16_t code, const Prop& p) {
  Writer w;
  if (code == 0xD120) {
    // One or two entries of 16 bytes: size, type (1 JPEG, 6 RAW), image size, compression.
    auto entry = [&](bool raw) {
      w.u32(0x10);
      w.u32(raw ? 6 : 1);
      w.u32(0);
      w.u32(raw ? 4 : 3);
    };
    std::string f = format_of(p.current);
    w.u32(f == "raw+jpeg" ? 2 : 1);
    if (f == "raw+jpeg") {
      entry(true);
      entry(false);
    } else {
      entry(f == "raw");
    }
    return w.b;
  }
  w.u32(static_cast<std::uint32_t>(p.current));  // values travel in 32 bits; the reader takes its width
  return w.b;
}

void queue_prop_records(std::uint16_t code) {
  const Prop& p = g_props[code];
  Bytes v = eos_value_bytes(code, p);
  Writer w;
  w.u32(static_cast<std::uint32_t>(12 + v.size()));
  w.u32(EosPropValueChanged);
  w.u32(code);
  w.bytes(v);
  g_eos_records.push_back(w.b);
  if (p.enumerated && code != 0xD120) {
    Writer a;
    a.u32(static_cast<std::uint32_t>(20 + 4 * p.values.size()));
    a.u32(EosAvailListChanged);
    a.u32(code);
    a.u32(3);
    a.u32(static_cast<std::uint32_t>(p.values.size()));
    for (auto x : p.values) a.u32(static_cast<std::uint32_t>(x));
    g_eos_records.push_back(a.b);
  } else if (code == 0xD120) {
    Writer a;
    Bytes all;
    for (auto x : p.values) {
      Prop q = p;
      q.current = x;
      Bytes one = eos_value_bytes(code, q);
      all.insert(all.end(), one.begin(), one.end());
    }
    a.u32(static_cast<std::uint32_t>(20 + all.size()));
    a.u32(EosAvailListChanged);
    a.u32(code);
    a.u32(3);
    a.u32(static_cast<std::uint32_t>(p.values.size()));
    a.bytes(all);
    g_eos_records.push_back(a.b);
  }
}

void queue_all_eos_props() {
  for (auto& [code, p] : g_props) queue_prop_records(code);
}

// ---- sockets ----
bool send_all(int fd, const Bytes& b) {
  std::size_t done = 0;
  while (done < b.size()) {
    ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool recv_all(int fd, std::uint8_t* p, std::size_t n, int timeout_ms) {
  std::size_t done = 0;
  while (done < n) {
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, timeout_ms) <= 0) return false;
    ssize_t got = recv(fd, p + done, n - done, 0);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// One PTP/IP packet: its type and the bytes after the 8-byte header.
std::optional<std::pair<std::uint32_t, Bytes>> read_packet(int fd, int timeout_ms) {
  std::uint8_t head[8];
  if (!recv_all(fd, head, 8, timeout_ms)) return std::nullopt;
  std::uint32_t len = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
  std::uint32_t type = head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<std::uint32_t>(head[7]) << 24);
  if (len < 8 || len > (64u << 20)) return std::nullopt;
  Bytes body(len - 8);
  if (!body.empty() && !recv_all(fd, body.data(), body.size(), timeout_ms)) return std::nullopt;
  return std::make_pair(type, std::move(body));
}

Bytes packet(std::uint32_t type, const Bytes& body) {
  Writer w;
  w.u32(static_cast<std::uint32_t>(8 + body.size()));
  w.u32(type);
  w.bytes(body);
  return w.b;
}

// ---- one session ----
class Session {
 public:
  Session(int cmd, int evt, int listen) : cmd_(cmd), evt_(evt), listen_(listen) {}
  // Serves requests until the client goes; false when the connection broke.
  void run();

 private:
  struct Reply {
    std::uint16_t code = OK;
    std::vector<std::uint32_t> params;
    std::optional<Bytes> data;
  };
  Reply handle(std::uint16_t op, const std::vector<std::uint32_t>& p, const Bytes* in);
  bool send_response(std::uint32_t tid, const Reply& r);
  void flush_events();
  Reply capture();
  Reply object_data(std::uint32_t handle, std::uint32_t offset, std::uint32_t max, bool partial);

  void turn_away();
  int cmd_, evt_, listen_;
  bool drop_now_ = false;
};

void Session::flush_events() {
  while (!g_events.empty()) {
    auto [code, param] = g_events.front();
    g_events.pop_front();
    Writer w;
    w.u16(code);
    w.u32(0xffffffff);
    w.u32(param);
    send_all(evt_, packet(kEvent, w.b));
  }
}

Bytes device_info() {
  Writer w;
  w.u16(100);
  w.u32(g_cfg.canon ? 0x0B : 0x0A);
  w.u16(100);
  w.str("");
  w.u16(0);
  std::vector<std::uint16_t> ops = {GetDeviceInfo,    OpenSession,   CloseSession, GetStorageIDs, GetStorageInfo,
                                    GetObjectHandles, GetObjectInfo, GetObject,    DeleteObject,  GetPartialObject};
  std::vector<std::uint16_t> events, props;
  if (g_cfg.canon) {
    ops.insert(ops.end(), {EosGetStorageIDs, EosGetStorageInfo, EosRemoteRelease, EosSetDevicePropValueEx,
                           EosSetRemoteMode, EosSetEventMode, EosGetEvent, EosTransferComplete, EosGetViewFinderData});
    events = {EosRequestObjectTransfer, EosPropValueChanged, EosAvailListChanged};
  } else {
    ops.insert(ops.end(), {InitiateCapture, GetDevicePropDesc, GetDevicePropValue, SetDevicePropValue, NikonDeviceReady,
                           NikonCaptureRecInMedia, NikonStartLiveView, NikonEndLiveView, NikonGetLiveViewImg});
    events = {EvObjectAdded, EvStoreFull, EvCaptureComplete};
    for (auto& [code, p] : g_props) props.push_back(code);
  }
  w.array16(ops);
  w.array16(events);
  w.array16(props);
  w.array16({kOfcJpeg});
  w.array16({kOfcJpeg, kOfcUndefined});
  w.str(g_cfg.canon ? "Canon Inc." : "Nikon Corporation");
  w.str(g_cfg.model);
  w.str("1.0.0");
  w.str(g_cfg.serial);
  return w.b;
}

Bytes storage_info() {
  Writer w;
  w.u16(4);  // removable RAM (a card)
  w.u16(2);  // generic hierarchical
  w.u16(0);  // read-write
  w.u64(32ull << 30);
  w.u64(g_card_full ? 0 : (16ull << 30));
  w.u32(g_card_full ? 0 : 999);
  w.str("SD");
  w.str("SIMCARD");
  return w.b;
}

Bytes object_info(const Object& o) {
  Writer w;
  w.u32(kStorage);
  w.u16(o.format);
  w.u16(0);
  w.u32(static_cast<std::uint32_t>(o.data.size()));
  // A Nikon NEF is of no defined format but carries a JPEG thumbnail, as the bodies report it.
  w.u16(o.format == kOfcUndefined ? kOfcJpeg : 0);
  w.u32(o.format == kOfcUndefined ? 4096 : 0);
  w.u32(0);
  w.u32(0);
  w.u32(0);
  w.u32(0);
  w.u32(0);
  w.u32(0);  // parent: the storage's root
  w.u16(0);
  w.u32(0);
  w.u32(0);
  w.str(o.name);
  w.str("20260101T120000");
  w.str("20260101T120000");
  w.str("");
  return w.b;
}

Bytes prop_desc(std::uint16_t code, const Prop& p) {
  Writer w;
  w.u16(code);
  w.u16(p.type);
  w.u8(1);
  w.value(p.type, p.current);
  w.value(p.type, p.current);
  if (p.range) {
    w.u8(1);
    for (auto v : p.values) w.value(p.type, v);
  } else if (p.enumerated && !p.values.empty()) {
    w.u8(2);
    w.u16(static_cast<std::uint32_t>(p.values.size()));
    for (auto v : p.values) w.value(p.type, v);
  } else {
    w.u8(0);
  }
  return w.b;
}

std::int64_t read_value(std::uint16_t type, const Bytes& b, std::size_t at) {
  if (type == UINT8) return at < b.size() ? b[at] : 0;
  if (type == INT16) return static_cast<std::int16_t>(rd16(b, at));
  if (type == UINT16) return rd16(b, at);
  return rd32(b, at);
}

Session::Reply Session::capture() {
  Reply r;
  ++g_captures;
  std::string f = format_of(g_props[quality_prop()].current);
  int n = g_file_no++;
  std::vector<std::uint32_t> made;
  auto add = [&](bool raw) {
    Object o;
    o.format = raw ? (g_cfg.canon ? kOfcCanonCr3 : kOfcUndefined) : kOfcJpeg;
    char name[32];
    std::snprintf(name, sizeof(name), g_cfg.canon ? "IMG_%04d.%s" : "DSC_%04d.%s", n,
                  raw ? (g_cfg.canon ? "CR3" : "NEF") : "JPG");
    o.name = name;
    o.data = raw ? make_raw(n) : make_jpeg(1600, 1067, n);
    if (raw && !g_cfg.raw_file.empty()) {
      std::ifstream in(g_cfg.raw_file, std::ios::binary);
      o.data.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::uint32_t h = g_next_handle++;
    g_objects[h] = std::move(o);
    made.push_back(h);
  };
  if (f != "jpeg") add(true);
  if (f != "raw") add(false);
  if (g_cfg.canon) {
    for (auto h : made) {
      const Object& o = g_objects[h];
      Writer w;
      w.u32(static_cast<std::uint32_t>(0x1c + o.name.size() + 1));
      w.u32(EosRequestObjectTransfer);
      w.u32(h);
      w.u32(o.format);
      w.u32(0);
      w.u32(static_cast<std::uint32_t>(o.data.size()));
      w.u32(0);
      for (char c : o.name) w.u8(static_cast<unsigned char>(c));
      w.u8(0);
      g_eos_records.push_back(w.b);
    }
  } else {
    // The first picture, the end of the capture, then the second picture of a pair.
    g_events.push_back({EvObjectAdded, made[0]});
    g_events.push_back({EvCaptureComplete, 0});
    for (std::size_t i = 1; i < made.size(); ++i) g_events.push_back({EvObjectAdded, made[i]});
  }
  return r;
}

Session::Reply Session::object_data(std::uint32_t handle, std::uint32_t offset, std::uint32_t max, bool partial) {
  Reply r;
  auto it = g_objects.find(handle);
  if (it == g_objects.end()) return {InvalidObjectHandle, {}, std::nullopt};
  const Bytes& d = it->second.data;
  std::size_t from = std::min<std::size_t>(offset, d.size());
  std::size_t n = partial ? std::min<std::size_t>(max, d.size() - from) : d.size();
  r.data = Bytes(d.begin() + static_cast<std::ptrdiff_t>(from), d.begin() + static_cast<std::ptrdiff_t>(from + n));
  if (partial) r.params = {static_cast<std::uint32_t>(n)};
  if (g_drop_transfer) {
    g_drop_transfer = false;
    drop_now_ = true;
  }
  return r;
}

Session::Reply Session::handle(std::uint16_t op, const std::vector<std::uint32_t>& p, const Bytes* in) {
  auto param = [&](std::size_t i) { return i < p.size() ? p[i] : 0u; };
  Reply r;
  switch (op) {
    case GetDeviceInfo:
      r.data = device_info();
      return r;
    case OpenSession:
    case CloseSession:
    case EosSetRemoteMode:
    case EosSetEventMode:
    case EosTransferComplete:
      if (op == EosTransferComplete) g_objects.erase(param(0));  // Canon: the picture leaves the camera's memory
      return r;
    case GetStorageIDs:
    case EosGetStorageIDs: {
      Writer w;
      w.array32({kStorage});
      r.data = w.b;
      return r;
    }
    case GetStorageInfo:
    case EosGetStorageInfo:
      r.data = storage_info();
      return r;
    case GetObjectHandles: {
      Writer w;
      std::vector<std::uint32_t> hs;
      if (!g_cfg.canon && (param(2) == 0 || param(2) == 0xffffffff)) {
        for (auto& [h, o] : g_objects) hs.push_back(h);
      }
      w.array32(hs);
      r.data = w.b;
      return r;
    }
    case GetObjectInfo: {
      auto it = g_objects.find(param(0));
      if (it == g_objects.end()) return {InvalidObjectHandle, {}, std::nullopt};
      r.data = object_info(it->second);
      return r;
    }
    case GetObject:
      return object_data(param(0), 0, 0, false);
    case GetPartialObject:
      return object_data(param(0), param(1), param(2), true);
    case DeleteObject:
      if (g_objects.erase(param(0)) == 0) return {InvalidObjectHandle, {}, std::nullopt};
      return r;
    case InitiateCapture:
      // A busy body refuses the release whichever way it is asked for, as the Canon one below.
      if (g_busy) return {DeviceBusy, {}, std::nullopt};
      if (g_card_full) {
        g_events.push_back({EvStoreFull, kStorage});
        return r;
      }
      return capture();
    case NikonCaptureRecInMedia:
      // The Nikon release (with or without focusing first): a busy body or a full card refuses it.
      if (g_busy) return {DeviceBusy, {}, std::nullopt};
      if (g_card_full) return {StoreFull, {}, std::nullopt};
      return capture();
    case EosRemoteRelease:
      if (g_busy) return {DeviceBusy, {}, std::nullopt};
      if (g_card_full) return {StoreFull, {}, std::nullopt};
      capture();
      return {OK, {0}, std::nullopt};
    case GetDevicePropDesc:
    case GetDevicePropValue: {
      auto it = g_props.find(static_cast<std::uint16_t>(param(0)));
      if (it == g_props.end()) return {DevicePropNotSupported, {}, std::nullopt};
      if (op == GetDevicePropDesc) {
        r.data = prop_desc(it->first, it->second);
      } else {
        Writer w;
        w.value(it->second.type, it->second.current);
        r.data = w.b;
      }
      return r;
    }
    case SetDevicePropValue: {
      if (g_busy) return {DeviceBusy, {}, std::nullopt};
      auto it = g_props.find(static_cast<std::uint16_t>(param(0)));
      if (it == g_props.end() || in == nullptr) return {DevicePropNotSupported, {}, std::nullopt};
      std::int64_t v = read_value(it->second.type, *in, 0);
      if (it->second.enumerated &&
          std::find(it->second.values.begin(), it->second.values.end(), v) == it->second.values.end()) {
        return {InvalidDevicePropValue, {}, std::nullopt};
      }
      it->second.current = v;
      return r;
    }
    case EosSetDevicePropValueEx: {
      if (g_busy) return {DeviceBusy, {}, std::nullopt};
      if (in == nullptr || in->size() < 12) return {InvalidParameter, {}, std::nullopt};
      auto code = static_cast<std::uint16_t>(rd32(*in, 4));
      auto it = g_props.find(code);
      if (it == g_props.end()) return {DevicePropNotSupported, {}, std::nullopt};
      std::int64_t v;
      if (code == 0xD120) {
        std::uint32_t n = rd32(*in, 8);
        bool raw = false, jpeg = false;
        for (std::uint32_t i = 0; i < n && i < 2; ++i) (rd32(*in, 16 + 16 * i) == 6 ? raw : jpeg) = true;
        v = raw && jpeg ? kEosRawJpeg : raw ? kEosRaw : kEosJpeg;
      } else {
        v = read_value(it->second.type, *in, 8);
      }
      if (it->second.enumerated &&
          std::find(it->second.values.begin(), it->second.values.end(), v) == it->second.values.end()) {
        return {InvalidDevicePropValue, {}, std::nullopt};
      }
      it->second.current = v;
      if (code == quality_prop()) g_format = format_of(v);
      queue_prop_records(code);
      return r;
    }
    case EosGetEvent: {
      Writer w;
      while (!g_eos_records.empty()) {
        w.bytes(g_eos_records.front());
        g_eos_records.pop_front();
      }
      w.u32(8);
      w.u32(0);
      r.data = w.b;
      return r;
    }
    case EosGetViewFinderData: {
      if (g_props[0xD1B0].current & 2) {
        ++g_frames;
        const Bytes& jpeg = live_jpeg(g_frames);
        Writer w;
        w.u32(static_cast<std::uint32_t>(8 + jpeg.size()));
        w.u32(1);
        w.bytes(jpeg);
        r.data = w.b;
        return r;
      }
      return {0xA102, {}, std::nullopt};  // not ready: the viewfinder is not sent to the computer
    }
    case NikonDeviceReady:
      return {g_busy ? DeviceBusy : OK, {}, std::nullopt};
    case NikonStartLiveView:
      if (g_busy) return {DeviceBusy, {}, std::nullopt};
      g_live = true;
      g_props[0xD1A2].current = 1;
      return r;
    case NikonEndLiveView:
      g_live = false;
      g_props[0xD1A2].current = 0;
      return r;
    case NikonGetLiveViewImg: {
      if (!g_live) return {0xA00B, {}, std::nullopt};  // not in live view
      ++g_frames;
      Writer w;
      for (int i = 0; i < 128; ++i) w.u8(0);  // the Nikon header before the JPEG
      w.bytes(live_jpeg(g_frames));
      r.data = w.b;
      return r;
    }
    default:
      return {OperationNotSupported, {}, std::nullopt};
  }
}

// The data phase and the response go out as the camera has them ready, in as few writes as the
// buffer allows: a small packet is never held back waiting for the peer's acknowledgement.
bool Session::send_response(std::uint32_t tid, const Reply& r) {
  Bytes out;
  constexpr std::size_t kFlushAt = 1u << 20;
  auto add = [&](std::uint32_t type, const Bytes& body) {
    Bytes p = packet(type, body);
    out.insert(out.end(), p.begin(), p.end());
    if (out.size() < kFlushAt) return true;
    bool sent = send_all(cmd_, out);
    out.clear();
    return sent;
  };
  if (r.data) {
    Writer start;
    start.u32(tid);
    start.u64(r.data->size());
    if (!add(kStartData, start.b)) return false;
    const Bytes& d = *r.data;
    std::size_t limit = drop_now_ ? d.size() / 2 : d.size();
    std::size_t at = 0;
    constexpr std::size_t kChunk = 65536;
    do {
      std::size_t n = std::min(kChunk, limit - at);
      bool last = at + n >= d.size();
      Writer w;
      w.u32(tid);
      w.b.insert(w.b.end(), d.begin() + static_cast<std::ptrdiff_t>(at),
                 d.begin() + static_cast<std::ptrdiff_t>(at + n));
      if (!add(last ? kEndData : kData, w.b)) return false;
      at += n;
    } while (at < limit);
    if (drop_now_) {
      (void)send_all(cmd_, out);
      return false;  // the connection breaks off in the middle of the picture
    }
  }
  Writer w;
  w.u16(r.code);
  w.u32(tid);
  for (auto x : r.params) w.u32(x);
  if (!add(kCmdResponse, w.b)) return false;
  return out.empty() || send_all(cmd_, out);
}

// Another client while a session runs: the camera has one session, so it answers with an init failure.
void Session::turn_away() {
  int fd = accept(listen_, nullptr, nullptr);
  if (fd < 0) return;
  if (auto first = read_packet(fd, 2000); first && first->first == kInitCommandRequest) {
    Writer w;
    w.u32(1);
    send_all(fd, packet(kInitFail, w.b));
    std::lock_guard lock(g_mutex);
    ++g_refused;
  }
  close(fd);
}

void Session::run() {
  while (!g_quit) {
    pollfd pf[3] = {{cmd_, POLLIN, 0}, {evt_, POLLIN, 0}, {listen_, POLLIN, 0}};
    int n = poll(pf, 3, 200);
    if (n < 0) return;
    if (pf[2].revents & POLLIN) turn_away();
    if ((pf[1].revents & (POLLHUP | POLLERR)) != 0) return;
    if (pf[1].revents & POLLIN) {
      char sink[256];
      if (recv(evt_, sink, sizeof(sink), 0) <= 0) return;
    }
    if ((pf[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    auto req = read_packet(cmd_, 2000);
    if (!req || req->first != kCmdRequest || req->second.size() < 10) return;
    const Bytes& b = req->second;
    std::uint32_t dataphase = rd32(b, 0);
    std::uint16_t op = rd16(b, 4);
    std::uint32_t tid = rd32(b, 6);
    std::vector<std::uint32_t> params;
    for (std::size_t at = 10; at + 4 <= b.size(); at += 4) params.push_back(rd32(b, at));
    std::optional<Bytes> in;
    if (dataphase == 2) {
      auto start = read_packet(cmd_, 2000);
      if (!start || start->first != kStartData) return;
      std::uint32_t total = rd32(start->second, 4);
      Bytes data;
      while (data.size() < total) {
        auto part = read_packet(cmd_, 2000);
        if (!part || (part->first != kData && part->first != kEndData)) return;
        data.insert(data.end(), part->second.begin() + 4, part->second.end());
        if (part->first == kEndData) break;
      }
      in = std::move(data);
    }
    Reply r;
    {
      std::lock_guard lock(g_mutex);
      if (g_silent) continue;
      r = handle(op, params, in ? &*in : nullptr);
      flush_events();
    }
    if (!send_response(tid, r)) return;
    if (op == CloseSession) return;
  }
}

void serve(int listen_fd) {
  int cmd = -1, evt = -1;
  while (!g_quit) {
    pollfd pf{listen_fd, POLLIN, 0};
    if (poll(&pf, 1, 200) <= 0) continue;
    int fd = accept(listen_fd, nullptr, nullptr);
    if (fd < 0) continue;
    // A camera's network stack sends each packet at once (no Nagle delay on the small ones).
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    auto first = read_packet(fd, 2000);
    if (!first) {
      close(fd);
      continue;
    }
    if (first->first == kInitCommandRequest) {
      if (cmd >= 0) {
        // Another program has the camera: turn this one away.
        Writer w;
        w.u32(1);
        send_all(fd, packet(kInitFail, w.b));
        close(fd);
        std::lock_guard lock(g_mutex);
        ++g_refused;
        continue;
      }
      cmd = fd;
      Writer w;
      w.u32(1);  // connection number
      for (int i = 0; i < 16; ++i) w.u8(static_cast<std::uint32_t>(0x40 + i));
      std::string name = g_cfg.model;
      for (unsigned char c : name) w.u16(c);
      w.u16(0);
      w.u32(0x00010000);
      send_all(cmd, packet(kInitCommandAck, w.b));
      continue;
    }
    if (first->first == kInitEventRequest && cmd >= 0 && evt < 0) {
      evt = fd;
      send_all(evt, packet(kInitEventAck, {}));
      {
        std::lock_guard lock(g_mutex);
        ++g_sessions;
        g_connected = true;
        g_live = false;
        g_eos_records.clear();
        g_events.clear();
        if (g_cfg.canon) {
          g_props[0xD1B0].current = 1;
          queue_all_eos_props();
        }
      }
      Session(cmd, evt, listen_fd).run();
      shutdown(cmd, SHUT_RDWR);
      shutdown(evt, SHUT_RDWR);
      close(cmd);
      close(evt);
      cmd = evt = -1;
      std::lock_guard lock(g_mutex);
      g_connected = false;
      g_live = false;
      if (g_cfg.canon) {
        // Pictures in the camera's memory do not outlive the connection.
        g_objects.clear();
      }
      continue;
    }
    close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--make") g_cfg.canon = v != "nikon";
    if (k == "--port") g_cfg.port = std::stoi(v);
    if (k == "--serial") g_cfg.serial = v;
    if (k == "--model") g_cfg.model = v;
    if (k == "--raw-file") g_cfg.raw_file = v;
  }
  if (g_cfg.model.empty()) g_cfg.model = g_cfg.canon ? "Canon EOS 5D Mark IV" : "Nikon D850";
  setup_props();

  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(g_cfg.port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 8) != 0) {
    std::perror("ptpip_camera: bind");
    return 1;
  }
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::cout << "port " << ntohs(addr.sin_port) << std::endl;

  std::thread net(serve, fd);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string reply = "ok";
    {
      std::lock_guard lock(g_mutex);
      if (line == "fault busy on" || line == "fault busy off") {
        g_busy = line.back() == 'n';
      } else if (line == "fault card-full on" || line == "fault card-full off") {
        g_card_full = line.back() == 'n';
      } else if (line == "fault silent on" || line == "fault silent off") {
        g_silent = line.back() == 'n';
      } else if (line == "fault drop-transfer") {
        g_drop_transfer = true;
      } else if (line.rfind("format ", 0) == 0) {
        g_format = line.substr(7);
        g_props[quality_prop()].current = format_value(g_format);
        if (g_cfg.canon) queue_prop_records(quality_prop());
      } else if (line == "stats") {
        reply = "{\"captures\":" + std::to_string(g_captures) + ",\"frames\":" + std::to_string(g_frames) +
                ",\"sessions\":" + std::to_string(g_sessions) + ",\"refused\":" + std::to_string(g_refused) +
                ",\"objects\":" + std::to_string(g_objects.size()) +
                ",\"iso\":" + std::to_string(g_props[g_cfg.canon ? 0xD103 : 0x500F].current) +
                ",\"connected\":" + (g_connected ? "true" : "false") + "}";
      } else if (line == "quit") {
        break;
      } else {
        reply = "unknown";
      }
    }
    std::cout << reply << std::endl;
  }
  g_quit = true;
  net.join();
  close(fd);
  return 0;
}
