// Drafts on the local network: saved, listed with every field, saved over,
// deleted, and seen from a second session of the account (another
// computer, with a store of its own); what a computer keeps of a draft goes
// once the network no longer lists it.
#include "services/post/drafts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../unit/media_fixtures.h"
#include "services/media/media.h"
#include "services/repo_records.h"
#include "signed_in.h"

namespace lumo {
namespace {

using testing::Eventually;
using testing::OpenStore;
using testing::SignedIn;
using testing::TempDir;

// One computer of the account: its session and its store.
struct Computer {
  // The grace is handed on to the DraftService. The default of an hour is far longer than a test
  // runs, so only a test that passes a shorter one sees leftovers removed.
  explicit Computer(const testing::Account& account, std::chrono::seconds grace = std::chrono::hours(1))
      : session(account), store(OpenStore(dir.path())), drafts(session.manager(), *store, grace) {}

  // The order of these members matters: they are built from top to bottom, the store opens inside
  // dir, and drafts is given the session's manager and the store. They are destroyed in reverse,
  // so the directory outlives the store that lies in it.
  SignedIn session;
  TempDir dir;
  std::unique_ptr<DB> store;
  DraftService drafts;
};

class DraftsAgainstNetwork : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LOCAL_NETWORK(); }

  // The draft once `computer` lists it as `accept` wants it; nullopt when it never does.
  template <typename Accept>
  static std::optional<DraftDTO> ListedDraft(Computer& computer, const std::string& id, Accept accept) {
    // Kept outside the polling lambda so that the last round's find survives it. It is cleared at
    // the start of each round, so a draft seen earlier but absent now does not count.
    std::optional<DraftDTO> found;
    Eventually([&] {
      found.reset();
      auto list = computer.drafts.ListDrafts();
      EXPECT_TRUE(list.ok()) << list.error().text;
      // A listing that fails ends the wait at once: the failure is already recorded, and found is
      // empty, so the caller gets nullopt.
      if (!list.ok()) return true;
      for (const DraftDTO& each : list->drafts) {
        if (each.id == id && accept(each)) found = each;
      }
      return found.has_value();
    });
    return found;
  }

  // False also when the listing itself fails, but the EXPECT has then already failed the test, so
  // Gone cannot turn a broken listing into a pass.
  static bool Listed(Computer& computer, const std::string& id) {
    auto list = computer.drafts.ListDrafts();
    EXPECT_TRUE(list.ok()) << list.error().text;
    return list.ok() && std::any_of(list->drafts.begin(), list->drafts.end(),
                                    [&](const DraftDTO& each) { return each.id == id; });
  }

  static bool Gone(Computer& computer, const std::string& id) {
    bool gone = false;
    // The assignment both ends the polling and keeps the answer, so a draft still listed when the
    // wait gives up returns false.
    Eventually([&] { return gone = !Listed(computer, id); });
    return gone;
  }
};

// Shared by the tests that save an image. The first of them also compares the stored bytes with
// it, so the picture has to come back unchanged, not merely be present.
const std::string kDraftPicture = testing::Png(12, 8);

TEST_F(DraftsAgainstNetwork, ADraftIsSavedListedSavedOverAndDeletedAndTheSecondSessionSeesIt) {
  const auto account = SignedIn::CreateAccount("rascunhos");
  Computer here(account);
  Computer there(account);
  const std::string parent = testing::PostUri("aliceHello");

  DraftContent content;
  content.posts = {"Primeiro do rascunho", "Segundo do rascunho"};
  content.lang = "pt";
  content.threadgate = "nobody";
  content.images = {{DataUrlOf("image/png", kDraftPicture), "Um gradiente"}};
  content.replyUri = parent;
  content.replyCid = testing::PostCid("aliceHello");
  // An empty id asks for a new draft, and the answer is the id the network knows it by. Passing
  // that id back later saves over the same draft.
  auto saved = here.drafts.SaveDraft("", content);
  ASSERT_TRUE(saved.ok()) << saved.error().text;
  const std::string id = *saved;

  const auto mine = ListedDraft(here, id, [](const DraftDTO&) { return true; });
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->posts, content.posts);
  EXPECT_EQ(mine->lang, "pt");
  EXPECT_EQ(mine->threadgate, "nobody");
  ASSERT_EQ(mine->images.size(), 1u);
  EXPECT_EQ(mine->images[0].alt, "Um gradiente");
  EXPECT_EQ(mine->replyUri, parent);
  EXPECT_EQ(mine->replyCid, content.replyCid);
  EXPECT_TRUE(mine->savedHere);
  EXPECT_EQ(mine->mediaMissing, 0);
  EXPECT_FALSE(mine->updatedAt.empty());
  const auto media = here.drafts.GetDraftMedia(id);
  ASSERT_TRUE(media.ok()) << media.error().text;
  ASSERT_EQ(media->images.size(), 1u);
  EXPECT_EQ(media->images[0].localRef, mine->images[0].localRef);
  // The media comes back as a data URL, so it is decoded before the comparison. The localRef
  // checked above ties this source to the image in the listing.
  EXPECT_EQ(DecodeDataUrl(media->images[0].source, kMaxMediaBytes)->bytes, kDraftPicture);

  // The other computer: the same draft, without what stayed here.
  const auto theirs = ListedDraft(there, id, [](const DraftDTO&) { return true; });
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->posts, content.posts);
  EXPECT_EQ(theirs->threadgate, "nobody");
  EXPECT_EQ(theirs->images[0].alt, "Um gradiente");
  EXPECT_FALSE(theirs->savedHere);
  // The image's description travels with the draft, but its bytes stay on the computer that saved
  // it. The one image is therefore counted as missing, and GetDraftMedia has nothing to give here.
  EXPECT_EQ(theirs->mediaMissing, 1);
  EXPECT_EQ(theirs->replyUri, "");
  EXPECT_TRUE(there.drafts.GetDraftMedia(id)->images.empty());

  // Saved over from there: the same draft, changed for both.
  DraftContent changed;
  changed.posts = {"Mudado lá"};
  changed.threadgate = "following";
  auto over = there.drafts.SaveDraft(id, changed);
  ASSERT_TRUE(over.ok()) << over.error().text;
  EXPECT_EQ(*over, id);
  // Waiting for the id alone would not do, since this computer listed it before the change. The
  // new text shows that the listing is the one after the save from there.
  const auto seenHere = ListedDraft(here, id, [](const DraftDTO& draft) { return draft.posts[0] == "Mudado lá"; });
  ASSERT_TRUE(seenHere);
  EXPECT_EQ(seenHere->threadgate, "following");
  // The content saved over it named no images, so the draft has none now: a save replaces the
  // whole draft and does not merge with what was there.
  EXPECT_TRUE(seenHere->images.empty());
  EXPECT_FALSE(seenHere->savedHere) << "saved last by the other computer";

  ASSERT_TRUE(here.drafts.DeleteDraft(id).ok());
  // Asked before any further listing, so it is the deletion itself that must have removed the
  // media, not a later clean-up while listing.
  EXPECT_TRUE(here.drafts.GetDraftMedia(id)->images.empty()) << "its media went with it";
  EXPECT_TRUE(Gone(here, id));
  EXPECT_TRUE(Gone(there, id));

  // Saved over after it was deleted elsewhere: kept as a new draft, not lost.
  auto anew = there.drafts.SaveDraft(id, changed);
  ASSERT_TRUE(anew.ok()) << anew.error().text;
  // The old id is gone from the network, so the save has to answer with another one. Callers must
  // go on with the returned id, not the one they passed.
  EXPECT_NE(*anew, id);
  EXPECT_TRUE(ListedDraft(here, *anew, [](const DraftDTO& draft) { return draft.posts[0] == "Mudado lá"; }));
  EXPECT_TRUE(here.drafts.DeleteDraft(*anew).ok());
}

TEST_F(DraftsAgainstNetwork, WhatAComputerKeepsOfADraftDeletedElsewhereGoesOncePastTheGrace) {
  const auto account = SignedIn::CreateAccount("sobras");
  Computer patient(account);
  // With a grace of zero seconds, whatever is no longer listed may go at the next listing, so the
  // test need not wait for time to pass.
  Computer prompt(account, std::chrono::seconds(0));
  DraftContent content;
  content.posts = {"Com imagem"};
  content.images = {{DataUrlOf("image/png", kDraftPicture), ""}};
  auto kept = patient.drafts.SaveDraft("", content);
  auto keptToo = prompt.drafts.SaveDraft("", content);
  ASSERT_TRUE(kept.ok() && keptToo.ok());
  // Both drafts must be listed before they are deleted. Otherwise a listing that had not caught up
  // with the saves would look like one made after the deletion.
  ASSERT_TRUE(ListedDraft(prompt, *kept, [](const DraftDTO&) { return true; }));
  ASSERT_TRUE(ListedDraft(prompt, *keptToo, [](const DraftDTO&) { return true; }));

  // Deleted by another session of the account.
  for (const std::string& id : {*kept, *keptToo}) {
    // The call goes straight to the network and past DraftService, whose DeleteDraft would also
    // remove the media kept on this computer.
    ASSERT_TRUE(AsStatus(patient.session.client().Procedure("app.bsky.draft.deleteDraft", Json{{"id", id}})).ok());
  }
  // Gone lists the drafts on the computer whose media is checked next, so each store has had a
  // listing without its draft before it is looked at.
  ASSERT_TRUE(Gone(prompt, *keptToo));
  ASSERT_TRUE(Gone(patient, *kept));
  EXPECT_TRUE(prompt.drafts.GetDraftMedia(*keptToo)->images.empty()) << "no longer listed, past a grace of none";
  EXPECT_EQ(patient.drafts.GetDraftMedia(*kept)->images.size(), 1u) << "within the hour's grace: kept";
}

TEST_F(DraftsAgainstNetwork, ASaveAfterTheAccessTokenExpiredRefreshesAndSavesOnce) {
  const auto account = SignedIn::CreateAccount("expira");
  Computer here(account);
  here.session.ExpireAccessToken();
  DraftContent content;
  content.posts = {"Depois da renovação"};
  auto saved = here.drafts.SaveDraft("", content);
  ASSERT_TRUE(saved.ok()) << saved.error().text;
  ASSERT_TRUE(ListedDraft(here, *saved, [](const DraftDTO&) { return true; }));
  auto list = here.drafts.ListDrafts();
  ASSERT_TRUE(list.ok());
  // The account is new and this is its only save, so a request sent again after the refresh that
  // had saved both times would show two drafts here.
  EXPECT_EQ(list->drafts.size(), 1u);
}

}  // namespace
}  // namespace lumo
