#pragma once

#include <optional>
#include <string>

#include "platform/text.h"

// Where the transcoder lives and how it is called. Directory texts end in
// "/" where the task stores one; names are joined as plain text, nothing is
// inserted. Pure functions, any thread.

// programDirectory + "/data/M3U8.exe".
Text TranscoderPath(const Text& programDirectory);

// The transcoder's output: saveLocation + fileName + "_已转码.mp4".
Text TranscodedOutputPath(const Text& saveLocation, const Text& fileName);

// The command line with which the transcoder at `transcoderPath` (as
// TranscoderPath gives it, or the system's ffmpeg) rewrites the merged file
// (saveLocation + fileName + ".mp4") as an MP4 file without re-encoding:
//   "{T}" -threads 0 -i "{S}{F}.mp4" -c copy -y -bsf:a
//   aac_adtstoasc "{S}{F}_已转码.mp4"
// on one line. File names may hold double quotes here: a quote in the
// input or output path is escaped so that SplitCommandLine gives back
// exactly these two paths and no extra argument; for every other name the
// line is the one above, byte for byte.
//
// With `audioPath` (the merged file of a separate audio track), that file is
// a second input and the output holds the video of the first and the audio
// of the second:
//   ... -i "{S}{F}.mp4" -i "{A}" -map 0:v? -map 1:a -c copy ...
// (the first input's video when it has any: a variant may be audio only).
Text TranscodeCommandLine(const Text& transcoderPath, const Text& saveLocation,
                          const Text& fileName, const Text& audioPath = {});

// One input of the transcoder read straight from the segment files: a list
// file in the segment directory.
struct TranscodeInput {
  Text list;  // GBK path of the list
  // False: the list holds the files of one period, read as one stream of
  // bytes (its lines are SegmentListLine). True: it names the lists of the
  // periods (its lines are PeriodListLine), which the transcoder puts one
  // after another, each re-timed to follow the one before.
  bool periods = false;
};

// The command line that rewrites a task's segments as its MP4 without
// re-encoding, reading them where they were downloaded:
//   "{T}" -threads 0 -i "concatf:{L}" -c copy -y -bsf:a aac_adtstoasc
//   "{S}{F}_已转码.mp4"
// an input of periods reads instead
//   -protocol_whitelist file,concatf -f concat -safe 0 -i "{L}"
// and a separate audio track is a second input, with
//   -map 0:v? -map 1:a
// after it. Paths are quoted as in TranscodeCommandLine.
Text TranscodeInputsCommandLine(const Text& transcoderPath, const Text& saveLocation,
                                const Text& fileName, const TranscodeInput& main,
                                const std::optional<TranscodeInput>& audio);

// A line of a one-period list: the file at `path` (GBK) as the transcoder
// reads it, in UTF-8. Paths with a line end cannot be listed; the segment
// directory's own files have none.
std::string SegmentListLine(const Text& path);

// A line of a list of periods: the one-period list at `path`, quoted, a "'"
// in the path escaped.
std::string PeriodListLine(const Text& path);
