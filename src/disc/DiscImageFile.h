#pragma once
// The session of a disc image written into a file instead of onto a disc:
// a user without a writer can still make the disc of a backup, and every
// image can be read back by the tools users trust.

#include <cstdint>
#include <string>

#include "disc/IsoImage.h"

namespace disc {

// Writes the header of a laid-out, rendered image and then the data of its
// new files, in file-list order, each from a sector boundary and padded with
// zeros, then zeros up to the track size. `at` is the byte position of the
// session start in the file (0 for an image of its own). A file whose size
// changed since it was added fails the write rather than shifting every file
// after it. Returns the error text, empty on success.
std::string WriteSession(const IsoImage& image, int fd, std::uint64_t at);

// Lays out and renders image (no drive, session start 0) and writes it to
// a new file at path, through a temporary file beside it so no half image
// is left behind. Returns the error text, empty on success.
std::string WriteImageFile(IsoImage& image, const std::string& path);

}  // namespace disc
