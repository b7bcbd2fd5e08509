#include "tasks/playlist_reload.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Outcome = PlaylistReload::Outcome;

// The next load is due a target duration after a change, half of one after
// no change or a failure, counted from when the load began; the target
// duration is the latest one read.
TEST(PlaylistReloadTest, TheNextLoadIsDueAsTheLoadFoundThePlaylist) {
  const struct {
    const char* name;
    Outcome outcome;
    std::int64_t target;  // read by the load
    std::int64_t due;     // for a load that began at 10000 ms
  } cases[] = {
      {"changed", Outcome::kChanged, 4, 14000},
      {"unchanged", Outcome::kUnchanged, 4, 12000},
      {"failed keeps the earlier target", Outcome::kFailed, 9, 11000},
      {"target changed", Outcome::kChanged, 6, 16000},
      {"no target read", Outcome::kUnchanged, 0, 11000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlaylistReload reload(0, 2);
    EXPECT_EQ(reload.dueMs(), 2000);
    reload.Loaded(10000, c.outcome, c.target, true);
    EXPECT_EQ(reload.dueMs(), c.due);
  }
}

// Given up after three loads in a row without progress that span three
// target durations since the last progress; never before both.
TEST(PlaylistReloadTest, GivenUpAfterThreeTargetDurationsAndThreeLoadsWithoutProgress) {
  const struct {
    const char* name;
    std::vector<std::pair<std::int64_t, bool>> loads;  // began at, progressed
    bool givenUp;
  } cases[] = {
      {"three loads, too soon", {{1000, false}, {1500, false}, {2000, false}}, false},
      {"three target durations, two loads", {{1000, false}, {3500, false}}, false},
      {"both", {{1000, false}, {2000, false}, {3000, false}}, true},
      {"progress resets",
       {{1000, false}, {2000, false}, {2500, true}, {3000, false}, {4000, false}, {5000, false}},
       false},
      {"after progress, both again",
       {{1000, true}, {2000, false}, {3000, false}, {4000, false}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlaylistReload reload(0, 1);
    for (const auto& [at, progressed] : c.loads)
      reload.Loaded(at, progressed ? Outcome::kChanged : Outcome::kFailed, 1, progressed);
    EXPECT_EQ(reload.givenUp(), c.givenUp);
  }
}

}  // namespace
