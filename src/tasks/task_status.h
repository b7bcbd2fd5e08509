#pragma once

#include "platform/text.h"

// The status words of a task (its column "状态").
namespace task_status {
inline const Text kWaiting = "";
inline const Text kAnalysing = "正在分析";
inline const Text kUrlDead = "网址失效";
// An https server of the task showed a certificate that is refused: the
// address may be fine, the server cannot be trusted. Resumable (after the
// user trusts the server in the settings, for example).
inline const Text kCertificateInvalid = "证书无效";
inline const Text kDownloading = "开始下载";
inline const Text kDownloadFailed = "下载失败";
inline const Text kMerging = "开始合并";
inline const Text kMergeFailed = "合并失败";
inline const Text kDeletingTemp = "删除临时文件";
inline const Text kTranscodeStarting = "开始转码";
inline const Text kTranscoding = "正在转码";
inline const Text kTranscodeDone = "转码完成";
inline const Text kTranscodeFailed = "转码失败";
inline const Text kAuthorisationFailed = "授权失败";
inline const Text kDataInvalid = "数据无效";
inline const Text kAddressWrong = "地址错误";
inline const Text kFinished = "任务完成";
// The playlist encrypts its segments in a way the program cannot decrypt
// (anything but AES-128): final, nothing is downloaded or merged.
inline const Text kUnsupportedEncryption = "加密方式不支持";
// The content pattern does not compile: nothing is downloaded.
inline const Text kPatternInvalid = "正则错误";
// No playlist the task needs could be had (every variant, or the audio
// rendition, answered with an error or with something that is not a
// playlist); tried again by the next run.
inline const Text kPlaylistFailed = "列表失效";
// A key or init section that the segments need has an address the program
// cannot request (not http or https): final, nothing is downloaded.
inline const Text kResourceUnusable = "资源地址无效";
// Finished, but the playlist marks segments as missing (EXT-X-GAP): the
// programme has holes where they were.
inline const Text kFinishedWithGaps = "完成(有缺失)";
// Transcoded, but the MP4 lacks what was asked for: a track shorter than
// its segments' durations, or a kind of stream the segments held. The MP4
// stays. Followed by what is missing in brackets, e.g. "视频不完整(缺2.0秒)".
inline const Text kIncomplete = "视频不完整";
// A live stream being recorded: this word, a blank and the duration of the
// segments recorded so far ("正在录制 00:42", "正在录制 1:02:03").
inline const Text kRecording = "正在录制";
// A recording that ended because its playlist could no longer be had (the
// server stopped answering, or stopped adding segments), merged and
// transcoded: the file holds what was recorded up to then; with segments
// missing.
inline const Text kFinishedStreamLost = "完成(直播中断)";
inline const Text kFinishedStreamLostWithGaps = "完成(直播中断,有缺失)";
}  // namespace task_status

// A task the runner takes up: waiting, or one whose download or merge
// stopped short, which resumes where it stopped.
bool IsResumableStatus(const Text& status);

// A task the user may delete: one not being worked on.
bool IsDeletableStatus(const Text& status);

// The word of a task that records a live stream, with the duration of what
// it has recorded so far.
Text RecordingStatus(double recordedSeconds);
