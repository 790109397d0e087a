#pragma once
// The reader's two packed parts (.xz), as the build placed them
// in the launcher's read-only data (PackedImages.cpp): the start part (the
// book's unpacking and clean-up, no Qt) and the window part (Qt).
#include <cstddef>

extern "C" const unsigned char pagora_start_image[];
extern "C" const unsigned char pagora_start_image_end[];
extern "C" const unsigned char pagora_window_image[];
extern "C" const unsigned char pagora_window_image_end[];
