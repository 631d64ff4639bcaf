#include "shell/announcement_queue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumo {
namespace {

using std::chrono::milliseconds;

// A fake main loop: a clock that moves only when told, and the one pending
// call the queue may ask for.
class FakeLoop {
 public:
  FakeLoop()
      : queue_({[this](const std::string& text) { said_.push_back({now_, text}); },
                [this](milliseconds delay) { due_ = now_ + delay; }}) {}

  AnnouncementQueue& queue() { return queue_; }

  // Moves the clock on, ending turns whose time has come on the way.
  void Advance(milliseconds by) {
    const milliseconds until = now_ + by;
    while (due_ && *due_ <= until) {
      now_ = *due_;
      due_.reset();
      queue_.TurnEnded();
    }
    now_ = until;
  }

  // What was handed to the screen reader, with when.
  const std::vector<std::pair<milliseconds, std::string>>& said() const { return said_; }
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const auto& [when, text] : said_) result.push_back(text);
    return result;
  }
  milliseconds now() const { return now_; }

 private:
  milliseconds now_{0};
  std::optional<milliseconds> due_;
  std::vector<std::pair<milliseconds, std::string>> said_;
  AnnouncementQueue queue_;
};

TEST(EstimatedSpeakingTime, CountsCharactersNotBytes) {
  const struct {
    const char* text;
    long long characters;
  } cases[] = {
      {"", 0},
      {"Post curtido.", 13},
      {"Publicação", 10},       // 12 bytes
      {"ação", 4},             // 6 bytes
      {"\xF0\x9F\x98\x80", 1},  // one emoji, four bytes
  };
  for (const auto& each : cases) {
    EXPECT_EQ(EstimatedSpeakingTime(each.text), kSpeechPerText + kSpeechPerCharacter * each.characters)
        << each.text;
  }
}

TEST(EstimatedSpeakingTime, IsAtLeastWhatARealVoiceTakes) {
  // espeak-ng at Orca's default rate: "Publicado com sucesso." took 1.65 s,
  // the 71-character login error 5.04 s.
  EXPECT_GE(EstimatedSpeakingTime("Publicado com sucesso."), milliseconds(1650));
  EXPECT_GE(EstimatedSpeakingTime(
                "Erro no login: login failed: the account server refused the connection."),
            milliseconds(5040));
}

TEST(AnnouncementQueue, PoliteTextsGiven50MsApartAreEachSaidOnceThePreviousHadItsTime) {
  FakeLoop loop;
  loop.queue().Polite("Carregando.");
  loop.Advance(milliseconds(50));
  loop.queue().Polite("Publicado com sucesso.");
  loop.Advance(milliseconds(50));
  loop.queue().Polite("Linha do tempo: 20 itens.");
  // Only the first has gone so far.
  ASSERT_EQ(loop.texts(), std::vector<std::string>{"Carregando."});

  loop.Advance(milliseconds(60000));
  ASSERT_EQ(loop.texts(), (std::vector<std::string>{"Carregando.", "Publicado com sucesso.",
                                                    "Linha do tempo: 20 itens."}));
  const auto& said = loop.said();
  EXPECT_EQ(said[0].first, milliseconds(0));
  EXPECT_EQ(said[1].first, EstimatedSpeakingTime("Carregando."));
  EXPECT_EQ(said[2].first, said[1].first + EstimatedSpeakingTime("Publicado com sucesso."));
}

TEST(AnnouncementQueue, APoliteTextAfterAQuietSpellIsSaidAtOnce) {
  FakeLoop loop;
  loop.queue().Polite("Primeiro.");
  loop.Advance(EstimatedSpeakingTime("Primeiro.") + milliseconds(1000));
  loop.queue().Polite("Segundo.");
  ASSERT_EQ(loop.said().size(), 2u);
  EXPECT_EQ(loop.said()[1].first, loop.now());
}

TEST(AnnouncementQueue, AnAssertiveTextGoesAtOnceAndDropsThePoliteOnesWaiting) {
  FakeLoop loop;
  loop.queue().Polite("Um texto educado e bem longo, que leva alguns segundos para ser dito.");
  loop.queue().Polite("Esperando um.");
  loop.queue().Polite("Esperando dois.");
  loop.Advance(milliseconds(500));
  loop.queue().Assertive("Erro ao publicar.");

  ASSERT_EQ(loop.said().size(), 2u);
  EXPECT_EQ(loop.said()[1], std::make_pair(milliseconds(500), std::string("Erro ao publicar.")));
  EXPECT_EQ(loop.queue().waiting(), 0u);

  // A polite text given after it waits for the assertive one's own time,
  // not for what was left of the long one's.
  loop.queue().Polite("Depois do erro.");
  loop.Advance(milliseconds(60000));
  ASSERT_EQ(loop.texts(),
            (std::vector<std::string>{
                "Um texto educado e bem longo, que leva alguns segundos para ser dito.",
                "Erro ao publicar.", "Depois do erro."}));
  EXPECT_EQ(loop.said()[2].first, milliseconds(500) + EstimatedSpeakingTime("Erro ao publicar."));
}

TEST(AnnouncementQueue, AssertiveTextsInterruptEachOther) {
  FakeLoop loop;
  loop.queue().Assertive("Primeiro erro.");
  loop.Advance(milliseconds(10));
  loop.queue().Assertive("Segundo erro.");
  EXPECT_EQ(loop.texts(), (std::vector<std::string>{"Primeiro erro.", "Segundo erro."}));
  EXPECT_EQ(loop.said()[1].first, milliseconds(10));
}

TEST(AnnouncementQueue, TheSameTextTwiceIsSaidTwice) {
  for (const bool assertive : {false, true}) {
    FakeLoop loop;
    for (int i = 0; i < 2; ++i) {
      if (assertive) {
        loop.queue().Assertive("Post curtido.");
      } else {
        loop.queue().Polite("Post curtido.");
      }
    }
    loop.Advance(milliseconds(60000));
    EXPECT_EQ(loop.texts(), (std::vector<std::string>{"Post curtido.", "Post curtido."}))
        << (assertive ? "assertive" : "polite");
  }
}

TEST(AnnouncementQueue, EmptyTextsAreNotSaidAndTakeNoTurn) {
  FakeLoop loop;
  loop.queue().Polite("");
  loop.queue().Assertive("");
  EXPECT_TRUE(loop.said().empty());
  loop.queue().Polite("Pronto para login.");
  ASSERT_EQ(loop.said().size(), 1u);
  EXPECT_EQ(loop.said()[0].first, milliseconds(0));

  // An empty assertive text does not drop what is waiting either.
  loop.queue().Polite("Depois.");
  loop.queue().Assertive("");
  loop.Advance(milliseconds(60000));
  EXPECT_EQ(loop.texts(), (std::vector<std::string>{"Pronto para login.", "Depois."}));
}

TEST(AnnouncementQueue, DroppingTheWaitingTextsKeepsTheOneBeingSaidAndWhatComesAfter) {
  FakeLoop loop;
  loop.queue().Polite("Nível 1: alice, a raiz da thread.");
  loop.queue().Polite("Nível 2, resposta a @alice.test: bob, primeira resposta.");
  loop.queue().Polite("Nível 3, resposta a @bob.test: carol, mais fundo.");
  loop.queue().Polite("Fim do ramo.");
  loop.Advance(milliseconds(200));
  loop.queue().DropWaiting();
  EXPECT_EQ(loop.queue().waiting(), 0u);

  // A text given after the drop waits for the dropped one's turn to end, as
  // any polite text does, and nothing dropped comes back.
  loop.queue().Polite("Modal fechado.");
  loop.Advance(milliseconds(60000));
  ASSERT_EQ(loop.texts(),
            (std::vector<std::string>{"Nível 1: alice, a raiz da thread.", "Modal fechado."}));
  EXPECT_EQ(loop.said()[1].first, EstimatedSpeakingTime("Nível 1: alice, a raiz da thread."));

  // Dropping with nothing waiting changes nothing.
  loop.queue().DropWaiting();
  loop.queue().Polite("Depois.");
  EXPECT_EQ(loop.texts().back(), "Depois.");
}

}  // namespace
}  // namespace lumo
