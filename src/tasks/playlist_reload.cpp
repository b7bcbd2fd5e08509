/*
 * Keeps one live playlist's reload schedule and give-up state: each load's start time and outcome
 * set when the next is due, and loads without progress count toward giving up.
 */
#include "tasks/playlist_reload.h"

#include <algorithm>

PlaylistReload::PlaylistReload(std::int64_t startedMs, std::int64_t targetSeconds) {
  SetTarget(targetSeconds);
  dueMs_ = startedMs + targetMs_;
  progressMs_ = startedMs;
}

void PlaylistReload::SetTarget(std::int64_t targetSeconds) {
  // A day is far beyond any real target duration; the bound keeps the
  // product a number.
  targetMs_ = std::clamp<std::int64_t>(targetSeconds, 1, 86400) * 1000;
}

void PlaylistReload::Loaded(std::int64_t startedMs, Outcome outcome, std::int64_t targetSeconds,
                            bool progressed) {
  if (outcome != Outcome::kFailed && targetSeconds > 0) SetTarget(targetSeconds);
  // With a 6 s target, a changed load begun at 10000 ms makes the next due at 16000; an unchanged
  // or failed one, at 13000.
  dueMs_ = startedMs + (outcome == Outcome::kChanged ? targetMs_ : targetMs_ / 2);
  if (progressed) {
    progressMs_ = startedMs;
    loadsWithoutProgress_ = 0;
    return;
  }
  ++loadsWithoutProgress_;
  // Both limits must be reached: at half-target pace, three loads without progress span too little
  // time, so giving up waits for three full targets since the last progress.
  if (loadsWithoutProgress_ >= kLoadsBeforeGivingUp &&
      startedMs - progressMs_ >= kTargetsBeforeGivingUp * targetMs_)
    givenUp_ = true;
}
