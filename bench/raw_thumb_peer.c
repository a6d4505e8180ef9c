/* The peer of a RAW preview taken from the camera's embedded JPEG: LibRaw's thumbnail extraction
 * and a decode of that JPEG with libjpeg-turbo, written as PPM to standard output, as a whole
 * process of its own, in C, linking only those two libraries.
 *
 *   raw_thumb_peer IN.dng > OUT.ppm
 */
#include <libraw/libraw.h>
#include <stdio.h>
#include <stdlib.h>
#include <turbojpeg.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: raw_thumb_peer IN.dng\n", stderr);
    return 2;
  }
  libraw_data_t* raw = libraw_init(0);
  if (!raw) return 1;
  int rc = libraw_open_file(raw, argv[1]);
  if (rc == LIBRAW_SUCCESS) rc = libraw_unpack_thumb(raw);
  if (rc != LIBRAW_SUCCESS) {
    fprintf(stderr, "raw_thumb_peer: %s\n", libraw_strerror(rc));
    return 1;
  }
  const libraw_thumbnail_t* thumb = &raw->thumbnail;
  if (thumb->tformat != LIBRAW_THUMBNAIL_JPEG) {
    fputs("raw_thumb_peer: the thumbnail is not a JPEG\n", stderr);
    return 1;
  }
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, space = 0;
  if (!tj || tjDecompressHeader3(tj, (const unsigned char*)thumb->thumb, thumb->tlength, &w, &h, &sub, &space) != 0) {
    fputs("raw_thumb_peer: not a JPEG header\n", stderr);
    return 1;
  }
  unsigned char* rgb = malloc((size_t)w * (size_t)h * 3);
  if (!rgb || tjDecompress2(tj, (const unsigned char*)thumb->thumb, thumb->tlength, rgb, w, 0, h, TJPF_RGB, 0) != 0) {
    fputs("raw_thumb_peer: the JPEG does not decode\n", stderr);
    return 1;
  }
  printf("P6\n%d %d\n255\n", w, h);
  const size_t n = (size_t)w * (size_t)h * 3;
  const int ok = fwrite(rgb, 1, n, stdout) == n;
  free(rgb);
  tjDestroy(tj);
  libraw_close(raw);
  return ok ? 0 : 1;
}
