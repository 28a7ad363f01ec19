// The run's entries between the game and the player's own file: kept entries taken at a start,
// a second copy of the same player's game, a save that waits on the lock, and what the player's
// data folder may hold. Each case plays the game's own start, placements and saves as a player.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ScoreFiles.h"
#include "game/GameState.h"
#include "scores/HighScoreFile.h"
#include "scores/KeptScores.h"
#include "scores/SharedFile.h"

namespace {
namespace fs = std::filesystem;

// The file's bytes, as another program writes them (not through the game's save).
void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

constexpr const char* kZeph = "home/.local/share/zeph";
constexpr const char* kOwn = "home/.local/share/zeph/HIGHSCORE.DAT";
constexpr const char* kKept = "home/.local/share/zeph/kept-scores";
const PlacedScore kFiveThousand{Score, 5000, {1, 2, 3}};

HighScoreTable withEntry(const PlacedScore& entry, int times = 1) {
  HighScoreTable table = defaults();
  for (int n = 0; n < times; ++n) placeHighScore(table, entry.mode, 0, entry.score, entry.letters);
  return table;
}

Bytes keptRecord(const std::vector<PlacedScore>& entries) { return encodeKeptScores(entries); }

// Another copy of the same player's game, within this process: it holds the lock on the file,
// and once the save waits on it, saves its own table and lets go.
int otherCopysLock = -1;
std::string otherCopysFile;
HighScoreTable otherCopysTable{};
void otherCopySavesAndLetsGo() {
  if (otherCopysLock < 0) return;
  writeBytes(otherCopysFile, imageOf(otherCopysTable));
  ::close(otherCopysLock);
  otherCopysLock = -1;
}
void noPause() {}

bool holdLock(const std::string& path) {
  otherCopysLock = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return otherCopysLock >= 0 && ::flock(otherCopysLock, LOCK_EX | LOCK_NB) == 0;
}

// Another copy holds the lock while 5000 is recorded, so the save keeps it in the player's
// folder; then that copy lets go.
bool recordFiveThousandUnsaved(const std::string& own) {
  if (!holdLock(own)) return false;
  sharedFileLockWait = noPause;
  recordHighScore(kFiveThousand.mode, 0, kFiveThousand.score, kFiveThousand.letters);
  ::close(otherCopysLock);
  otherCopysLock = -1;
  return true;
}

class KeptEntries : public SharedScores {
 protected:
  // An installed game (root's read-only folder and default table) and the player's data folder
  // with their own table; the data folder's mode as given.
  void lay(mode_t zephMode, const HighScoreTable& own) {
    folderAt("game", 0555);
    fileAt("game/HIGHSCORE.DAT", defaultFile(), 0444);
    giveTo("game", 0, 0);
    giveTo("game/HIGHSCORE.DAT", 0, 0);
    folderAt(kZeph, zephMode);
    fileAt(kOwn, imageOf(own), 0644);
  }

  // Runs body as the player, started as the game starts (the load, and the reset after a box).
  std::string play(const std::function<std::string()>& body) {
    asPlayer([] { return std::string(); });
    const std::string scratch = folder;
    return asUser(kPlayer, [&] {
      ::setenv("HOME", (scratch + "/home").c_str(), 1);
      ::unsetenv("XDG_DATA_HOME");
      if (::chdir((scratch + "/game").c_str()) != 0) return std::string("no game folder");
      return capturingStderr([&] {
        if (!loadHighScores()) resetHighScores();
        return body();
      });
    });
  }
};
}  // namespace

// Two copies of one player's game take the same kept entry at their starts. The one whose save
// waited on the lock while the other saved finds the entry in the file under the lock, and
// places it no second time: no other player's entry is pushed out.
TEST_F(KeptEntries, TwoCopiesTakingOneKeptEntryPlaceItOnce) {
  lay(0700, withScore(Score, 700));
  fileAt(kKept, keptRecord({kFiveThousand}), 0644);
  const std::string own = at(kOwn);
  const std::string played = play([&] {
    const std::string start = scoresOf(highScoreTable, Score);
    otherCopysFile = own;
    otherCopysTable = withScore(Score, 700);
    placeHighScore(otherCopysTable, Score, 0, kFiveThousand.score, kFiveThousand.letters);
    if (!holdLock(own)) return std::string("no lock");
    sharedFileLockWait = otherCopySavesAndLetsGo;
    saveHighScores();
    return start;
  });
  EXPECT_EQ(played, "5000 700 1|");
  EXPECT_EQ(scoreFileOf(own), "5000 700 1") << "the kept entry went in twice";
  EXPECT_FALSE(fs::exists(at(kKept)));
}

// The player makes the same score twice: once in a save that could not take the lock (so kept in
// the player's folder), once through another copy that saved. Both are entries: the kept one
// was never written, so an equal entry in the file is not it.
TEST_F(KeptEntries, TheSameScoreTwiceIsTwoEntriesWhenOneWasKept) {
  lay(0700, defaults());
  const std::string own = at(kOwn);
  const std::string played = play([&] {
    if (!recordFiveThousandUnsaved(own)) return std::string("no lock");
    // The other copy's save of the same score, while this one could not save.
    writeBytes(own, imageOf(withEntry(kFiveThousand)));
    saveHighScores();
    return scoresOf(highScoreTable, Score);
  });
  EXPECT_NE(played.find("1 new entry is kept in " + at(kKept)), std::string::npos) << played;
  EXPECT_TRUE(played.starts_with("5000 5000 1|")) << played;
  EXPECT_EQ(scoreFileOf(own), "5000 5000 1") << "the second score was lost";
  EXPECT_FALSE(fs::exists(at(kKept)));
}

// A player whose umask takes away even the owner's write bit: the file the game made itself is
// not one the player froze, and every later entry still goes in.
TEST_F(KeptEntries, AFileTheGameMadeIsNeverFrozenByTheUmask) {
  lay(0700, defaults());
  ASSERT_EQ(::unlink(at(kOwn).c_str()), 0);
  const std::string own = at(kOwn);
  const std::string played = play([&] {
    ::umask(0277);
    const int16_t first[kLetters] = {1, 1, 1};
    const int16_t second[kLetters] = {2, 2, 2};
    recordHighScore(Score, 0, 5000, first);
    recordHighScore(Score, 0, 6000, second);
    saveHighScores();
    return scoresOf(highScoreTable, Score);
  });
  EXPECT_EQ(played, "6000 5000 1|");
  EXPECT_EQ(scoreFileOf(own), "6000 5000 1") << "the later entry was dropped unsaid";
  EXPECT_EQ(statOf(own).st_mode & 0200, 0200u);
}

// Entries kept in the player's folder are taken only from the player's own record, in a folder
// no one else can write: a record another user planted is never merged as the player's.
TEST_F(KeptEntries, OnlyThePlayersOwnRecordInTheirOwnFolderIsTaken) {
  std::vector<PlacedScore> planted;
  for (int mode = 0; mode < kModes; ++mode)
    planted.push_back({mode, 4000000000u, {12, 0, 11}});  // "MAL"
  struct Case {
    const char* name;
    mode_t zephMode;
    bool othersRecord;
  };
  const Case cases[] = {
      {"another user's record in a folder all may write", 0777, true},
      {"the player's own record in a folder all may write", 0777, false},
      {"another user's record in a folder the player's group may write", 0770, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    lay(c.zephMode, withScore(Score, 700));
    fileAt(kKept, keptRecord(planted), 0644);
    if (c.othersRecord) giveTo(kKept, kOther.uid, kOther.gid);
    const std::string played = play([] {
      saveHighScores();
      return scoresOf(highScoreTable, Score) + " " + scoresOf(highScoreTable, Collect);
    });
    EXPECT_TRUE(played.starts_with("700 1 1 1 1 1|")) << played;
    EXPECT_EQ(scoreFileOf(at(kOwn)), "700 1 1");
    EXPECT_EQ(read(at(kKept)), keptRecord(planted)) << "another's record is left as it is";
  }
}

// A kept-scores name that is a link, even the player's own, is never read, written nor removed:
// the file it leads to is no record of the game's.
TEST_F(KeptEntries, AKeptRecordThatIsALinkIsNeverFollowed) {
  lay(0700, defaults());
  const Bytes notes{'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'};
  fileAt("home/notes", notes, 0644);
  linkAt(kKept, at("home/notes"));
  const std::string own = at(kOwn);
  const std::string played = play([&] {
    if (!recordFiveThousandUnsaved(own)) return std::string("no lock");
    saveHighScores();
    return scoresOf(highScoreTable, Score);
  });
  EXPECT_TRUE(played.starts_with("5000 1 1|")) << played;
  EXPECT_EQ(scoreFileOf(own), "5000 1 1");
  EXPECT_EQ(read(at("home/notes")), notes) << "the link's target was written";
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(at(kKept))));
}
