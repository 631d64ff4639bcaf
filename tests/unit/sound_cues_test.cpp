// Which file sounds for an event, and when nothing sounds: the user's pack
// wins file by file, sounds off or an event muted play nothing, and a file
// or player that fails says which event it was. The settings the page saves
// are kept and read back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "services/sounds/sound_cues.h"
#include "services/sounds/sound_service.h"
#include "test_support.h"

namespace lumo {
namespace {


// The temporary stream closes at the end of its statement, so the file is on disk when this
// returns. Four bytes are enough because the fixture's output only records paths and never decodes
// audio.
void Touch(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "RIFF";
}

struct Played {
  std::filesystem::path path;
  int volume;
};

class SoundCuesTest : public ::testing::Test {
 protected:
  // The output records the call before it returns the answer, so a play that fails still lands in
  // played_. The lambda holds the fixture's this pointer, so the returned object must not be used
  // after the fixture is gone.
  std::unique_ptr<SoundCues> Cues(Status answer = {}) {
    auto cues = std::make_unique<SoundCues>(dir_ / "default", dir_ / "user");
    cues->SetOutput([this, answer](const std::filesystem::path& path, int volume) {
      played_.push_back({path, volume});
      return answer;
    });
    return cues;
  }

  std::filesystem::path In(const std::string& pack, const std::string& file) const {
    return std::filesystem::path(dir_ / pack) / file;
  }

  testing::TempDir dir_;
  std::vector<Played> played_;
};

TEST(SoundEventNames, EveryEventHasADistinctNameThatLeadsBackToIt) {
  // A set drops duplicates, so two events sharing a name would leave it smaller than kSoundEvents.
  std::set<std::string_view> names;
  for (const auto event : kSoundEvents) {
    EXPECT_EQ(SoundEventNamed(NameOf(event)), event) << NameOf(event);
    names.insert(NameOf(event));
  }
  EXPECT_EQ(names.size(), std::size(kSoundEvents));
  // The lookup is exact: a capital letter, an extension or a path prefix around a real name gives
  // no event.
  for (const char* unknown : {"", "Like", "like.wav", "../like", "beep"}) {
    EXPECT_FALSE(SoundEventNamed(unknown).has_value()) << unknown;
  }
}

TEST(SoundPack, TheDefaultPackHasASoundForEveryEvent) {
  for (const auto event : kSoundEvents) {
    const auto path = std::filesystem::path(LUMO_SOUNDS_SOURCE) / (std::string(NameOf(event)) + ".wav");
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  }
}

TEST_F(SoundCuesTest, TheUserPackWinsFileByFileOggBeforeWav) {
  Touch(In("default", "like.wav"));
  Touch(In("default", "repost.wav"));
  Touch(In("default", "follow.wav"));
  Touch(In("user", "repost.wav"));
  Touch(In("user", "follow.wav"));
  Touch(In("user", "follow.ogg"));
  auto cues = Cues();
  EXPECT_EQ(cues->FileFor(SoundEvent::kLike), In("default", "like.wav"));
  EXPECT_EQ(cues->FileFor(SoundEvent::kRepost), In("user", "repost.wav"));
  // The user pack holds both follow.wav and follow.ogg, so this pins the order of the extensions.
  EXPECT_EQ(cues->FileFor(SoundEvent::kFollow), In("user", "follow.ogg"));
  // Neither pack has a quote file, and the answer is an empty path.
  EXPECT_EQ(cues->FileFor(SoundEvent::kQuote), std::filesystem::path());
}

TEST_F(SoundCuesTest, PlaysAtTheChosenVolumeAndNothingWhenOffOrMuted) {
  Touch(In("default", "like.wav"));
  Touch(In("default", "error.wav"));
  auto cues = Cues();
  cues->Apply({.enabled = true, .volumePercent = 140, .muted = {SoundEvent::kError}});
  EXPECT_TRUE(cues->Play(SoundEvent::kLike).ok());
  EXPECT_TRUE(cues->Play(SoundEvent::kError).ok()) << "a muted event is no failure";
  ASSERT_EQ(played_.size(), 1u);
  EXPECT_EQ(played_[0].path, In("default", "like.wav"));
  EXPECT_EQ(played_[0].volume, 100) << "the volume is kept within 0 to 100";

  cues->Apply({.enabled = false, .volumePercent = 100, .muted = {}});
  EXPECT_TRUE(cues->Play(SoundEvent::kLike).ok());
  // Still the one play from before: with sounds off, Play succeeds without reaching the output.
  EXPECT_EQ(played_.size(), 1u);
}

TEST_F(SoundCuesTest, AMissingFileOrAFailedPlayNamesTheEvent) {
  auto cues = Cues(Error{"Not available"});
  const auto missing = cues->Play(SoundEvent::kQuote);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "no sound file for quote");
  // The missing file is noticed before the output is called, so the output's own error does not
  // show here.
  EXPECT_TRUE(played_.empty());

  // The file appears after the first lookup failed, and the same object must find it, so a miss
  // may not be remembered.
  Touch(In("default", "quote.wav"));
  const auto failed = cues->Play(SoundEvent::kQuote);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "the sound for quote did not play: Not available");

  // No output is set on this one. quote.wav exists by now, so the lack of an output is the failure
  // reported.
  SoundCues silent(In("default", ""), In("user", ""));
  const auto noOutput = silent.Play(SoundEvent::kQuote);
  ASSERT_FALSE(noOutput.ok());
  EXPECT_EQ(noOutput.error().text, "no sound output for quote");
}

// The settings the page saves: kept in the store, applied at once, read
// back by the next run; a bad value saves nothing.
TEST_F(SoundCuesTest, SavedSettingsApplyAtOnceAndOutliveTheProgram) {
  auto cues = Cues();
  {
    // The inner block closes the service and the store before the same folder is opened again
    // below, as a restart would.
    auto db = testing::OpenStore(dir_.path());
    SoundService service(*db, *cues);
    auto saved = service.SaveSettings(true, 40, {"like", "end-of-list"});
    ASSERT_TRUE(saved.ok()) << saved.error().text;
    EXPECT_EQ(*saved->mutedEvents, (std::vector<std::string>{"like", "end-of-list"}));
    EXPECT_EQ(saved->events->size(), std::size(kSoundEvents));
    EXPECT_EQ(cues->settings().volumePercent, 40);

    // 101 and -1 lie just outside the range and are refused here, whereas Apply clamps. In the
    // last case one unknown name refuses the whole save, although "like" is valid.
    for (const auto& [volume, muted] : std::vector<std::pair<int, std::vector<std::string>>>{
             {101, {}}, {-1, {}}, {50, {"like", "beep"}}}) {
      EXPECT_FALSE(service.SaveSettings(false, volume, muted).ok()) << volume;
    }
    // Each refused call passed enabled as false, so true can only remain from the first save.
    EXPECT_TRUE(cues->settings().enabled) << "a refused change is not applied";
  }
  auto nextRun = Cues();
  auto db = testing::OpenStore(dir_.path());
  SoundService service(*db, *nextRun);
  service.ApplySaved();
  const SoundSettings read = nextRun->settings();
  EXPECT_TRUE(read.enabled);
  EXPECT_EQ(read.volumePercent, 40);
  EXPECT_EQ(read.muted, (std::set<SoundEvent>{SoundEvent::kLike, SoundEvent::kEndOfList}));
}

TEST_F(SoundCuesTest, StoredSettingsThatCannotBeReadLeaveTheDefaultsFieldByField) {
  // In the third case "no" is not a boolean, so enabled stays true; 500 ends as 100; of the muted
  // list only "like" survives, as 7 is no string and "gone" names no event.
  const std::vector<std::pair<std::string, SoundSettings>> cases = {
      {"not json", {}},
      {"[1, 2]", {}},
      {R"({"enabled": "no", "volume": 500, "muted": ["like", 7, "gone"]})",
       {.enabled = true, .volumePercent = 100, .muted = {SoundEvent::kLike}}},
      {R"({"enabled": false})", {.enabled = false, .volumePercent = 100, .muted = {}}},
  };
  for (const auto& [stored, expected] : cases) {
    auto db = testing::OpenStore(dir_.path());
    ASSERT_TRUE(db->SaveLocalSetting("sounds", stored).ok());
    // A new object for each case starts from the defaults, so nothing applied by an earlier case
    // can hide a field that was not read.
    auto cues = Cues();
    SoundService(*db, *cues).ApplySaved();
    EXPECT_EQ(cues->settings().enabled, expected.enabled) << stored;
    EXPECT_EQ(cues->settings().volumePercent, expected.volumePercent) << stored;
    EXPECT_EQ(cues->settings().muted, expected.muted) << stored;
  }
}

}  // namespace
}  // namespace lumo
