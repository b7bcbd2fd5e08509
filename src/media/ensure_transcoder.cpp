#include "media/ensure_transcoder.h"

#include <sys/stat.h>

#include <optional>

#include "http/download_to_file.h"
#include "http/file_size_on_disk.h"
#include "media/transcode_command.h"
#include "platform/files.h"
#include "platform/search_path.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a "file://" link as the download reads it; nothing for any
// other link. The link goes out as UTF-8, and its %-escapes stand for bytes
// of that UTF-8 path.
std::optional<Text> LocalPathOfLink(const Text& url) {
  const Text scheme = "file://";
  if (FoldAsciiCase(url.substr(0, scheme.size())) != scheme) return std::nullopt;
  std::string rest = ToUtf8(url.substr(scheme.size()));
  const std::string localhost = "localhost/";
  if (FoldAsciiCase(rest.substr(0, localhost.size())) == localhost)
    rest.erase(0, localhost.size() - 1);
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '?' || rest[i] == '#') break;
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
        HexValue(rest[i + 2]) >= 0) {
      path.push_back(static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2])));
      i += 2;
      continue;
    }
    path.push_back(rest[i]);
  }
  return FromUtf8(path);
}

}  // namespace

std::int64_t ExpectedTranscoderSize(const TranscoderSource& source) {
  if (std::optional<Text> path = LocalPathOfLink(source.url)) return FileSizeOnDisk(*path);
  return source.expectedSize;
}

Text InstanceTranscoderPath(const AppContext& context) {
  if (context.folders.installed) return FindOnSearchPath("ffmpeg", context.folders.searchPath);
  return TranscoderPath(context.programDirectory);
}

int EnsureTranscoder(AppContext& context) {
  if (context.folders.installed) {
    if (InstanceTranscoderPath(context).empty())
      ShowInfo(context.desktop,
               "未找到转码程序 ffmpeg，下载的视频无法转为 MP4。请先安装它：sudo apt install ffmpeg",
               MessageIcon::Warning);
    return 1;
  }
  const Text path = TranscoderPath(context.programDirectory);
  const std::int64_t expected = ExpectedTranscoderSize(context.transcoder);
  // An unknown size is no match: a missing transcoder is -1 too.
  if (expected >= 0 && FileSizeOnDisk(path) == expected) return 1;
  const MessageAnswer answer =
      context.desktop.ShowMessage({"亲，检测到未安装转码运行库，是否自动安装？", "温馨提示：",
                                   MessageButtons::YesNo, MessageIcon::Error});
  if (answer != MessageAnswer::Yes) return 0;
  ShowInfo(context.desktop, "需要等待提示安装成功！", MessageIcon::Warning);
  CreateOneDirectory(context.DataDirectory());
  // The download never touches the transcoder that may be there: it goes to
  // a name of the installer's own (a leftover of an interrupted installation
  // goes first), which replaces the transcoder only once it is right.
  const Text download = path + ".download";
  DeleteFileAt(download);
  const int result = DownloadToFile(context.http, context.transcoder.url, download,
                                    [](std::int32_t, std::int32_t, std::int32_t, std::int32_t) {});
  if (result != -1 && expected >= 0 && FileSizeOnDisk(download) == expected &&
      ::chmod(ToUtf8(download).c_str(), 0755) == 0 && RenameReplacing(download, path)) {
    ShowInfo(context.desktop, "安装成功！", MessageIcon::Information);
  } else {
    DeleteFileAt(download);
    ShowInfo(context.desktop, "安装失败！", MessageIcon::Error);
  }
  return 1;
}
