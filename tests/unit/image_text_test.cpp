// Reading the text in pictures: pictures with printed Portuguese and English
// words made by ImageMagick, served on loopback, fetched through the real
// transport and read by the real recognizer.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "services/image_text/image_text.h"
#include "services/image_text/recent_texts.h"
#include "services/image_text/text_recognizer.h"
#include "loopback_server.h"
#include "media_fixtures.h"
#include "test_support.h"
#include "util/json_tree.h"

namespace lumo {
namespace {

using testing::PathServer;
using testing::TempDir;

// The words of a text, in lower case and in order: the recognizer may
// differ in spacing and capitals, never in the words themselves.
std::vector<std::string> WordsOf(const std::string& text) {
  // Letters and digits of any script build up a word, and any other character ends it, so "Ação
  // rápida\n" gives {"ação", "rápida"}. A text with no letter or digit gives an empty list. The
  // walk needs valid UTF-8, since g_utf8_next_char takes its step from the lead byte.
  std::vector<std::string> words;
  std::string word;
  for (const char* at = text.c_str(); *at != '\0'; at = g_utf8_next_char(at)) {
    const gunichar letter = g_utf8_get_char(at);
    if (g_unichar_isalnum(letter)) {
      char encoded[6];
      // g_unichar_to_utf8 writes at most six bytes and no terminator, so the length it returns has
      // to go to append: two for "ç", one for "a".
      word.append(encoded, static_cast<size_t>(g_unichar_to_utf8(g_unichar_tolower(letter), encoded)));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string has an unspecified value; clearing it makes sure the next word starts
      // empty.
      word.clear();
    }
  }
  // A text that ends in a letter has no separator after it to push its last word.
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string ReadBytes(const std::string& path) {
  // A file that can't be opened gives an empty string here, not an error.
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// What ImageMagick draws: the words in DejaVu Sans Bold, black, one
// "-annotate" a line.
std::string Printed(const std::string& canvas, const std::string& lines) {
  // The size has to come before the canvas it applies to, and the font settings before the
  // "-annotate" that draws with them. The caller quotes the words itself, as the whole string goes
  // to a shell.
  return "-size " + canvas + " -font DejaVu-Sans-Bold -pointsize 56 -fill black " + lines;
}

// The pictures, made once for all the tests here.
class PrintedPictures {
 public:
  PrintedPictures() {
    Make("acao.png", Printed("1000x300 xc:white", "-annotate +40+150 'Ação rápida'"));
    Make("fox.jpg", Printed("1000x300 xc:white", "-annotate +40+150 'Quick brown fox'"));
    // The canvas "none" is transparent black: a reader that merely dropped the alpha channel would
    // see black words on black.
    Make("transparente.png", Printed("1000x300 xc:none", "-annotate +40+150 'Texto transparente'"));
    // The baselines lie at 120, 200 and 550: 80 pixels between the first two lines, 350 before the
    // third, so that the third stands as a paragraph of its own.
    Make("lines.png", Printed("1000x700 xc:white", "-annotate +40+120 'Primeira linha' -annotate +40+200 "
                                                   "'Segunda linha' -annotate +40+550 'Third paragraph'"));
    Make("blank.png", "-size 600x200 xc:white");
    // Stored a quarter turn anticlockwise, with the EXIF orientation (6)
    // that turns it back: the recognizer alone reads no word of it.
    Make("turned.jpg", Printed("1000x300 xc:white", "-annotate +40+150 'Quick brown fox' -rotate -90"));
    // This has to follow Make, which fills the entry from the file. Only the bytes in memory get
    // the orientation; the file in the directory stays without it.
    bytes_["turned.jpg"] = testing::WithExifOrientation(bytes_["turned.jpg"], 6);
  }

  // A name that was never made throws std::out_of_range instead of yielding an empty picture.
  const std::string& operator[](const std::string& name) const { return bytes_.at(name); }

  // Every picture served under its name.
  std::map<std::string, PathServer::Answer> Served() const {
    std::map<std::string, PathServer::Answer> answers;
    for (const auto& [name, bytes] : bytes_) {
      // The content type follows from the name alone: whatever does not end in ".png" is served as
      // JPEG, so a picture added in the constructor has to be named for its format.
      answers["/" + name] = {200, name.ends_with(".png") ? "image/png" : "image/jpeg", bytes};
    }
    return answers;
  }

 private:
  void Make(const std::string& name, const std::string& arguments) {
    // ImageMagick 7 names its command magick; 6 (Debian 12) convert.
    static const std::string command = std::filesystem::exists("/usr/bin/magick") ? "magick" : "convert";
    // ImageMagick picks the format from the extension in the name. A failed command is reported
    // and the run goes on, with whatever the file holds, or nothing, kept under the name.
    const auto made = testing::RunCommand(command + " " + arguments + " '" + (dir_ / name) + "'");
    EXPECT_EQ(made.status, 0) << made.out;
    bytes_[name] = ReadBytes(dir_ / name);
  }

  TempDir dir_;
  std::map<std::string, std::string> bytes_;
};

const PrintedPictures& Pictures() {
  // Built on the first call and shared from then on, so a run that selects none of the picture
  // tests never starts ImageMagick. References to its bytes stay valid through every test.
  static const PrintedPictures pictures;
  return pictures;
}

// The service over a loopback-allowed transport, as the local test network
// has it, with the given limits and hook.
std::unique_ptr<ImageTextService> Service(ImageTextLimits limits = {}, std::function<void()> onFirstLine = {}) {
  // Each call builds a new service with a transport of its own, so no test finds readings kept by
  // an earlier one and the request counts start from nothing.
  return std::make_unique<ImageTextService>(std::make_shared<CurlTransport>(Destinations::kPublicAndLoopback),
                                            limits, std::move(onFirstLine));
}

TEST(ImageTextReading, ReadsThePrintedWordsOfJpegAndPngPictures) {
  const struct {
    const char* picture;
    std::vector<std::string> words;
  } cases[] = {
      {"acao.png", {"ação", "rápida"}},
      {"fox.jpg", {"quick", "brown", "fox"}},
      // Black on transparent: read as if over white.
      {"transparente.png", {"texto", "transparente"}},
      {"turned.jpg", {"quick", "brown", "fox"}},
  };
  PathServer server(Pictures().Served());
  auto service = Service();
  for (const auto& each : cases) {
    // One service reads all four pictures in turn, so nothing of one reading may show up in the
    // next.
    const auto read = service->ReadText(server.url(std::string("/") + each.picture));
    ASSERT_TRUE(read.ok()) << each.picture << ": " << read.error().text;
    EXPECT_EQ(WordsOf(read->text), each.words) << each.picture << ": " << read->text;
    // Tidying text that is already tidy changes nothing, so equality here proves that the service
    // tidied it.
    EXPECT_EQ(read->text, TidyRecognizedText(read->text)) << each.picture << ": trimmed and tidy";
  }
}

TEST(ImageTextReading, KeepsTheLinesAndOneBlankLineBetweenParagraphs) {
  PathServer server(Pictures().Served());
  const auto read = Service()->ReadText(server.url("/lines.png"));
  ASSERT_TRUE(read.ok()) << read.error().text;
  // std::getline gives no extra entry for a final newline, but does give an empty one for a blank
  // line between two others: two lines, the blank one and the last make four.
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> split;
    std::istringstream text(read->text);
    for (std::string line; std::getline(text, line);) split.push_back(line);
    return split;
  }();
  // Fatal, because the checks below index up to lines[3].
  ASSERT_EQ(lines.size(), 4u) << read->text;
  EXPECT_EQ(WordsOf(lines[0]), (std::vector<std::string>{"primeira", "linha"}));
  EXPECT_EQ(WordsOf(lines[1]), (std::vector<std::string>{"segunda", "linha"}));
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(WordsOf(lines[3]), (std::vector<std::string>{"third", "paragraph"}));
}

TEST(ImageTextReading, APictureWithoutTextGivesTheEmptyText) {
  PathServer server(Pictures().Served());
  const auto read = Service()->ReadText(server.url("/blank.png"));
  ASSERT_TRUE(read.ok()) << read.error().text;
  // No text found is a success with an empty text, distinct from the errors for pictures that
  // can't be read.
  EXPECT_EQ(read->text, "");
}

// The pictures refused before the recognizer sees them, by name. Those too
// large declare a size their bytes cannot hold: had they been decoded, the
// decoder would have failed on them and they would be unreadable instead.
TEST(ImageTextReading, RefusesPicturesTooLargeOrUnreadableByName) {
  // Half of this PNG still has its whole header, which declares an ordinary 1000 x 300, so it is
  // the cut image data that make it unreadable.
  const std::string& real = Pictures()["acao.png"];
  // The first two sizes come to 48 and 49 million pixels. The third has only 400,000, so it is
  // refused for its width and not for its area.
  const struct {
    const char* what;
    std::string bytes;
    const char* name;
  } cases[] = {
      {"a PNG of 8000 x 6000 pixels", testing::PngDeclaring(8000, 6000), kImageTooLarge},
      {"a JPEG of 7000 x 7000 pixels", testing::JpegDeclaring(7000, 7000), kImageTooLarge},
      {"a PNG 40000 pixels wide", testing::PngDeclaring(40000, 10), kImageTooLarge},
      {"a PNG of 0 x 10 pixels", testing::PngDeclaring(0, 10), kImageUnreadable},
      {"text", "not a picture at all", kImageUnreadable},
      {"nothing", "", kImageUnreadable},
      {"a GIF", testing::kGif, kImageUnreadable},
      {"a WebP", testing::kWebp, kImageUnreadable},
      {"half a PNG", real.substr(0, real.size() / 2), kImageUnreadable},
      {"a PNG whose image data are not deflate", testing::PngDeclaring(20, 20), kImageUnreadable},
  };
  std::map<std::string, PathServer::Answer> answers;
  // Everything is served as image/png, the JPEG and the plain text too, so the expected names
  // can't come from the declared type alone. The index serves as path because the descriptions
  // contain spaces.
  for (size_t i = 0; i < std::size(cases); ++i) answers["/" + std::to_string(i)] = {200, "image/png", cases[i].bytes};
  PathServer server(answers);
  auto service = Service();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto read = service->ReadText(server.url("/" + std::to_string(i)));
    ASSERT_FALSE(read.ok()) << cases[i].what;
    EXPECT_EQ(read.error().name, cases[i].name) << cases[i].what << ": " << read.error().text;
    // The service itself judged these bytes, hence kLocal; a body cut off at the byte cap has the
    // same name kImageTooLarge but comes as kTransport.
    EXPECT_EQ(read.error().kind, ErrorKind::kLocal) << cases[i].what;
  }
}

TEST(ImageTextReading, SaysWhichFormatItDoesNotRead) {
  PathServer server({{"/p.gif", {200, "image/gif", testing::kGif}}});
  const auto read = Service()->ReadText(server.url("/p.gif"));
  ASSERT_FALSE(read.ok());
  // A broken PNG gets the same error name as a GIF in the table above, so it is this text that
  // tells a user the format is the trouble.
  EXPECT_EQ(read.error().text, "pictures are read as JPEG or PNG, not image/gif");
}

TEST(ImageTextReading, AnAnswerOtherThan200IsImageNotFoundWithItsStatus) {
  // "/missing" is left out on purpose: the server answers 404 for a path it has no entry for. 204
  // is a success in HTTP, yet it counts as not found here, since only 200 brings a picture.
  PathServer server({{"/forbidden", {403, "text/plain", "no"}},
                     {"/failed", {500, "text/plain", "oops"}},
                     {"/busy", {503, "text/plain", ""}},
                     {"/empty", {204, "image/png", ""}}});
  auto service = Service();
  for (const auto& [path, status] : std::vector<std::pair<std::string, long>>{
           {"/missing", 404}, {"/forbidden", 403}, {"/failed", 500}, {"/busy", 503}, {"/empty", 204}}) {
    const auto read = service->ReadText(server.url(path));
    ASSERT_FALSE(read.ok()) << path;
    EXPECT_EQ(read.error().name, kImageNotFound) << path;
    EXPECT_EQ(read.error().status, status) << path;
    EXPECT_EQ(read.error().kind, ErrorKind::kProtocol) << path;
    EXPECT_EQ(read.error().text, "failed to fetch the picture: HTTP " + std::to_string(status));
  }
}

TEST(ImageTextReading, OnlyHttpAndHttpsAddressesAreFetched) {
  PathServer server(Pictures().Served());
  const std::string picture = server.url("/acao.png");
  auto service = Service();
  // substr(4) drops "http" and keeps "://" and the rest, so the ftp address differs from a working
  // one by its scheme alone. Likewise the ones with " x" and "\n" appended would reach the real
  // picture if the service trimmed or cut them.
  const std::vector<std::string> refused = {
      "file:///etc/hostname", "ftp" + picture.substr(4), "data:image/png;base64,iVBORw0KGgo=",
      "javascript:alert(1)",  "",                        "acao.png",
      "http://",              "http:acao.png",           picture + " x",
      picture + "\n",        "http://127.0.0.1\t/",
  };
  for (const std::string& url : refused) {
    const auto read = service->ReadText(url);
    ASSERT_FALSE(read.ok()) << url;
    EXPECT_EQ(read.error().name, kAddressRefused) << url;
    EXPECT_EQ(read.error().kind, ErrorKind::kLocal) << url;
  }
  // Counted before the read below, which does reach the server: zero shows that every address was
  // refused without a fetch.
  EXPECT_EQ(server.requests(), 0);
  // The scheme in capitals is still http.
  EXPECT_TRUE(service->ReadText("HTTP" + picture.substr(4)).ok());
}

// A transport limited to public addresses refuses loopback before
// connecting: the refusal keeps the transport's kind.
TEST(ImageTextReading, ADestinationTheTransportRefusesIsAddressRefused) {
  PathServer server(Pictures().Served());
  // Built directly, because the Service helper always allows loopback.
  ImageTextService service(std::make_shared<CurlTransport>(Destinations::kPublic));
  const auto read = service.ReadText(server.url("/acao.png"));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().name, kAddressRefused);
  // The service's own refusals carry the same name with kLocal; the kind tells who refused.
  EXPECT_EQ(read.error().kind, ErrorKind::kTransport);
  EXPECT_EQ(read.error().text, "failed to fetch the picture: refused to connect to 127.0.0.1: not a public address");
  EXPECT_EQ(server.requests(), 0);
}

TEST(ImageTextReading, ABodyOverTheByteCapIsImageTooLarge) {
  PathServer server(Pictures().Served());
  ImageTextLimits limits;
  // One byte less than the picture needs, the smallest excess there is.
  limits.maxBytes = Pictures()["acao.png"].size() - 1;
  const auto read = Service(limits)->ReadText(server.url("/acao.png"));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().name, kImageTooLarge);
  EXPECT_EQ(read.error().kind, ErrorKind::kTransport);
}

TEST(ImageTextReading, APictureReadBeforeIsAnsweredWithoutAFetchAndAFailureIsNotKept) {
  PathServer server(Pictures().Served());
  auto service = Service();
  const auto first = service->ReadText(server.url("/acao.png"));
  ASSERT_TRUE(first.ok()) << first.error().text;
  const auto second = service->ReadText(server.url("/acao.png"));
  ASSERT_TRUE(second.ok()) << second.error().text;
  EXPECT_EQ(second->text, first->text);
  EXPECT_EQ(server.requests(), 1);

  EXPECT_FALSE(service->ReadText(server.url("/missing.png")).ok());
  EXPECT_FALSE(service->ReadText(server.url("/missing.png")).ok());
  // One fetch for the two good readings and one for each of the two failures: 1 + 2.
  EXPECT_EQ(server.requests(), 3);
}

TEST(ImageTextReading, TheOldestReadingGivesWayWhenTheKeptAddressesAreFull) {
  PathServer server(Pictures().Served());
  ImageTextLimits limits;
  // With room for one address, the second picture pushes out the first, which then has to be
  // fetched again: three requests. With room for two there would be only two.
  limits.recentAddresses = 1;
  auto service = Service(limits);
  for (const char* picture : {"/blank.png", "/acao.png", "/blank.png"}) {
    EXPECT_TRUE(service->ReadText(server.url(picture)).ok()) << picture;
  }
  EXPECT_EQ(server.requests(), 3);
}

// The reading is stopped from another thread while its recognition waits
// at its first line; it ends there, and the stop does not outlast it.
TEST(ImageTextReading, StopReadingEndsTheRecognitionUnderWay) {
  PathServer server(Pictures().Served());
  std::promise<void> recognising;
  std::promise<void> stopped;
  std::shared_future<void> stoppedSeen = stopped.get_future().share();
  // The hook runs for the second reading as well. It must pass straight through there, as a second
  // set_value on the same promise would throw.
  bool firstReading = true;
  // The hook holds references to the promises and the flag, so these are declared before the
  // service and outlive it.
  auto service = Service({}, [&] {
    if (!std::exchange(firstReading, false)) return;
    recognising.set_value();
    stoppedSeen.wait();
  });
  std::future<Result<ImageTextDTO>> reading =
      std::async(std::launch::async, [&] { return service->ReadText(server.url("/lines.png")); });
  recognising.get_future().wait();
  // The stop has to return before the hook is released; in the other order the recognition could
  // finish first and the reading would succeed.
  EXPECT_TRUE(service->StopReading().ok());
  stopped.set_value();

  const auto read = reading.get();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().name, kReadingStopped);
  EXPECT_EQ(read.error().kind, ErrorKind::kLocal);
  EXPECT_EQ(read.error().text, "the reading was stopped");

  // The same address again: it succeeds only if the stop applied to the first reading alone.
  const auto again = service->ReadText(server.url("/lines.png"));
  ASSERT_TRUE(again.ok()) << again.error().text;
  EXPECT_EQ(WordsOf(again->text), (std::vector<std::string>{"primeira", "linha", "segunda", "linha", "third",
                                                            "paragraph"}));
  EXPECT_EQ(server.requests(), 2) << "the stopped reading was not kept";
}

// The first line is held past the time limit: the recognition gives up at
// that line.
TEST(ImageTextReading, ARecognitionPastItsTimeLimitIsReadingTimedOut) {
  PathServer server(Pictures().Served());
  ImageTextLimits limits;
  limits.timeLimit = std::chrono::milliseconds(1);
  // Sleeping 20 ms against a limit of 1 ms puts the recognition past its limit at the first line,
  // however fast the machine is.
  auto service = Service(limits, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
  const auto read = service->ReadText(server.url("/acao.png"));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().name, kReadingTimedOut);
  EXPECT_EQ(read.error().kind, ErrorKind::kLocal);
  // The message names the limit that was set, not the time that passed, so it can be compared
  // exactly.
  EXPECT_EQ(read.error().text, "the reading took longer than 1 ms");
}

// Two readings at once take turns on the one engine, each with its own
// picture.
TEST(ImageTextReading, ReadingsAtOnceEachGetTheirOwnText) {
  PathServer server(Pictures().Served());
  auto service = Service();
  // std::launch::async forces a thread for each reading; the default policy could defer both until
  // get(), and they would then run one after the other.
  auto portuguese = std::async(std::launch::async, [&] { return service->ReadText(server.url("/acao.png")); });
  auto english = std::async(std::launch::async, [&] { return service->ReadText(server.url("/fox.jpg")); });
  const auto acao = portuguese.get();
  const auto fox = english.get();
  ASSERT_TRUE(acao.ok()) << acao.error().text;
  ASSERT_TRUE(fox.ok()) << fox.error().text;
  EXPECT_EQ(WordsOf(acao->text), (std::vector<std::string>{"ação", "rápida"}));
  EXPECT_EQ(WordsOf(fox->text), (std::vector<std::string>{"quick", "brown", "fox"}));
}

// Through the program's own method table and transport: with the test
// network's setting it reads on loopback, and prints the result alone.
TEST(ImageTextReading, TheCommandLinePrintsTheResultAloneAndReadsLoopbackOnlyWhenSet) {
  PathServer server(Pictures().Served());
  TempDir config;
  // The call begins with a variable assignment, so it has to follow "env" in both commands below.
  // The fresh configuration directory keeps the settings of whoever runs the tests out of it.
  const std::string call = "XDG_CONFIG_HOME='" + config.path() + "' '" LUMO_BINARY
                           "' call ImageTextService.ReadText '[\"" + server.url("/acao.png") + "\"]'";
  // Standard error is dropped, so what is parsed next is the program's standard output alone.
  const auto printed = testing::RunCommand("{ env LUMO_LINK_PAGES_ON_LOOPBACK=1 " + call + " 2>/dev/null; }");
  EXPECT_EQ(printed.status, 0) << printed.out;
  // Without exceptions, output that is not JSON gives a discarded value, which fails the is_object
  // check below and prints the output.
  const Json result = Json::parse(printed.out, nullptr, /*allow_exceptions=*/false);
  ASSERT_TRUE(result.is_object()) << printed.out;
  EXPECT_EQ(result.size(), 1u) << printed.out;
  EXPECT_EQ(WordsOf(result.value("text", "")), (std::vector<std::string>{"ação", "rápida"})) << printed.out;

  // The variable is removed explicitly, as the environment of the test run may have it set.
  const auto refused = testing::RunCommand("env -u LUMO_LINK_PAGES_ON_LOOPBACK " + call);
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.out.find("not a public address"), std::string::npos) << refused.out;
  // Only the first command reached the server; the refused one never sent a request.
  EXPECT_EQ(server.requests(), 1);
}

TEST(TidyRecognizedText, TrimsAndMakesEachRunOfBlankLinesOne) {
  // Lines holding only spaces or tabs count as blank, and a form feed is trimmed like other
  // whitespace. Double spaces inside a line stay, as in "duas  fica".
  const struct {
    const char* raw;
    const char* tidy;
  } cases[] = {
      {"", ""},
      {" \n\t\n \f", ""},
      {"Olá\n", "Olá"},
      {"  Ação rápida  \n\n", "Ação rápida"},
      {"uma\nduas\n", "uma\nduas"},
      {"uma\n\nduas", "uma\n\nduas"},
      {"uma\n\n\n\nduas", "uma\n\nduas"},
      {"uma\n \t\n\n  \nduas  fica\n", "uma\n\nduas  fica"},
      {"\n\numa\nduas\n\n\ntrês\n\f", "uma\nduas\n\ntrês"},
  };
  for (const auto& each : cases) EXPECT_EQ(TidyRecognizedText(each.raw), each.tidy) << '"' << each.raw << '"';
}

TEST(RecentTexts, KeepsTheMostRecentlyAskedWithinItsCapacity) {
  RecentTexts recent(2);
  recent.Keep("a", "A");
  recent.Keep("b", "B");
  // This lookup is a step as well as a check: it makes "a" the more recent of the two. Without it,
  // "a" would be the one to go when "c" arrives.
  EXPECT_EQ(recent.Find("a"), "A");
  recent.Keep("c", "C");  // b was asked for least recently
  EXPECT_EQ(recent.Find("b"), std::nullopt);
  EXPECT_EQ(recent.Find("a"), "A");
  EXPECT_EQ(recent.Find("c"), "C");
  recent.Keep("a", "A2");  // in place: nothing goes
  EXPECT_EQ(recent.Find("a"), "A2");
  EXPECT_EQ(recent.Find("c"), "C");

  // A capacity of zero is allowed and turns keeping off: Keep stores nothing and Find comes back
  // empty.
  RecentTexts none(0);
  none.Keep("a", "A");
  EXPECT_EQ(none.Find("a"), std::nullopt);
}

}  // namespace
}  // namespace lumo
