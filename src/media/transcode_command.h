#pragma once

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

// The command line that puts the periods of a stream one after another
// into the task's MP4 without re-encoding, each period re-timed to follow
// the one before: the periods are listed in `mainList` (and those of a
// separate audio track in `audioList`), files the transcoder reads with
// its concat demuxer:
//   "{T}" -threads 0 -f concat -safe 0 -i "{L}" -c copy -y
//   -bsf:a aac_adtstoasc "{S}{F}_已转码.mp4"
// with a separate audio track:
//   ... -i "{L}" -f concat -safe 0 -i "{AL}" -map 0:v? -map 1:a -c copy ...
Text TranscodePeriodsCommandLine(const Text& transcoderPath, const Text& saveLocation,
                                 const Text& fileName, const Text& mainList,
                                 const Text& audioList = {});

// The line of such a list that names the file at `path` (GBK), in the
// bytes the transcoder reads: UTF-8, quoted, a "'" in the path escaped.
std::string ConcatListEntry(const Text& path);
