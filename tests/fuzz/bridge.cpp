// The bridge's calls: argument decoding and the call itself, for every bound
// method, over a fake account server, video service and web.
//
// Input: byte 0 picks the method (its index, modulo their number, in the
// table's sorted names), byte 1 how the server answers (see Mode), and the
// rest is the argument JSON, parsed as `lumo call` parses it.
//
// A call must end in one of the three outcomes; a call that ran must hand
// the page valid JSON, one that failed a reason. The table must hold exactly
// the rows of the application's own table.
//
// LUMO_FUZZ_VERBOSE=1 prints each call and its outcome, for reading a crash.
//
// Files: the process works in its scratch folder, which holds a picture and
// a "video" for the paths the composer's calls read. A string argument that
// names anything else on disk is not tried (a device or a huge file would
// only hang the run), and data URLs become files in the scratch folder.
#include <glib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "app.h"
#include "bridge/method_table.h"
#include "fuzz_support.h"

namespace {

using lumo::fuzz::Broken;
using lumo::fuzz::JsonAnswer;
using lumo::HttpRequest;
using lumo::HttpResponse;
using lumo::Result;

// The order is part of the input format: Run casts byte 1, modulo kModes, to this type, so a new
// way of answering goes at the end or saved inputs change their meaning. Web pages heed only
// kRefused and kUnreachable; in the other modes Page serves them normally.
enum class Mode {
  kAnswers,        // every call answered as a real server would
  kEmptyObjects,   // 200 with {} for every call
  kRefused,        // 400 InvalidRequest for every call
  kExpiredFirst,   // the first call refused with ExpiredToken, then answers
  kUnreachable,    // no answer at all
};
// Must equal the number of enumerators above: a smaller number leaves the last ones untried, a
// larger one makes values that no case of Answer matches. Byte 1 = 7 gives 7 % 5 = 2, kRefused.
constexpr int kModes = 5;

// The account server's and video service's bodies, by NSID; Answer sends {} for a name not listed.
// The entries fit together: the sessions carry the DID that Run signs in, and the job that
// uploadVideo creates is already completed when getJobStatus is asked. Built once and constant
// from then on, so threads may read it at the same time without a lock.
const std::map<std::string, std::string>& Answers() {
  static const std::map<std::string, std::string> answers{
      {"com.atproto.server.createSession",
       R"({"did":"did:plc:fuzz","handle":"fuzz.test","accessJwt":"access-fuzz","refreshJwt":"refresh-fuzz"})"},
      {"com.atproto.server.refreshSession",
       R"({"did":"did:plc:fuzz","handle":"fuzz.test","accessJwt":"access-fuzz-2","refreshJwt":"refresh-fuzz-2"})"},
      {"com.atproto.server.getSession", R"({"did":"did:plc:fuzz","handle":"fuzz.test"})"},
      {"com.atproto.server.deleteSession", ""},
      {"com.atproto.server.getServiceAuth", R"({"token":"service-fuzz"})"},
      {"com.atproto.identity.resolveHandle", R"({"did":"did:plc:friend"})"},
      {"com.atproto.repo.createRecord", R"({"uri":"at://did:plc:fuzz/app.bsky.feed.post/3kfuzz","cid":"bafyfuzz"})"},
      {"com.atproto.repo.putRecord", R"({"uri":"at://did:plc:fuzz/app.bsky.actor.profile/self","cid":"bafyput"})"},
      {"com.atproto.repo.deleteRecord", "{}"},
      {"com.atproto.repo.getRecord",
       R"({"uri":"at://did:plc:fuzz/app.bsky.actor.profile/self","cid":"bafyprofile",)"
       R"("value":{"$type":"app.bsky.actor.profile","displayName":"Fuzz",)"
       R"("labels":{"$type":"com.atproto.label.defs#selfLabels","values":[{"val":"nudity"}]}}})"},
      {"com.atproto.repo.listRecords",
       R"({"records":[{"uri":"at://did:plc:fuzz/app.bsky.bookmark/1","value":{"subject":{"uri":"at://did:plc:a/app.bsky.feed.post/1"}}}]})"},
      {"com.atproto.repo.uploadBlob",
       R"({"blob":{"$type":"blob","ref":{"$link":"bafkfuzz"},"mimeType":"image/jpeg","size":3}})"},
      {"app.bsky.actor.getPreferences",
       R"({"preferences":[{"$type":"app.bsky.actor.defs#savedFeedsPrefV2","items":[{"type":"feed",)"
       R"("value":"at://did:plc:fuzz/app.bsky.feed.generator/f","pinned":true,"id":"feed-1"}]},)"
       R"({"$type":"app.bsky.actor.defs#adultContentPref","enabled":true},)"
       R"({"$type":"app.bsky.actor.defs#contentLabelPref","label":"gore","visibility":"hide"},)"
       R"({"$type":"app.bsky.actor.defs#mutedWordsPref","items":[{"value":"x","targets":["content"]}]},)"
       R"({"$type":"app.bsky.actor.defs#threadViewPref","sort":"oldest"}]})"},
      {"app.bsky.actor.putPreferences", ""},
      {"app.bsky.feed.getPosts",
       R"({"posts":[{"uri":"at://did:plc:a/app.bsky.feed.post/1","cid":"c1","author":{"did":"did:plc:a","handle":"a.test"},)"
       R"("record":{"$type":"app.bsky.feed.post","text":"oi @a.test #tag https://a.example","createdAt":"2024-01-01T00:00:00Z"},)"
       R"("indexedAt":"2024-01-01T00:00:00Z"}]})"},
      {"app.bsky.feed.getTimeline",
       R"({"cursor":"c","feed":[{"post":{"uri":"at://did:plc:a/app.bsky.feed.post/1","cid":"c1",)"
       R"("author":{"did":"did:plc:a","handle":"a.test"},"record":{"text":"oi"}}}]})"},
      {"app.bsky.feed.getPostThread",
       R"({"thread":{"$type":"app.bsky.feed.defs#threadViewPost","post":{"uri":"at://did:plc:a/app.bsky.feed.post/1",)"
       R"("cid":"c1","author":{"did":"did:plc:a","handle":"a.test"},"record":{"text":"oi"}},"replies":[]}})"},
      {"app.bsky.feed.getFeedGenerators",
       R"({"feeds":[{"uri":"at://did:plc:fuzz/app.bsky.feed.generator/f","cid":"g","displayName":"F","creator":{"handle":"a.test"}}]})"},
      {"app.bsky.notification.listNotifications",
       R"({"cursor":"n","notifications":[{"uri":"at://did:plc:a/app.bsky.feed.like/1","reason":"like",)"
       R"("reasonSubject":"at://did:plc:a/app.bsky.feed.post/1","author":{"handle":"a.test"},"record":{}}]})"},
      {"app.bsky.notification.getUnreadCount", R"({"count":3})"},
      {"app.bsky.notification.updateSeen", ""},
      {"chat.bsky.convo.listConvos",
       R"({"cursor":"c","convos":[{"id":"k1","rev":"r1","members":[{"did":"did:plc:fuzz","handle":"fuzz.test"},)"
       R"({"did":"did:plc:a","handle":"a.test","displayName":"A"}],)"
       R"("lastMessage":{"$type":"chat.bsky.convo.defs#messageView","id":"m2","text":"oi"},"unreadCount":2}]})"},
      {"chat.bsky.convo.getConvo",
       R"({"convo":{"id":"k1","members":[{"did":"did:plc:a","handle":"a.test","displayName":""}]}})"},
      {"chat.bsky.convo.getConvoForMembers",
       R"({"convo":{"id":"k1","rev":"r1","members":[{"did":"did:plc:a","handle":"a.test"}],"unreadCount":0}})"},
      {"chat.bsky.convo.getMessages",
       R"({"cursor":"m","messages":[{"$type":"chat.bsky.convo.defs#messageView","id":"m2","rev":"r2","text":"sim",)"
       R"("sender":{"did":"did:plc:fuzz"},"sentAt":"2024-01-01T00:00:01Z",)"
       R"("facets":[{"features":[{"$type":"chat.bsky.convo.defs#messageRef","messageId":"m1"}]}],)"
       R"("embed":{"record":{"record":{"uri":"at://did:plc:a/app.bsky.feed.post/1"}}}},)"
       R"({"$type":"chat.bsky.convo.defs#deletedMessageView","id":"m1","sender":{"did":"did:plc:a"}}]})"},
      {"app.bsky.video.getUploadLimits", R"({"canUpload":true})"},
      {"app.bsky.video.uploadVideo", R"({"jobStatus":{"jobId":"job-1","state":"JOB_STATE_CREATED"}})"},
      {"app.bsky.video.getJobStatus",
       R"({"jobStatus":{"jobId":"job-1","state":"JOB_STATE_COMPLETED",)"
       R"("blob":{"$type":"blob","ref":{"$link":"bafkvideo"},"mimeType":"video/mp4","size":9}}})"},
  };
  return answers;
}

std::string TinyPng() {
  // Four RGBA pixels, 2 * 2 * 4 = 16 bytes. The second has alpha 128, so whoever decodes the
  // picture meets partial transparency and not just opaque pixels.
  std::array<unsigned char, 2 * 2 * 4> pixels{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 255};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 2;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer, libpng writes nothing and only sets size to the room needed; the second call
  // then fills a string of that length.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string bytes(size, '\0');
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr) == 0) {
    Broken("cannot draw the test picture");
  }
  // The second call sets size to the bytes it really wrote, so the string is cut to that.
  bytes.resize(size);
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

// One application, store and set of services, kept for all inputs of the process because building
// them for each would be slow. Run therefore puts the accounts, the mode and the request count
// back before each call. The object must stay where it was built: the fake server's callback holds
// its address.
class Harness {
 public:
  Harness() {
    // Nothing may reach a real keyring, configuration or temporary folder.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    // Set before App::Create and the store below, so that whatever they read from the environment
    // already points into the scratch folder.
    setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
    setenv("TMPDIR", scratch_.path().c_str(), 1);
    // Lets an argument as short as "photo.png" name a file here; NamesOutsideFile resolves
    // relative names against the same folder.
    if (chdir(scratch_.path().c_str()) != 0) Broken("cannot work in the scratch folder");
    // Canonical because NamesOutsideFile compares it with canonical parents: were the temporary
    // folder reached through a symbolic link, the plain path would never match and the files below
    // would be turned away.
    home_ = std::filesystem::canonical(scratch_.path());
    WriteFile(scratch_ / "photo.png", TinyPng());
    // The length is given because the text starts with a NUL, at which a plain C string would end.
    // The literal is split after \x18 since the f of ftyp is a hex digit and would be read as part
    // of the escape. 4 + 8 = 12 bytes.
    WriteFile(scratch_ / "clip.mp4", std::string("\0\0\0\x18" "ftypmp42", 12));
    WriteFile(scratch_ / "note.txt", "not a picture");

    // The real application serves two purposes here: GetWebAppBase is bound to it, and its own
    // table is the one the names are compared with. The services under test are built separately
    // below, over the fake server.
    auto app = lumo::App::Create();
    if (!app.ok()) Broken("the application cannot start: " + app.error().text);
    app_ = std::move(*app);

    db_ = OpenStore(scratch_ / "store");
    const auto answer = [this](const HttpRequest& request) { return Answer(request); };
    server_ = std::make_shared<lumo::fuzz::AnsweringTransport>(answer);
    manager_ = std::make_unique<lumo::BSkyClient>(*db_, "http://pds.fuzz", server_);
    auth_ = std::make_unique<lumo::AuthService>(*manager_);
    feed_ = std::make_unique<lumo::FeedService>(*manager_);
    // Takes the fake server directly as well as through the manager, so that fetches made past the
    // manager, such as those of link cards, end in Answer too.
    postBuilder_ = std::make_unique<lumo::PostBuilderService>(
        *manager_,
        lumo::VideoService{"http://video.fuzz", "did:web:video.fuzz", std::chrono::milliseconds(0), 2},
        server_);
    notifications_ = std::make_unique<lumo::NotificationsService>(*manager_);
    social_ = std::make_unique<lumo::SocialService>(*manager_);
    moderation_ = std::make_unique<lumo::ModerationService>(*manager_);
    search_ = std::make_unique<lumo::SearchService>(*manager_);
    chat_ = std::make_unique<lumo::ChatService>(*manager_, "did:web:chat.fuzz");

    table_.Bind("AppService.GetWebAppBase", *app_, &lumo::App::GetWebAppBase, {});
    lumo::BindServiceMethods(table_, {*auth_, *feed_, *postBuilder_, *notifications_, *social_, *moderation_, *search_,
                                           *chat_});
    names_ = table_.Names();
    // Both lists are sorted, so comparing them in order is enough. A method bound in the
    // application but not here stops the run at its first input instead of going untested.
    if (names_ != lumo::BuildMethodTable(*app_).Names()) {
      Broken("the fuzzed table and the application's table hold different methods");
    }
  }

  // Makes one call from one input. Input that is too short, is not JSON or names a file outside
  // the scratch folder is dropped without a call; a broken promise ends in Broken.
  void Run(const uint8_t* data, size_t size) {
    if (size < 2) return;
    // The index depends on how many methods there are: with 100 names, byte 205 picks number 5.
    // Adding a method can therefore make a saved input call another one.
    const std::string& name = names_[data[0] % names_.size()];
    mode_ = static_cast<Mode>(data[1] % kModes);
    // kExpiredFirst looks for a count of 1, so without this reset only the first input of the
    // process could meet the expired token.
    requests_ = 0;
    const lumo::Json args =
        lumo::Json::parse(reinterpret_cast<const char*>(data) + 2, reinterpret_cast<const char*>(data) + size,
                          nullptr, /*allow_exceptions=*/false);
    // A failed parse gives a discarded value instead of an exception, and so does an input of just
    // the two leading bytes, whose JSON is empty.
    if (args.is_discarded() || NamesOutsideFile(args)) return;

    // Every call starts signed in to one account, with nothing remembered.
    for (const auto& account : manager_->Accounts()) manager_->SignOut(account.did);
    manager_->SetClient(manager_->NewClient(std::make_shared<const lumo::AtpSession>(
        lumo::AtpSession{"did:plc:fuzz", "fuzz.test", "access-fuzz", "refresh-fuzz"})));
    // Sessions that earlier inputs left in the store go as well, so that a crash does not depend
    // on what ran before it.
    if (auto stored = db_->GetSessions(); stored.ok()) {
      for (const auto& session : *stored) (void)db_->ClearSession(session.did);
    }

    // Decodes the arguments on their own first. Call decodes them again, and the checks below hold
    // the two to the same verdict: accepted arguments must end in kDone or kFailed, refused ones
    // in kBadCall.
    const bool prepared = table_.Prepare(name, args).ok();
    const lumo::CallOutcome outcome = table_.Call(name, args);
    if (verbose_) {
      // The replace handler keeps dump from throwing on text that is not valid UTF-8. The outcome
      // is cut to 300 bytes.
      std::fprintf(stderr, "%s %s mode %d: %s\n", name.c_str(), args.dump(-1, ' ', false, lumo::Json::error_handler_t::replace).c_str(),
                   static_cast<int>(mode_),
                   (outcome.kind == lumo::CallOutcome::Kind::kDone ? outcome.json : outcome.error).substr(0, 300).c_str());
    }
    switch (outcome.kind) {
      case lumo::CallOutcome::Kind::kBadCall:
        if (prepared) Broken(name + ": refused as a bad call after its arguments were accepted");
        if (outcome.error.empty()) Broken(name + ": a bad call without a reason");
        break;
      case lumo::CallOutcome::Kind::kFailed:
        if (!prepared) Broken(name + ": ran although its arguments were refused");
        if (outcome.error.empty()) Broken(name + ": failed without a reason");
        break;
      case lumo::CallOutcome::Kind::kDone:
        if (!prepared) Broken(name + ": ran although its arguments were refused");
        // A bare null passes as JSON; an empty text does not.
        if (lumo::Json::parse(outcome.json, nullptr, false).is_discarded()) {
          Broken(name + ": the result is not JSON: " + outcome.json.substr(0, 200));
        }
        break;
      // Reached when kind holds a value outside the enumeration.
      default:
        Broken(name + ": an outcome of no known kind");
    }
  }

 private:
  static std::unique_ptr<lumo::DB> OpenStore(const std::string& dir) {
    std::filesystem::create_directories(dir);
    auto db = lumo::DB::InitDB(dir + "/lumo_data.sqlite", lumo::fuzz::FileKeySealer(dir));
    if (!db.ok()) Broken("cannot open the session store: " + db.error().text);
    // The rvalue overload of value() moves the pointer out; a unique_ptr could not be copied from
    // the result.
    return std::move(db).value();
  }

  // True when a text of the arguments names something on disk other than a
  // plain file of the scratch folder.
  bool NamesOutsideFile(const lumo::Json& value) const {
    if (value.is_array() || value.is_object()) {
      // Going through an object visits its values, not its keys.
      for (const auto& each : value) {
        if (NamesOutsideFile(each)) return true;
      }
      return false;
    }
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    struct stat info{};
    // Text that names nothing on disk is ordinary argument text and may be tried, and so may a
    // data URL.
    if (text.empty() || stat(text.c_str(), &info) != 0) return false;
    std::error_code failure;
    // Given as a C string so that it resolves the same path as stat above, even when the text
    // holds a NUL.
    const auto where = std::filesystem::canonical(text.c_str(), failure);
    // "photo.png" is a plain file directly in the scratch folder and passes. "/dev/zero" is not a
    // plain file, and "store/lumo_data.sqlite" lies one folder deeper, so both are turned away.
    return failure || !S_ISREG(info.st_mode) || where.parent_path() != home_;
  }

  Result<HttpResponse> Answer(const HttpRequest& request) {
    // Counts page fetches too, before the two kinds of request are told apart.
    ++requests_;
    const std::string nsid = lumo::fuzz::NsidOf(request.url);
    // An address without an NSID is not an XRPC call, so it is taken for a web page.
    if (nsid.empty()) return Page(request.url);
    switch (mode_) {
      case Mode::kEmptyObjects:
        return JsonAnswer("{}");
      case Mode::kRefused:
        return JsonAnswer(R"({"error":"InvalidRequest","message":"refused by the fuzz server"})", 400);
      case Mode::kExpiredFirst:
        if (requests_ == 1) return JsonAnswer(R"({"error":"ExpiredToken","message":"Token has expired"})", 400);
        break;
      case Mode::kUnreachable:
        return lumo::Error{"connection refused"};
      case Mode::kAnswers:
        break;
    }
    auto found = Answers().find(nsid);
    return JsonAnswer(found != Answers().end() ? found->second : "{}");
  }

  // The web, for link cards: pages with a relative picture, and the picture.
  Result<HttpResponse> Page(const std::string& url) {
    if (mode_ == Mode::kUnreachable) return lumo::Error{"could not resolve host"};
    // A 404 is still a response, as HttpTransport has it; only kUnreachable yields an error.
    if (mode_ == Mode::kRefused) return HttpResponse{404, "text/html", "<title>Not found</title>"};
    // The page below names its picture as /p.png; resolved against the page's address, it comes
    // back here and gets the PNG.
    if (url.ends_with(".png")) return HttpResponse{200, "image/png", picture_};
    return HttpResponse{200, "text/html",
                        R"(<html><head><title>Página</title><meta property="og:description" content="D">)"
                        R"(<meta property="og:image" content="/p.png"></head></html>)"};
  }

  // Members are destroyed in reverse order, so the table goes before the services it is bound to,
  // those before the manager, and the manager before the store it refers to.
  lumo::fuzz::ScratchDir scratch_;
  std::filesystem::path home_;
  std::unique_ptr<lumo::App> app_;
  std::unique_ptr<lumo::DB> db_;
  std::shared_ptr<lumo::fuzz::AnsweringTransport> server_;
  std::unique_ptr<lumo::BSkyClient> manager_;
  std::unique_ptr<lumo::AuthService> auth_;
  std::unique_ptr<lumo::FeedService> feed_;
  std::unique_ptr<lumo::PostBuilderService> postBuilder_;
  std::unique_ptr<lumo::NotificationsService> notifications_;
  std::unique_ptr<lumo::SocialService> social_;
  std::unique_ptr<lumo::ModerationService> moderation_;
  std::unique_ptr<lumo::SearchService> search_;
  std::unique_ptr<lumo::ChatService> chat_;
  lumo::MethodTable table_;
  std::vector<std::string> names_;
  std::string picture_ = TinyPng();
  // Needs no lock: Run writes it before the call starts, and the threads answering that call only
  // read it.
  Mode mode_ = Mode::kAnswers;
  // LUMO_FUZZ_VERBOSE=1: each call, its arguments and its outcome on standard error.
  const bool verbose_ = std::getenv("LUMO_FUZZ_VERBOSE") != nullptr;
  std::atomic<int> requests_ = 0;  // notifications read their posts on several threads
};

}  // namespace

// libFuzzer's entry point, run once per input. The harness is built at the first one, so a failed
// start-up check shows there. Findings are reported through Broken, not through the return value,
// which stays 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  harness.Run(data, size);
  return 0;
}
