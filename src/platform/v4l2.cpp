/*
 * Finds video capture nodes, gives them stable ids and streams frames from them through buffers
 * shared with the kernel. Listing probes each numbered node with a short-lived open, while opening
 * hands the descriptor to a camera object that keeps it until destruction. The camera collects
 * sizes and formats once, at construction; start() picks among them, negotiates with the driver,
 * then maps and queues buffers. newest_frame() works only between a successful start() and stop(),
 * and copies pixels out before a buffer goes back to the driver. Nothing here takes a lock, so
 * calls on one camera must not overlap.
 */
#include "platform/v4l2.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "usb_device_id.h"

namespace platform::v4l2 {
namespace {

// Repeats a call that a signal interrupted, so callers see only real failures, with errno still
// set by the last attempt.
int xioctl(int fd, unsigned long req, void* arg) {
  int r;
  do {
    r = ::ioctl(fd, req, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

bool is_capture_node(int fd, std::string& card) {
  v4l2_capability cap{};
  if (xioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) return false;
  // One device can expose several nodes: capabilities covers them all, device_caps just this one.
  // Without this choice a metadata node could pass as a capture node.
  std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  // The name is read up to the field's size at most, so it need not end in a zero byte. It is
  // filled in even when the node is then rejected.
  card.assign(reinterpret_cast<const char*>(cap.card),
              strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card));
  return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0;
}

// Both JPEG codes count as Mjpeg; whatever maps to Other is skipped when formats are collected.
Fourcc fourcc_of(std::uint32_t f) {
  if (f == V4L2_PIX_FMT_MJPEG || f == V4L2_PIX_FMT_JPEG) return Fourcc::Mjpeg;
  if (f == V4L2_PIX_FMT_YUYV) return Fourcc::Yuyv;
  return Fourcc::Other;
}

// Anything but Mjpeg becomes YUYV, so callers must rule out Other first, as start() does.
std::uint32_t v4l2_code(Fourcc f) { return f == Fourcc::Mjpeg ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV; }

class V4l2Camera final : public CaptureDevice {
 public:
  explicit V4l2Camera(int fd) : fd_(fd) { enumerate(); }
  ~V4l2Camera() override {
    stop();
    if (fd_ >= 0) ::close(fd_);
  }

  std::vector<FrameSize> sizes() override {
    std::vector<FrameSize> out;
    out.reserve(offered_.size());
    for (const auto& [size, formats] : offered_) out.push_back({size.first, size.second});
    return out;
  }

  core::Status start(std::optional<FrameSize> size) override {
    // A driver can refuse a new format while buffers are allocated, so an earlier stream is taken
    // down first. This also makes a repeated start() a restart.
    stop();
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Reads the current format, which supplies the size when the caller asks for none and the
    // starting values of the other fields.
    if (xioctl(fd_, VIDIOC_G_FMT, &fmt) != 0) return core::fail(core::Error::from_errno(errno, "VIDIOC_G_FMT"));
    std::vector<Fourcc> formats;
    if (size) {
      auto it = offered_.find({size->width, size->height});
      if (it == offered_.end()) return core::fail_other("Camera does not offer that size");
      formats = it->second;
      fmt.fmt.pix.width = size->width;
      fmt.fmt.pix.height = size->height;
    } else {
      auto it = offered_.find({fmt.fmt.pix.width, fmt.fmt.pix.height});
      if (it != offered_.end()) formats = it->second;
      // The current size may be missing from the enumerated ones, for example one between a
      // stepwise minimum and maximum; its present format then still counts as offered.
      if (fourcc_of(fmt.fmt.pix.pixelformat) != Fourcc::Other) formats.push_back(fourcc_of(fmt.fmt.pix.pixelformat));
    }
    Fourcc chosen = choose_format(formats);
    if (chosen == Fourcc::Other) return core::fail_other("Camera offers neither MJPEG nor YUYV");
    fmt.fmt.pix.pixelformat = v4l2_code(chosen);
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(fd_, VIDIOC_S_FMT, &fmt) != 0) return core::fail(core::Error::from_errno(errno, "VIDIOC_S_FMT"));
    // The driver may adjust what was asked for and writes back what it set, so format, size and
    // stride are taken from its answer, not from the request.
    format_ = fourcc_of(fmt.fmt.pix.pixelformat);
    if (format_ == Fourcc::Other) return core::fail_other("Camera offers neither MJPEG nor YUYV");
    width_ = fmt.fmt.pix.width;
    height_ = fmt.fmt.pix.height;
    // A stride of zero falls back to packed YUYV at two bytes per pixel: width 1280 gives 2560.
    stride_ = fmt.fmt.pix.bytesperline ? fmt.fmt.pix.bytesperline : width_ * 2;

    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) != 0) return core::fail(core::Error::from_errno(errno, "VIDIOC_REQBUFS"));
    // The driver may grant a different number than the four requested, and count now holds that
    // number.
    for (std::uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (xioctl(fd_, VIDIOC_QUERYBUF, &buf) != 0) return fail_stream("VIDIOC_QUERYBUF");
      void* p = ::mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
      if (p == MAP_FAILED) return fail_stream("mmap");
      buffers_.push_back({p, buf.length});
      // Each buffer is queued before streaming starts, so the driver has somewhere to put the
      // first frames.
      if (xioctl(fd_, VIDIOC_QBUF, &buf) != 0) return fail_stream("VIDIOC_QBUF");
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) != 0) return fail_stream("VIDIOC_STREAMON");
    streaming_ = true;
    return {};
  }

  // An empty result means no usable frame this time (timeout, interrupted wait, damaged or short
  // frame) and the caller can simply ask again; an error means the stream itself failed.
  core::Result<std::optional<CaptureFrame>> newest_frame(std::chrono::milliseconds wait) override {
    if (!streaming_) return core::fail_other("Camera is not streaming");
    pollfd pfd{fd_, POLLIN, 0};
    int pr = ::poll(&pfd, 1, static_cast<int>(wait.count()));
    if (pr < 0 && errno != EINTR) return core::fail(core::Error::from_errno(errno, "poll"));
    if (pr <= 0) return std::optional<CaptureFrame>{};
    // Take every filled buffer and keep only the last one: older frames are dropped.
    std::optional<v4l2_buffer> newest;
    // The descriptor is non-blocking, so EAGAIN marks the end of the filled buffers. With three
    // waiting, the first two go straight back to the driver and the third is kept.
    for (;;) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      if (xioctl(fd_, VIDIOC_DQBUF, &buf) != 0) {
        if (errno == EAGAIN) break;
        if (newest) xioctl(fd_, VIDIOC_QBUF, &*newest);
        return core::fail(core::Error::from_errno(errno, "VIDIOC_DQBUF"));
      }
      if (newest) xioctl(fd_, VIDIOC_QBUF, &*newest);
      newest = buf;
    }
    if (!newest) return std::optional<CaptureFrame>{};
    CaptureFrame f;
    f.width = width_;
    f.height = height_;
    f.sequence = newest->sequence;
    const auto* p = static_cast<const std::uint8_t*>(buffers_[newest->index].first);
    // The driver's byte count is capped at the mapped length, so the copy cannot run past the
    // mapping.
    std::size_t used = std::min<std::size_t>(newest->bytesused, buffers_[newest->index].second);
    bool error_frame = (newest->flags & V4L2_BUF_FLAG_ERROR) != 0;
    if (format_ == Fourcc::Mjpeg) {
      f.format = PixelFormat::Mjpeg;
      f.data.assign(p, p + used);
    } else {
      f.format = PixelFormat::Yuyv;
      f.data.resize(static_cast<std::size_t>(width_) * height_ * 2);
      // Rows may carry padding, so they are copied one by one into a packed frame. At 1280x720
      // with stride 2624, each row takes 2560 bytes and skips 64.
      if (used >= static_cast<std::size_t>(stride_) * height_) {
        for (std::uint32_t y = 0; y < height_; ++y) {
          std::memcpy(f.data.data() + static_cast<std::size_t>(y) * width_ * 2,
                      p + static_cast<std::size_t>(y) * stride_, static_cast<std::size_t>(width_) * 2);
        }
      } else {
        error_frame = true;
      }
    }
    // Returned only after the copy, because the driver may overwrite the buffer from here on.
    // Damaged frames go back too, or the queue would run dry.
    xioctl(fd_, VIDIOC_QBUF, &*newest);
    if (error_frame || f.data.empty()) return std::optional<CaptureFrame>{};
    return std::optional<CaptureFrame>(std::move(f));
  }

  void stop() override {
    if (streaming_) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      xioctl(fd_, VIDIOC_STREAMOFF, &type);
      streaming_ = false;
    }
    // Mappings go before the request for zero buffers, since a driver can refuse to free buffers
    // that are still mapped.
    for (auto& [p, len] : buffers_) ::munmap(p, len);
    if (!buffers_.empty()) {
      v4l2_requestbuffers req{};
      req.count = 0;
      req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      req.memory = V4L2_MEMORY_MMAP;
      xioctl(fd_, VIDIOC_REQBUFS, &req);
    }
    buffers_.clear();
  }

 private:
  // Saves errno first, because the calls in stop() can overwrite it.
  core::Status fail_stream(const char* what) {
    int err = errno;
    stop();
    return core::fail(core::Error::from_errno(err, what));
  }

  void enumerate() {
    for (std::uint32_t i = 0;; ++i) {
      v4l2_fmtdesc desc{};
      desc.index = i;
      desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      if (xioctl(fd_, VIDIOC_ENUM_FMT, &desc) != 0) break;
      Fourcc f = fourcc_of(desc.pixelformat);
      if (f == Fourcc::Other) continue;
      for (std::uint32_t k = 0;; ++k) {
        v4l2_frmsizeenum fs{};
        fs.index = k;
        fs.pixel_format = desc.pixelformat;
        if (xioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &fs) != 0) break;
        if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
          add({fs.discrete.width, fs.discrete.height}, f);
        } else {
          // A stepwise or continuous range arrives as a single entry, so only its largest and
          // smallest sizes are offered.
          add({fs.stepwise.max_width, fs.stepwise.max_height}, f);
          add({fs.stepwise.min_width, fs.stepwise.min_height}, f);
          break;
        }
      }
    }
  }
  // MJPEG and JPEG share one Fourcc, so the same pair can turn up twice; it is stored once.
  void add(std::pair<std::uint32_t, std::uint32_t> size, Fourcc f) {
    auto& v = offered_[size];
    if (std::find(v.begin(), v.end(), f) == v.end()) v.push_back(f);
  }

  int fd_ = -1;
  // Keyed by width, then height, so sizes() lists them in ascending order: 640x480 before
  // 1280x720.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<Fourcc>> offered_;
  std::vector<std::pair<void*, std::size_t>> buffers_;
  bool streaming_ = false;
  Fourcc format_ = Fourcc::Other;
  std::uint32_t width_ = 0, height_ = 0, stride_ = 0;
};

// Takes the digits after "video": "video12" gives 1, then 1 * 10 + 2 = 12. A bare "video" or a
// name like "video1a" gives -1.
int node_number(const std::filesystem::path& p) {
  auto name = p.filename().string();
  if (name.rfind("video", 0) != 0) return -1;
  int n = 0;
  for (char c : name.substr(5)) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return name.size() > 5 ? n : -1;
}

}  // namespace

Fourcc choose_format(const std::vector<Fourcc>& offered) {
  if (std::find(offered.begin(), offered.end(), Fourcc::Mjpeg) != offered.end()) return Fourcc::Mjpeg;
  if (std::find(offered.begin(), offered.end(), Fourcc::Yuyv) != offered.end()) return Fourcc::Yuyv;
  return Fourcc::Other;
}

std::string node_id(const std::filesystem::path& sysfs_root, const std::filesystem::path& node_path) {
  if (auto id = usb_device_id::device_id_for_video_node(sysfs_root, node_path.filename().string())) return *id;
  return node_path.string();
}

std::vector<Node> list_nodes(const std::filesystem::path& dev_root, const std::filesystem::path& sysfs_root) {
  std::vector<std::pair<int, std::filesystem::path>> paths;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dev_root, ec)) {
    int n = node_number(entry.path());
    if (n >= 0) paths.emplace_back(n, entry.path());
  }
  // Sorted by number rather than by name, so video2 comes before video10.
  std::sort(paths.begin(), paths.end());
  std::vector<Node> out;
  for (const auto& [n, path] : paths) {
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // A node that cannot be opened is left out without failing the list.
    if (fd < 0) continue;
    std::string card;
    bool capture = is_capture_node(fd, card);
    ::close(fd);
    if (!capture) continue;
    out.push_back({path, node_id(sysfs_root, path), card.empty() ? path.filename().string() : card});
  }
  return out;
}

core::Result<std::unique_ptr<CaptureDevice>> open_node(const std::filesystem::path& node_path) {
  int fd = ::open(node_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return core::fail(core::Error::from_errno(errno, "Could not open " + node_path.string()));
  std::string card;
  if (!is_capture_node(fd, card)) {
    ::close(fd);
    return core::fail_other(node_path.string() + " is not a video capture device");
  }
  // The camera owns the descriptor from here and closes it in its destructor.
  return std::unique_ptr<CaptureDevice>(std::make_unique<V4l2Camera>(fd));
}

}  // namespace platform::v4l2
