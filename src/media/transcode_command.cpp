#include "media/transcode_command.h"

#include "platform/command_line.h"
#include "platform/text.h"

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
    inputs += " -i " + QuoteCommandLineArgument(audioPath) + " -map 0:v? -map 1:a";
  return "\"" + transcoderPath + "\" -threads 0 -i " + inputs +
         " -c copy -y -bsf:a aac_adtstoasc " +
         QuoteCommandLineArgument(TranscodedOutputPath(saveLocation, fileName));
}

Text TranscodePeriodsCommandLine(const Text& transcoderPath, const Text& saveLocation,
                                 const Text& fileName, const Text& mainList,
                                 const Text& audioList) {
  const Text concat = " -f concat -safe 0 -i ";
  Text inputs = concat + QuoteCommandLineArgument(mainList);
  if (!audioList.empty())
    inputs += concat + QuoteCommandLineArgument(audioList) + " -map 0:v? -map 1:a";
  return "\"" + transcoderPath + "\" -threads 0" + inputs + " -c copy -y -bsf:a aac_adtstoasc " +
         QuoteCommandLineArgument(TranscodedOutputPath(saveLocation, fileName));
}

std::string ConcatListEntry(const Text& path) {
  // Inside quotes the demuxer takes every byte as it is but the quote,
  // which closes the quoted part, is escaped, and quoting goes on.
  std::string entry = "file '";
  for (char c : ToUtf8(path)) {
    if (c == '\'')
      entry += "'\\''";
    else
      entry.push_back(c);
  }
  return entry + "'\n";
}
