#pragma once

#include "platform/text.h"

// Whether a file the transcoder wrote is a whole MP4 file: its top-level
// boxes follow one another exactly to the end of the file (a box of size 0
// may only be the last; it runs to the end), and one of them is the movie
// box "moov". The transcoder writes that box last, when it finishes, so a
// file cut short by a full disk or a killed transcoder fails the test even
// when the transcoder itself reported success.
//
// Reads only the box headers, never the media. False when the file cannot
// be read. Any thread.
bool IsCompleteMp4(const Text& path);
