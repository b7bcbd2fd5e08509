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
}  // namespace segment_status
