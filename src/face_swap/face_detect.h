#pragma once
// The face detector lives in faces/ (faces/face_detect.h); this path is kept for the includes that
// still name it.
#include "faces/face_detect.h"
