// The table of bound methods: "Service.Method" → argument decoding → the
// service's handler. The window's bridge and `lumo call` both use it, so a
// method reachable from the page is reachable from a shell and vice versa.
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "services/models.h"
#include "util/result.h"
#include "xrpc/xrpc_client.h"

namespace lumo {

struct CallOutcome {
  enum class Kind {
    kDone,     // the method ran and succeeded: json holds its result as JSON text
    kFailed,   // the method ran and failed: error says why (util/error_json.h tells the page)
    kBadCall,  // unknown method or wrong arguments: nothing ran
  };
  Kind kind;
  std::string json = "null";
  Error error = {};
};

// One parameter of a bound method: its name and the page's type for it
// (a JSDoc type), from which the page's api.js is written.
struct Parameter {
  std::string name;
  std::string pageType;
};

class MethodTable {
 public:
  // A call whose arguments were checked, ready to run.
  using PreparedCall = std::function<CallOutcome()>;

  // Binds a service method under the names of its parameters. Its
  // arguments (text, boolean, integer, JSON) are checked for count and type
  // before it is called.
  template <typename Service, typename R, typename... Params>
  void Bind(const std::string& name, Service& service, R (Service::*method)(Params...),
            std::array<const char*, sizeof...(Params)> parameterNames);

  // Checks the name and the arguments without running anything; the error
  // says what is wrong with the call.
  Result<PreparedCall> Prepare(const std::string& name, const Json& args) const;
  CallOutcome Call(const std::string& name, const Json& args) const;
  bool Has(const std::string& name) const { return rows_.count(name) != 0; }
  std::vector<std::string> Names() const;
  // The parameters of a bound method, in order (none for an unknown one).
  const std::vector<Parameter>& ParametersOf(const std::string& name) const;

 private:
  using Preparer = std::function<Result<PreparedCall>(const Json& args)>;
  std::map<std::string, Preparer> rows_;
  std::map<std::string, std::vector<Parameter>> parameters_;
};

class App;
class AuthService;
class FeedService;
class PostBuilderService;
class NotificationsService;
class SocialService;
class ModerationService;
class SearchService;
class ChatService;

// The services whose methods the table binds.
struct BoundServices {
  AuthService& auth;
  FeedService& feed;
  PostBuilderService& postBuilder;
  NotificationsService& notifications;
  SocialService& social;
  ModerationService& moderation;
  SearchService& search;
  ChatService& chat;
};

// Builds every row; defined with the application so the table holds every
// service that exists.
MethodTable BuildMethodTable(App& app);

// Every row of BuildMethodTable but the application's own (AppService.*),
// bound to the given services: for services made over another transport.
void BindServiceMethods(MethodTable& table, const BoundServices& services);

namespace detail {

template <typename T>
struct Arg;

template <>
struct Arg<std::string> {
  static constexpr const char* kKind = "text";
  static constexpr const char* kPageType = "string";
  static std::optional<std::string> Decode(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
  }
};

template <>
struct Arg<bool> {
  static constexpr const char* kKind = "a boolean";
  static constexpr const char* kPageType = "boolean";
  static std::optional<bool> Decode(const Json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
  }
};

template <>
struct Arg<int> {
  static constexpr const char* kKind = "an integer";
  static constexpr const char* kPageType = "number";
  static std::optional<int> Decode(const Json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    // A number past the signed range (2^64-1, say) would wrap to a negative
    // one if read as signed.
    if (value.is_number_unsigned() &&
        value.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<int>::max())) {
      return std::nullopt;
    }
    const auto number = value.get<long long>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
      return std::nullopt;
    }
    return static_cast<int>(number);
  }
};

template <>
struct Arg<std::vector<std::string>> {
  static constexpr const char* kKind = "a list of texts";
  static constexpr const char* kPageType = "string[]";
  static std::optional<std::vector<std::string>> Decode(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const Json& each : value) {
      if (!each.is_string()) return std::nullopt;
      texts.push_back(each.get<std::string>());
    }
    return texts;
  }
};

// An argument that one of the records' readers takes from JSON.
template <typename T, Result<T> (*Read)(const Json&)>
struct ReadArg {
  static std::optional<T> Decode(const Json& value) {
    auto read = Read(value);
    if (!read.ok()) return std::nullopt;
    return std::move(read).value();
  }
};

template <>
struct Arg<PostSearchFilter> : ReadArg<PostSearchFilter, ReadPostSearchFilter> {
  static constexpr const char* kKind =
      "a PostSearchFilter object whose keys Query, Author, Lang, Sort, Since, Until and Cursor "
      "hold text";
  static constexpr const char* kPageType =
      "{Query: string, Author: string, Lang: string, Sort: string, Since: string, Until: string, "
      "Cursor: string}";
};

template <>
struct Arg<LinkChoice> : ReadArg<LinkChoice, ReadLinkChoice> {
  static constexpr const char* kKind =
      "an address (text, empty for the text's first link), null for no card, or a card object "
      "whose uri is text";
  static constexpr const char* kPageType =
      "string|null|{uri: string, title: string, description: string, thumb: string}";
};

template <>
struct Arg<DraftContent> : ReadArg<DraftContent, ReadDraftContent> {
  static constexpr const char* kKind =
      "a draft object whose posts is a list of texts, images a list of objects whose source and alt are "
      "text, captions a list of objects whose lang and source are text, allowQuotes a boolean, and lang, "
      "threadgate, videoSource, videoAlt, quoteUri, quoteCid, replyUri and replyCid text";
  static constexpr const char* kPageType =
      "{posts: string[], lang: string, threadgate: string, allowQuotes: boolean, "
      "images: {source: string, alt: string}[], "
      "videoSource: string, videoAlt: string, captions: {lang: string, source: string}[], quoteUri: string, "
      "quoteCid: string, replyUri: string, replyCid: string}";
};

// A list argument whose every element one of the records' readers takes;
// one element refused refuses the list.
template <typename T, Result<T> (*Read)(const Json&)>
struct ReadListArg {
  static std::optional<std::vector<T>> Decode(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<T> items;
    for (const Json& each : value) {
      auto item = Read(each);
      if (!item.ok()) return std::nullopt;
      items.push_back(std::move(item).value());
    }
    return items;
  }
};

template <>
struct Arg<std::vector<ContentFilterDTO>> : ReadListArg<ContentFilterDTO, ReadContentFilter> {
  static constexpr const char* kKind =
      "a list of content filters, objects whose labelerDid, label and visibility are text";
  static constexpr const char* kPageType = "{labelerDid: string, label: string, visibility: string}[]";
};

template <>
struct Arg<std::vector<CaptionSource>> : ReadListArg<CaptionSource, ReadCaptionSource> {
  static constexpr const char* kKind = "a list of captions, objects whose lang and source are text";
  static constexpr const char* kPageType = "{lang: string, source: string}[]";
};

template <>
struct Arg<Json> {
  static constexpr const char* kKind = "JSON";
  static constexpr const char* kPageType = "*";
  static std::optional<Json> Decode(const Json& value) { return value; }
};

template <typename T>
CallOutcome FromResult(Result<T>&& result) {
  if (!result.ok()) return {CallOutcome::Kind::kFailed, "null", result.error()};
  return {CallOutcome::Kind::kDone, ToJsonText(*result)};
}

inline CallOutcome FromResult(Status&& result) {
  if (!result.ok()) return {CallOutcome::Kind::kFailed, "null", result.error()};
  return {CallOutcome::Kind::kDone, "null"};
}

template <typename... Params, size_t... I>
std::optional<std::tuple<std::decay_t<Params>...>> DecodeAll(const std::string& name,
                                                             const Json& args,
                                                             std::string& error,
                                                             std::index_sequence<I...>) {
  std::tuple<std::optional<std::decay_t<Params>>...> decoded{
      Arg<std::decay_t<Params>>::Decode(args[I])...};
  bool complete = true;
  (
      [&] {
        if (complete && !std::get<I>(decoded)) {
          error = "argument " + std::to_string(I + 1) + " of " + name + " must be " +
                  Arg<std::decay_t<Params>>::kKind;
          complete = false;
        }
      }(),
      ...);
  if (!complete) return std::nullopt;
  return std::tuple<std::decay_t<Params>...>{std::move(*std::get<I>(decoded))...};
}

}  // namespace detail

template <typename Service, typename R, typename... Params>
void MethodTable::Bind(const std::string& name, Service& service, R (Service::*method)(Params...),
                       std::array<const char*, sizeof...(Params)> parameterNames) {
  std::vector<Parameter>& parameters = parameters_[name];
  parameters.clear();
  const std::array<const char*, sizeof...(Params)> pageTypes = {detail::Arg<std::decay_t<Params>>::kPageType...};
  for (size_t i = 0; i < sizeof...(Params); ++i) {
    parameters.push_back({parameterNames[i] != nullptr ? parameterNames[i] : "", pageTypes[i]});
  }
  rows_[name] = [name, &service, method](const Json& args) -> Result<PreparedCall> {
    if (!args.is_array()) return Error{"arguments of " + name + " must be a JSON array"};
    if (args.size() != sizeof...(Params)) {
      return Error{name + " takes " + std::to_string(sizeof...(Params)) + " argument(s), got " +
                   std::to_string(args.size())};
    }
    std::string error;
    auto decoded =
        detail::DecodeAll<Params...>(name, args, error, std::index_sequence_for<Params...>{});
    if (!decoded) return Error{error};
    return PreparedCall([&service, method, values = std::move(*decoded)]() mutable {
      return detail::FromResult(std::apply(
          [&](auto&&... each) { return (service.*method)(std::move(each)...); }, std::move(values)));
    });
  };
}

}  // namespace lumo
