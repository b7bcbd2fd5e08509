#include "media/transcode_command.h"

#include "platform/command_line.h"

Text TranscoderPath(const Text& programDirectory) { return programDirectory + "/data/M3U8.exe"; }

Text TranscodedOutputPath(const Text& saveLocation, const Text& fileName) {
  return saveLocation + fileName + "_已转码.mp4";
}

Text TranscodeCommandLine(const Text& transcoderPath, const Text& saveLocation,
                          const Text& fileName, const Text& audioPath) {
  // The program name knows no escapes. A transcoder path with a double
  // quote in it cannot be written; the start then fails, harmlessly, as it
  // does for an empty path.
  Text inputs = QuoteCommandLineArgument(saveLocation + fileName + ".mp4");
  if (!audioPath.empty())
    inputs += " -i " + QuoteCommandLineArgument(audioPath) + " -map 0:v -map 1:a";
  return "\"" + transcoderPath + "\" -threads 0 -i " + inputs +
         " -c copy -y -bsf:a aac_adtstoasc " +
         QuoteCommandLineArgument(TranscodedOutputPath(saveLocation, fileName));
}
