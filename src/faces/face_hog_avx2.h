#pragma once
// The face detector's scan built for processors with AVX2 and FMA. dlib's HOG scan is template
// code compiled into its caller, so its speed is set by the caller's instruction set: the
// portable build runs its filters four floats at a time, this one eight. The portable build
// stays the default; hog::detect picks this one only on a processor that has both.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "faces/face_detect.h"
#include "faces/face_hog.h"

namespace face_swap {

// True when this processor has AVX2 and FMA, so detect_faces_in_grey runs the faster build.
bool processor_has_avx2();
// detect_faces_in_grey on the portable build whatever the processor (to compare the two builds).
std::vector<FaceRect> detect_faces_in_grey_portable(const std::uint8_t* grey, std::uint32_t width, std::uint32_t height,
                                                    std::size_t stride);

}  // namespace face_swap

namespace face_swap::hog_avx2 {

// The boxes the detector described by `model` (dlib's serialised frontal-face detector) finds on
// an 8-bit grey picture of `stride` bytes a row. Each thread keeps its own detector. Call only
// where processor_has_avx2() (face_detect.h) says so.
std::vector<hog::Box> detect(std::span<const unsigned char> model, const unsigned char* grey, long width, long height,
                             std::size_t stride);
// The same through dlib's own object_detector call (its pyramid and scan), to compare with.
std::vector<hog::Box> detect_reference(std::span<const unsigned char> model, const unsigned char* grey, long width,
                                       long height, std::size_t stride);
// The next level of the detector's picture pyramid (5/6 of each side), made by the scan's own
// code or, with `dlibs_own`, by dlib's pyramid_down<6>: rows of `down_width` bytes.
std::vector<unsigned char> pyramid_level_of(const unsigned char* grey, long width, long height, std::size_t stride,
                                            bool dlibs_own, long& down_width, long& down_height);

}  // namespace face_swap::hog_avx2
