/*
 * Turns XRPC calls into HTTP exchanges and their answers into values or errors. The calls build a
 * request and pass it through Exchange, which adds headers and the deadline, sends it, and turns a
 * failed exchange or a status outside 200 to 299 into an Error. Send and QueryDocument then parse
 * the body, while QueryBody hands it over as it came. An error status from the server gives a
 * kProtocol error; an exchange that failed or an answer that cannot be read gives kTransport.
 */
#include "xrpc/xrpc_client.h"

namespace lumo {
namespace {

// The protocol's names for error replies that carry no name of their own.
std::string DefaultErrorName(long status) {
  switch (status) {
    case 400: return "InvalidRequest";
    case 401: return "AuthenticationRequired";
    case 403: return "Forbidden";
    case 404: return "XRPCNotSupported";
    case 406: return "NotAcceptable";
    case 413: return "PayloadTooLarge";
    case 415: return "UnsupportedMediaType";
    case 429: return "RateLimitExceeded";
    case 500: return "InternalServerError";
    case 501: return "MethodNotImplemented";
    case 502: return "UpstreamFailure";
    case 503: return "NotEnoughResources";
    case 504: return "UpstreamTimeout";
    default: return "Unknown";
  }
}

bool IsJson(const std::string& contentType) {
  // A substring match, because the header may carry parameters: "application/json; charset=utf-8"
  // passes.
  return contentType.find("application/json") != std::string::npos;
}

Error NotJson(const std::string& url) {
  return RequestFailed(Error{"the answer from " + url + " is not valid JSON"});
}

Error TooDeep(const std::string& url) {
  return RequestFailed(
      Error{"the answer from " + url + " nests deeper than " + std::to_string(kMaxJsonDepth) + " levels"});
}

std::string TrimOrigin(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

}  // namespace

std::string XrpcError::Text() const {
  return "XRPC ERROR " + std::to_string(status) + ": " + name + ": " + message;
}

Error RequestFailed(const Error& transportError) {
  Error failed = Wrap("request failed", transportError);
  // Set explicitly because Wrap keeps the cause's kind, and an Error built from text alone, as in
  // NotJson, starts as kLocal.
  failed.kind = ErrorKind::kTransport;
  return failed;
}

Error FromXrpcError(const XrpcError& error) {
  // Status, name and message also travel as fields, so a caller can test IsProtocolError instead
  // of searching the text.
  return Error{error.Text(), ErrorKind::kProtocol, error.status, error.name, error.message};
}

XrpcError ParseXrpcError(const HttpResponse& response) {
  XrpcError error{response.status, DefaultErrorName(response.status), ""};
  // A body nested too deep becomes null and one that fails to parse becomes a discarded value.
  // Neither is an object, so both take the quoting branch below.
  const Json body = NestedDeeperThan(response.body, kMaxJsonDepth)
                        ? Json(nullptr)
                        : Json::parse(response.body, nullptr, /*allow_exceptions=*/false);
  if (body.is_object()) {
    // The name derived from the status stays unless the body gives one: a 429 with an HTML page is
    // still "RateLimitExceeded".
    if (auto name = StringField(body, "error"); !name.empty()) error.name = name;
    error.message = StringField(body, "message");
  } else if (!response.body.empty()) {
    // Counted in bytes; it keeps a whole error page out of the message.
    constexpr size_t kMaxQuoted = 200;
    error.message = response.body.substr(0, kMaxQuoted);
  }
  return error;
}

XrpcClient::XrpcClient(std::string origin, std::shared_ptr<HttpTransport> transport,
                       CallDeadline deadline)
    : origin_(TrimOrigin(std::move(origin))), transport_(std::move(transport)), deadline_(deadline) {}

std::string XrpcClient::QueryUrl(const std::string& nsid, const QueryParams& params) const {
  std::string url = origin_ + "/xrpc/" + nsid;
  char separator = '?';
  for (const auto& [name, value] : params) {
    // The first pair gets '?' and later ones '&': {a: "x y", b: "1"} gives "?a=x%20y&b=1", and no
    // parameters leave the URL without a '?'.
    url += separator + EscapeQueryComponent(name) + "=" + EscapeQueryComponent(value);
    separator = '&';
  }
  return url;
}

Result<Json> XrpcClient::Query(const std::string& nsid, const QueryParams& params,
                               const std::string& bearer, const HttpHeaders& extraHeaders) const {
  return Send(HttpRequest{"GET", QueryUrl(nsid, params), {}, {}}, bearer, extraHeaders);
}

Result<JsonDocument> XrpcClient::QueryDocument(const std::string& nsid,
                                              const QueryParams& params,
                                              const std::string& bearer,
                                              const HttpHeaders& extraHeaders) const {
  const std::string url = QueryUrl(nsid, params);
  auto response = Exchange(HttpRequest{"GET", url, {}, {}}, bearer, extraHeaders);
  if (!response.ok()) return response.error();
  // A success without a JSON body is not an error: the caller gets a default-constructed document.
  if (response->body.empty() || !IsJson(response->contentType)) return JsonDocument();
  auto document = JsonDocument::Parse(response->body);
  if (!document.ok()) return NotJson(url);
  return document;
}

Result<std::string> XrpcClient::QueryBody(const std::string& nsid, const QueryParams& params,
                                          const std::string& bearer) const {
  auto response = Exchange(HttpRequest{"GET", QueryUrl(nsid, params), {}, {}}, bearer, {});
  if (!response.ok()) return response.error();
  return std::move(response->body);
}

Result<Json> XrpcClient::Procedure(const std::string& nsid, const Json& input,
                                   const std::string& bearer,
                                   const HttpHeaders& extraHeaders) const {
  HttpRequest request{"POST", origin_ + "/xrpc/" + nsid, {}, {}};
  // Null input means a POST with no body and no Content-Type, whereas an empty object is sent as
  // "{}".
  if (!input.is_null()) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = input.dump();
  }
  return Send(std::move(request), bearer, extraHeaders);
}

Result<Json> XrpcClient::ProcedureRaw(const std::string& nsid, const QueryParams& params,
                                      const RawBody& body, const std::string& bearer,
                                      const HttpHeaders& extraHeaders) const {
  HttpRequest request{"POST", QueryUrl(nsid, params), {{"Content-Type", body.contentType}}, body.bytes};
  return Send(std::move(request), bearer, extraHeaders);
}

// One exchange; an error reply or a transport failure becomes the error text.
Result<HttpResponse> XrpcClient::Exchange(HttpRequest request, const std::string& bearer,
                                          const HttpHeaders& extraHeaders) const {
  request.headers.emplace_back("Accept", "application/json");
  if (!bearer.empty()) request.headers.emplace_back("Authorization", "Bearer " + bearer);
  // Appended, not merged: an extra header named like one already present becomes a second entry
  // and does not replace it.
  request.headers.insert(request.headers.end(), extraHeaders.begin(), extraHeaders.end());
  // Derived from the body's size, so the body must be complete by now; any limit already in the
  // request is overwritten.
  request.timeoutMs = deadline_.For(request.body.size());

  auto response = transport_->Send(request);
  if (!response.ok()) return RequestFailed(response.error());
  // Requests built here leave followRedirects off, so a 302 also ends as an error, named "Unknown"
  // unless its body says otherwise.
  if (response->status < 200 || response->status >= 300) {
    return FromXrpcError(ParseXrpcError(*response));
  }
  return response;
}

Result<Json> XrpcClient::Send(HttpRequest request, const std::string& bearer,
                              const HttpHeaders& extraHeaders) const {
  // Copied first because the request is moved into Exchange, and the parse errors below still need
  // the address.
  const std::string url = request.url;
  auto response = Exchange(std::move(request), bearer, extraHeaders);
  if (!response.ok()) return response.error();
  if (response->body.empty() || !IsJson(response->contentType)) return Json(nullptr);
  // Checked on the raw text, before the parser builds anything from it.
  if (NestedDeeperThan(response->body, kMaxJsonDepth)) return TooDeep(url);
  Json output = Json::parse(response->body, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a failed parse shows only as a discarded value, which must not reach the
  // caller as a result.
  if (output.is_discarded()) return NotJson(url);
  return output;
}

}  // namespace lumo
