#pragma once
// Chat through an OpenAI-compatible chat-completions interface: the seven
// predefined providers and a custom address. NVIDIA may answer "accepted"
// and hand over a request id to poll until the reply is ready.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"
#include "modules/ai/chat.h"

namespace venno {

enum class MessageForm { OpenAi, Ollama };

json build_chat_messages(const ChatRequest& request, const std::vector<ChatMessage>& messages,
                         const std::vector<Attachment>& attachments, MessageForm form);

struct ProviderRequest {
    std::string url;
    std::optional<std::string> key;
    json body;
    // Set for NVIDIA alone: the key its status polls carry. Without it an
    // "accepted" reply is never polled.
    std::optional<std::string> poll_key;
};

struct ProviderReply {
    std::uint16_t status = 0;
    json body;
};

// `provider` is the request's provider id; NVIDIA's gets its poll key.
ProviderRequest openai_chat_request(const ProviderAccess& access, std::string_view base_url,
                                    const std::optional<std::string>& key, const json& messages,
                                    std::string_view provider, std::string_view model);

Result<ProviderReply> provider_send(const ProviderRequest& request, const PollClock& clock);

// A short error text from a reply body (at most 300 characters).
std::string provider_error_detail(const json& body);

// The hint after " → " for an error status, or nothing.
std::string_view provider_status_hint(std::uint16_t status);

Result<ChatReply> openai_chat(const ProviderAccess& access, const ChatRequest& request,
                              const std::vector<ChatMessage>& messages, const std::vector<Attachment>& attachments);

inline constexpr std::chrono::milliseconds kPollPause{1200};
inline constexpr std::chrono::seconds kPollGiveUp{300};

}  // namespace venno
