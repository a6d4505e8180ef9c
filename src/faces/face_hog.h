#pragma once
// dlib's HOG frontal-face detector and the grey picture it reads, kept apart from the rest of face
// detection so that the build can compile dlib's number crunching on its own (CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"

namespace face_swap::hog {

// A detector box: inclusive corners, possibly reaching outside the picture.
struct Box {
  long left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Box&) const = default;
};

// An 8-bit grey picture in the detector's own layout.
class Grey {
 public:
  Grey();
  Grey(Grey&&) noexcept;
  Grey& operator=(Grey&&) noexcept;
  ~Grey();
  std::uint32_t width() const;
  std::uint32_t height() const;

 private:
  struct Pixels;
  std::unique_ptr<Pixels> pixels_;
  friend Grey luma_of(const image::RgbaImage& rgba);
  friend Grey copy_of(const std::uint8_t* grey, std::uint32_t width, std::uint32_t height, std::size_t stride);
  friend std::vector<Box> detect(const Grey& grey);
  friend std::vector<Box> detect_portable(const Grey& grey);
};

// The picture's luma (ITU-R BT.601 weights), one byte per pixel.
Grey luma_of(const image::RgbaImage& rgba);
// A copy of an 8-bit grey picture of `stride` bytes a row.
Grey copy_of(const std::uint8_t* grey, std::uint32_t width, std::uint32_t height, std::size_t stride);
// The faces this thread's own detector finds (dlib's detector is not safe to share between
// threads), in its order; throws what dlib throws. Runs the detector's AVX2 build where the
// processor has AVX2 and FMA (face_hog_avx2.h), the portable build otherwise.
std::vector<Box> detect(const Grey& grey);
// The same on the portable build whatever the processor.
std::vector<Box> detect_portable(const Grey& grey);

// The detector's model as the program carries it (dlib's serialised form, uncompressed): what every
// thread's detector is read from.
std::span<const unsigned char> detector_model();
// dlib's own compressed copy of the same model, unpacked and serialised (about 0.4 s): to check the
// carried one against.
std::string builtin_detector_model();

}  // namespace face_swap::hog
