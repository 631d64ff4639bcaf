// Which file sounds for an event, and when nothing sounds: the user's pack
// wins file by file, sounds off or an event muted play nothing, and a file
// or player that fails says which event it was.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "services/sounds/sound_cues.h"
#include "test_support.h"

namespace lumo {
namespace {

constexpr SoundEvent kEveryEvent[] = {
    SoundEvent::kMention, SoundEvent::kLike,     SoundEvent::kRepost,    SoundEvent::kFollow,
    SoundEvent::kQuote,   SoundEvent::kMessage,  SoundEvent::kNewPosts,  SoundEvent::kPublished,
    SoundEvent::kError,   SoundEvent::kEndOfList, SoundEvent::kNoDescription,
};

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
  SoundCues Cues(Status answer = {}) {
    return SoundCues(dir_ / "default", dir_ / "user", [this, answer](const std::filesystem::path& path, int volume) {
      played_.push_back({path, volume});
      return answer;
    });
  }

  std::filesystem::path In(const std::string& pack, const std::string& file) const {
    return std::filesystem::path(dir_ / pack) / file;
  }

  testing::TempDir dir_;
  std::vector<Played> played_;
};

TEST(SoundEventNames, EveryEventHasADistinctNameThatLeadsBackToIt) {
  std::set<std::string_view> names;
  for (const auto event : kEveryEvent) {
    EXPECT_EQ(SoundEventNamed(NameOf(event)), event) << NameOf(event);
    names.insert(NameOf(event));
  }
  EXPECT_EQ(names.size(), std::size(kEveryEvent));
  for (const char* unknown : {"", "Like", "like.wav", "../like", "beep"}) {
    EXPECT_FALSE(SoundEventNamed(unknown).has_value()) << unknown;
  }
}

TEST(SoundPack, TheDefaultPackHasASoundForEveryEvent) {
  for (const auto event : kEveryEvent) {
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
  EXPECT_EQ(cues.FileFor(SoundEvent::kLike), In("default", "like.wav"));
  EXPECT_EQ(cues.FileFor(SoundEvent::kRepost), In("user", "repost.wav"));
  EXPECT_EQ(cues.FileFor(SoundEvent::kFollow), In("user", "follow.ogg"));
  EXPECT_EQ(cues.FileFor(SoundEvent::kQuote), std::filesystem::path());
}

TEST_F(SoundCuesTest, PlaysAtTheChosenVolumeAndNothingWhenOffOrMuted) {
  Touch(In("default", "like.wav"));
  Touch(In("default", "error.wav"));
  auto cues = Cues();
  cues.Apply({.enabled = true, .volumePercent = 140, .muted = {SoundEvent::kError}});
  EXPECT_TRUE(cues.Play(SoundEvent::kLike).ok());
  EXPECT_TRUE(cues.Play(SoundEvent::kError).ok()) << "a muted event is no failure";
  ASSERT_EQ(played_.size(), 1u);
  EXPECT_EQ(played_[0].path, In("default", "like.wav"));
  EXPECT_EQ(played_[0].volume, 100) << "the volume is kept within 0 to 100";

  cues.Apply({.enabled = false, .volumePercent = 100, .muted = {}});
  EXPECT_TRUE(cues.Play(SoundEvent::kLike).ok());
  EXPECT_EQ(played_.size(), 1u);
}

TEST_F(SoundCuesTest, AMissingFileOrAFailedPlayNamesTheEvent) {
  auto cues = Cues(Error{"Not available"});
  const auto missing = cues.Play(SoundEvent::kQuote);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "no sound file for quote");
  EXPECT_TRUE(played_.empty());

  Touch(In("default", "quote.wav"));
  const auto failed = cues.Play(SoundEvent::kQuote);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "the sound for quote did not play: Not available");
}

}  // namespace
}  // namespace lumo
