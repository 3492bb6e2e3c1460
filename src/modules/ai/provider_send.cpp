// Sending one chat-completions request, and following NVIDIA's "accepted"
// replies through its status endpoint until the answer is ready.
#include <fmt/format.h>

#include <thread>

#include "kernel/ascii.h"
#include "kernel/http.h"
#include "modules/ai/openai.h"
#include "modules/ai/provider_http.h"
#include "modules/ai/providers.h"
#include "modules/ai/text.h"

namespace venno {
namespace {

// This limit covers only the first POST. Each status poll gets the shorter limit below, and the
// whole polling time is bounded on its own by kPollGiveUp.
constexpr auto kChatTimeLimit = std::chrono::seconds(300);
constexpr auto kPollTimeLimit = std::chrono::seconds(60);
// The number of characters of an unparsable body kept in its "raw" field.
constexpr std::size_t kRawChars = 300;

// NVIDIA's request id, when its header holds only visible ASCII and tabs.
std::optional<std::string> request_id(const HttpResponse& response) {
    // An empty header, or any byte outside 0x20 to 0x7E other than a tab, gives no id, and an
    // "accepted" reply with no id is not polled.
    auto id = response.header("nvcf-reqid");
    if (!id || id->empty()) return std::nullopt;
    for (unsigned char c : *id)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
    return id;
}

std::string unreachable_text(const HttpError& error) {
    return exchange_failure(error, "Sin conexión con el proveedor: " + error.message);
}

// Bytes that are not valid UTF-8 are replaced before parsing. A body that still is not JSON
// becomes {"raw": its first 300 characters}, so the caller always gets a JSON value.
json body_as_json(const std::string& bytes) {
    std::string text = utf8_lossy(bytes);
    json parsed = parse_outside_json_or_discarded(text);
    if (!parsed.is_discarded()) return parsed;
    return json{{"raw", std::string(utf8_prefix(text, kRawChars))}};
}

}  // namespace

PollClock system_poll_clock() {
    return PollClock{[] { return std::chrono::steady_clock::now(); },
                     [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

Result<ProviderReply> provider_send(const ProviderRequest& request, const PollClock& clock) {
    // The key is checked before any connection is opened, and a refusal returns without sending.
    VENNO_TRY(check_key_destination(request.url, request.key));
    auto http = HttpRequest::post(request.url);
    set_json_body(http, request.body);
    if (request.key) http.bearer(*request.key);
    http.time_limit(kChatTimeLimit);
    auto response = http_client().send(http);
    if (!response) return fail(unreachable_text(response.error()));

    // These three values are copied out so the poll loop can overwrite them with each status
    // reply.
    long status = response->status;
    std::optional<std::string> id = request_id(*response);
    std::string body = std::move(response->body);

    // Only requests with a poll key loop. For any other request a 202 falls through and, lacking
    // "choices", is turned into a 502 below.
    if (request.poll_key) {
        const auto started = clock.now();
        const std::string status_base = nvidia_status_url();
        // Polling goes on while the status is 202 or 203 and an id is known, and a poll reply
        // without an id keeps the last one. The time check comes before each pause, so with 1200
        // ms pauses and a 300 s limit there are roughly 250 polls at most.
        while ((status == 202 || status == 203) && id) {
            if (clock.now() - started > kPollGiveUp)
                return fail("El proveedor tardó demasiado en responder (más de 5 min).");
            clock.pause(kPollPause);
            // Only unreserved characters stay unencoded in the id. The key is checked again
            // against this URL, because the status base comes from its own environment variable.
            const std::string url = status_base + percent_encode(*id, "-._~");
            VENNO_TRY(check_key_destination(url, request.poll_key));
            auto poll = http_client().send(HttpRequest::get(url).bearer(*request.poll_key).time_limit(kPollTimeLimit));
            if (!poll) return fail(unreachable_text(poll.error()));
            status = poll->status;
            if (auto next = request_id(*poll)) id = std::move(next);
            body = std::move(poll->body);
        }
    }

    json parsed = body_as_json(body);
    // A status outside 2xx, or a 2xx body with "choices", is passed on as it is. Any other 2xx
    // body becomes a 502 with a short detail, so callers treat it as a failure.
    const auto code = static_cast<std::uint16_t>(status);
    if (code < 200 || code > 299 || json_member(parsed, "choices") != nullptr)
        return ProviderReply{code, std::move(parsed)};
    return ProviderReply{
        502, json{{"raw", fmt::format("respuesta inesperada ({}): {}", code, provider_error_detail(parsed))}}};
}

}  // namespace venno
