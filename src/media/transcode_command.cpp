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

namespace {

Text InputArguments(const TranscodeInput& input) {
  if (input.periods)
    return "-protocol_whitelist file,concatf -f concat -safe 0 -i " +
           QuoteCommandLineArgument(input.list);
  return "-i " + QuoteCommandLineArgument("concatf:" + input.list);
}

}  // namespace

Text TranscodeInputsCommandLine(const Text& transcoderPath, const Text& saveLocation,
                                const Text& fileName, const TranscodeInput& main,
                                const std::optional<TranscodeInput>& audio) {
  Text inputs = InputArguments(main);
  if (audio) inputs += " " + InputArguments(*audio) + " -map 0:v? -map 1:a";
  return "\"" + transcoderPath + "\" -threads 0 " + inputs + " -c copy -y -bsf:a aac_adtstoasc " +
         QuoteCommandLineArgument(TranscodedOutputPath(saveLocation, fileName));
}

std::string SegmentListLine(const Text& path) { return "file:" + ToUtf8(path) + "\n"; }

std::string PeriodListLine(const Text& path) {
  // A quote ends the quoted text; an escaped quote follows, and quoting
  // starts again.
  std::string line = "file 'concatf:";
  for (char c : ToUtf8(path)) {
    if (c == '\'')
      line += "'\\''";
    else
      line.push_back(c);
  }
  return line + "'\n";
}
