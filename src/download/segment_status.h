#pragma once

#include "platform/text.h"

// The status words of a download-list row (its column "状态").
namespace segment_status {
inline const Text kDone = "下载成功";
inline const Text kNoAddress = "解析失败";
inline const Text kFailed = "下载失败";
// The playlist lists the segment as missing (EXT-X-GAP): not requested,
// and the programme goes on without it.
inline const Text kGap = "缺失跳过";
// What the segment needs first could not be had: its key, or its init
// section (the fMP4 header).
inline const Text kKeyFailed = "密钥失败";
inline const Text kInitFailed = "头部失败";
// Of a live recording: the segment had left the playlist's window when its
// turn came, and the server no longer had it.
inline const Text kLeftWindow = "已移出列表";
// Of a live recording: listed, but the recording ended (the window closed)
// before it was fetched.
inline const Text kNotRecorded = "未录制";
}  // namespace segment_status
