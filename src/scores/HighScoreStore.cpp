// The game's own load, save and reset of the player's high score file, and the entries this
// run placed that the file does not surely hold yet.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "InstallLayout.h"
#include "files/ReadFile.h"
#include "scores/HighScoreFile.h"
#include "scores/HighScoreLocation.h"
#include "scores/HighScoreTable.h"
#include "scores/KeptScores.h"
#include "scores/RunScores.h"

namespace {
// The one run of the game.
RunScores run;

HighScoreLocation& location() {
  if (!run.location)
    run.location = locateHighScores("", std::getenv("HOME"), std::getenv("XDG_DATA_HOME"),
                                    kSharedDataFolder[0] != '\0');
  return *run.location;
}

std::string shown(const std::string& path) {
  std::error_code ignored;
  return path.empty() ? path : std::filesystem::absolute(path, ignored).string();
}

std::string entriesText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " new entry" : " new entries");
}

// One line per failed save; the game plays on with the table in memory.
void reportFailedSave(const std::string& path, const std::string& reason) {
  const std::string place = shown(path);
  std::fprintf(stderr, "zeph: the high scores were not saved%s%s: %s\n",
               place.empty() ? "" : " to ", place.c_str(), reason.c_str());
}

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

// Puts the entries no save is sure of into the player's own data folder, and says what became
// of this run's new ones; nothing when there are none.
std::string keepUnsaved(const HighScoreLocation& where) {
  if (run.unsaved().empty() || where.keep.empty()) return {};
  const std::size_t added = run.newSinceKept();
  FileInFolder at;
  FileOutcome kept = walkToKeptScores(where.keep, where.keepOwnBelow, true, at);
  if (kept) kept = keepScores(at, run.unsaved());
  if (!kept) {
    if (added == 0) return {};
    return entriesText(added) + " could not be kept in " + shown(where.keep) +
           " either: " + kept.reason;
  }
  run.keptMayExist = true;
  run.kept();
  if (added == 0) return {};
  const char* them = added == 1 ? "it" : "them";
  return entriesText(added) + (added == 1 ? " is" : " are") + " kept in " + shown(where.keep) +
         ": each start shows " + them + " in the table it reads, until a save that can lock " +
         "the score file takes " + them;
}

// Entries an earlier run kept, placed where the table lacks them: another copy of the game may
// have saved them already.
void takeKeptEntries(const HighScoreLocation& where) {
  FileInFolder at;
  std::vector<PlacedScore> kept;
  if (where.keep.empty() || !walkToKeptScores(where.keep, where.keepOwnBelow, false, at)) return;
  if (FileOutcome read = readKeptScores(at, kept); !read) {
    if (read.reason != kMissingReason)
      std::fprintf(stderr, "zeph: the kept high score entries in %s could not be read: %s\n",
                   shown(where.keep).c_str(), read.reason.c_str());
    // Another's record, or a link, is never touched; a damaged one of the player's own goes.
    run.keptMayExist = read.reason == kDamagedKept;
    return;
  }
  run.keptMayExist = !kept.empty();
  placeMissing(highScoreTable, kept);
  run.tookKept(kept);
}
}  // namespace

bool loadHighScores() {
  run = RunScores{};
  const HighScoreLocation& where = location();
  run.folderHeld = true;
  FileOutcome loaded = loadHighScoresAt(where, highScoreTable);
  // A missing file is every first start's: the box and the reset that follow say enough.
  if (!loaded && loaded.reason != kMissingReason)
    std::fprintf(stderr, "zeph: the high scores could not be loaded from %s: %s\n",
                 shown(where.load).c_str(), loaded.reason.c_str());
  takeKeptEntries(where);
  return bool(loaded);
}

void saveHighScores() {
  HighScoreLocation& where = location();
  if (where.save.empty()) {
    reportFailedSave({}, where.refused);
    return;
  }
  // The folder the start reached; one still to be made is walked to, and made, once.
  if (!run.folderHeld || !where.saveAt.folder.valid()) {
    FileInFolder at;
    if (FileOutcome walked = walkToSharedFile(where.save, where.ownBelow, true, at); !walked) {
      // Kept elsewhere only: the folder that failed is where they would be kept.
      const std::string kept =
          folderOf(where.keep) == folderOf(where.save) ? std::string() : keepUnsaved(where);
      reportFailedSave(where.save, walked.reason + (kept.empty() ? "" : "; " + kept));
      return;
    }
    where.saveAt = std::move(at);
  }
  // The one step into the file code: read, merge and write under the lock, as one save.
  const MergeOutcome saved =
      mergeHighScoresAt(where.saveAt, highScoreTable, run.mayBeIn(), run.fresh());
  run.carried(saved.replaced);
  if (saved.entriesSure && missingEntries(highScoreTable, run.unsaved()).empty()) {
    run.allSaved();
    if (run.keptMayExist) {
      FileInFolder at;
      if (walkToKeptScores(where.keep, where.keepOwnBelow, false, at) &&
          releaseKeptScores(at, highScoreTable))
        run.keptMayExist = false;
    }
    return;
  }
  if (saved.silent) return;  // the player froze their own file: their choice, kept as it is
  const std::string kept = keepUnsaved(where);
  if (!saved)
    reportFailedSave(where.save, saved.reason + (kept.empty() ? "" : "; " + kept));
  else if (!kept.empty())
    std::fprintf(stderr,
                 "zeph: the high scores were saved to %s, but another save may replace "
                 "them unseen; %s\n",
                 shown(where.save).c_str(), kept.c_str());
}

void resetHighScores() {
  const HighScoreLocation& where = location();
  if (where.fallback.empty() || !loadHighScoresFrom(where.fallback.c_str(), highScoreTable))
    setDefaultHighScores(highScoreTable);
  placeMissing(highScoreTable, run.unsaved());
  saveHighScores();
}

void recordHighScore(int mode, int rank, uint32_t score, const int16_t letters[kLetters]) {
  if (mode < 0 || mode >= kModes || rank < 0 || rank >= kRanks) return;
  placeHighScore(highScoreTable, mode, rank, score, letters);
  run.placed({mode, score, {letters[0], letters[1], letters[2]}});
  saveHighScores();
}
