#include "server/reply.h"

#include <exception>
#include <new>

Reply json_reply(std::string text) { return {200, kJsonType, std::move(text)}; }

Reply json_reply(const Json& value) { return json_reply(write_json(value)); }

Reply html_reply(std::string text) { return {200, kHtmlType, std::move(text)}; }

// Written around the quoted message rather than from a JSON object: the JSON
// library's object allocates when it is destroyed, where running out of
// memory would end the process, and error replies are what a server short
// of memory still has to send.
Reply error_reply(int status, const std::string& message) {
  return {status, kJsonType, R"({"error":)" + write_json(Json(message)) + R"(,"ok":false})"};
}

Reply not_found_reply() { return {404, kJsonType, R"({"error":"not found"})"}; }

Reply exception_reply() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return {503, kJsonType, R"({"error":"out of memory","ok":false})"};
  } catch (const std::exception& e) {
    return error_reply(500, e.what());
  } catch (...) {
    return error_reply(500, "internal error");
  }
}
