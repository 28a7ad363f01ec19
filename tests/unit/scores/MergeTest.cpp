// The save's pure parts, without any file: the merge of what a file holds with the run's
// entries, the check of what it held right after, and the run's own record of its entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScoreFiles.h"
#include "game/GameState.h"
#include "scores/HighScoreFile.h"
#include "scores/RunScores.h"

namespace {
const PlacedScore kEntry{Score, 5000, {1, 2, 3}};

Bytes fileWith(uint32_t top, bool withEntry) {
  HighScoreTable table = withScore(Score, top);
  if (withEntry) placeHighScore(table, Score, 0, kEntry.score, kEntry.letters);
  return imageOf(table);
}
}  // namespace

// The merge places an earlier entry only when the file lacks an equal one, but places a fresh
// entry every time. So a file showing 5000 700 1 stays the same with kEntry as earlier, and
// becomes 5000 5000 700 with kEntry as fresh, pushing the 1 out. With no file, or bytes that hold
// no table, the in-memory 9 1 1 comes back without the fresh entry.
TEST(Merge, EarlierEntriesOnlyWhereTheFileLacksThemFreshOnesAlways) {
  const HighScoreTable inMemory = withScore(Score, 9);
  struct Case {
    const char* name;
    Bytes file;
    std::vector<PlacedScore> earlier;
    std::vector<PlacedScore> fresh;
    std::string expected;  // the Score table's scores
  };
  // Flipping one bit leaves bytes that no longer read as a score table, which the last case
  // expects.
  Bytes damaged = fileWith(700, false);
  damaged[3] ^= 1;
  const Case cases[] = {
      {"an earlier entry the file holds: not again",
       fileWith(700, true),
       {kEntry},
       {},
       "5000 700 1"},
      {"an earlier entry the file lacks", fileWith(700, false), {kEntry}, {}, "5000 700 1"},
      {"a fresh entry beside an equal one: two entries",
       fileWith(700, true),
       {},
       {kEntry},
       "5000 5000 700"},
      {"an earlier one held and a fresh equal one",
       fileWith(700, true),
       {kEntry},
       {kEntry},
       "5000 5000 700"},
      {"no file: the table in memory", {}, {kEntry}, {kEntry}, "9 1 1"},
      {"no table: the table in memory", damaged, {}, {kEntry}, "9 1 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scoresOf(mergedTable(c.file, inMemory, c.earlier, c.fresh), Score), c.expected);
  }
}

// After a save, the file is read back and checked for the placed entries. Each way it can fall
// short gets its own message: the file was replaced, removed, or left holding no table.
TEST(Merge, TheReadBackSaysWhatAnotherProgramLeft) {
  const std::vector<PlacedScore> placed{kEntry};
  struct Case {
    const char* name;
    Bytes after;
    bool exists;
    std::string expected;
  };
  const Case cases[] = {
      {"the entry is in", fileWith(700, true), true, "saved"},
      {"another save's table without it", imageOf(withScore(Score, 9000)), true,
       "failed: another save "
       "replaced the file at the same moment; 1 new entry is not in it yet"},
      {"removed", {}, false, "failed: another program removed the file right after the save"},
      {"no table", Bytes(94, 7), true,
       "failed: another program wrote into the file at the same moment: it holds no score table "
       "now"},
  };
  // A table whose three entries beat it leaves no rank for it: rightly out, nothing is missing.
  HighScoreTable better = defaults();
  for (int rank = 0; rank < kRanks; ++rank) better.entries[Score][rank].score = 9000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(described(checkedAfterSave(c.after, c.exists, placed)), c.expected);
  }
  EXPECT_EQ(described(checkedAfterSave(imageOf(better), true, placed)), "saved");
}

// A placed entry stays fresh until a save that carried it actually wrote. Only then does it move
// to the entries that may be in the file. allSaved then clears what is unsaved.
TEST(RunScoresTest, AnEntryMayBeInTheFileOnlyOnceASaveThatCarriedItWrote) {
  RunScores run;
  run.placed(kEntry);
  EXPECT_EQ(run.fresh().size(), 1u);
  run.carried(false);  // the save wrote nothing: the entry is in no file
  EXPECT_EQ(run.fresh().size(), 1u);
  EXPECT_TRUE(run.mayBeIn().empty());
  run.carried(true);
  EXPECT_TRUE(run.fresh().empty());
  EXPECT_EQ(run.mayBeIn().size(), 1u);
  run.allSaved();
  EXPECT_TRUE(run.unsaved().empty());
}

// Kept entries count as possibly in the file and as unsaved, but not as new. kept() reports the
// one placed entry and resets that count. Unsaved stays at 3, made of 2 kept entries and 1 placed.
TEST(RunScoresTest, KeptEntriesMayBeInTheFileAndAreNotNewToTheKeptRecord) {
  RunScores run;
  const std::vector<PlacedScore> kept{kEntry, kEntry};
  run.tookKept(kept);
  EXPECT_EQ(run.mayBeIn().size(), 2u) << "another copy may have taken and saved them";
  EXPECT_EQ(run.newSinceKept(), 0u);
  run.placed(kEntry);
  EXPECT_EQ(run.newSinceKept(), 1u);
  EXPECT_EQ(run.kept(), 1u);
  EXPECT_EQ(run.newSinceKept(), 0u) << "said once";
  EXPECT_EQ(run.unsaved().size(), 3u);
}
