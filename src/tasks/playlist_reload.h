#pragma once

#include <cstdint>

// When a live media playlist is loaded again, and when a recording gives it
// up. Pure bookkeeping on times in milliseconds (any clock that only goes
// forward); one per playlist, on the task-runner thread.
//
// The pace: after a load that found the playlist changed (and after the
// first load), the next one begins a target duration after this one began;
// after a load that found it unchanged, or that failed (no answer, an error
// status, a text that is not a media playlist), half a target duration
// after. The target duration is the playlist's latest, at least 1 s.
//
// Giving up: a playlist that brought neither a new segment nor its end for
// three target durations, over at least three loads in a row, is given up:
// the server stopped answering, or stopped adding to it.
class PlaylistReload {
 public:
  enum class Outcome { kChanged, kUnchanged, kFailed };

  // The first load began at `startedMs` and found the playlist with this
  // target duration (seconds).
  PlaylistReload(std::int64_t startedMs, std::int64_t targetSeconds);

  // A load that began at `startedMs` ended with `outcome`; `targetSeconds`
  // is the target duration it read (ignored when it failed or read none).
  // `progressed`: it brought a new segment or the playlist's end.
  void Loaded(std::int64_t startedMs, Outcome outcome, std::int64_t targetSeconds, bool progressed);

  // When the next load is due to begin.
  std::int64_t dueMs() const { return dueMs_; }
  bool givenUp() const { return givenUp_; }
  std::int64_t targetMs() const { return targetMs_; }

  // Loads in a row without progress before a recording may give up.
  static constexpr int kLoadsBeforeGivingUp = 3;
  // Target durations without progress before it may.
  static constexpr int kTargetsBeforeGivingUp = 3;

 private:
  void SetTarget(std::int64_t targetSeconds);

  std::int64_t targetMs_ = 1000;
  std::int64_t dueMs_ = 0;
  std::int64_t progressMs_ = 0;  // when the latest load with progress began
  int loadsWithoutProgress_ = 0;
  bool givenUp_ = false;
};
