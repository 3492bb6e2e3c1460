#pragma once
// The assistant's front door: the records of a chat call and the routing of
// a conversation to one of the provider clients. Nothing of a conversation is
// kept here; the front end sends the whole of it with every call.
#include <optional>
#include <string>
#include <vector>

#include "kernel/json.h"
#include "kernel/result.h"
#include "modules/ai/attachments.h"
#include "modules/ai/provider_access.h"

namespace venno {

struct ChatMessage {
    std::string role;
    std::string content;
};

struct ChatRequest {
    std::string provider;
    std::optional<std::string> model;
    std::optional<std::string> base_url;
    std::optional<std::string> system;
    std::vector<ChatMessage> messages;
    std::optional<std::string> effort;
    std::vector<std::string> attachments;
};

struct ChatReply {
    std::string text;
    std::string model;
    std::string provider;
    std::optional<std::string> notice;
};

Result<ChatRequest> read_chat_request(const json& value);
json to_json(const ChatReply& reply);

inline constexpr std::size_t kMaxMessageChars = 20000;
inline constexpr std::size_t kMaxMessages = 30;
inline constexpr std::size_t kMaxAttachments = 10;

// Role "user" or "assistant" and a content that is not blank.
bool is_chat_message_kept(const ChatMessage& message);

// The messages that are sent: kept ones, each cut to its first characters,
// the last few of them, starting with a user message. Empty when none is left.
std::vector<ChatMessage> conversation_to_send(const std::vector<ChatMessage>& messages);

// A value that is present and not blank, as sent.
std::optional<std::string> non_blank(const std::optional<std::string>& value);

// The whole chat call, shared by the chat command and the translator.
Result<ChatReply> ai_chat_dispatch(const ProviderAccess& access, const ChatRequest& request);

}  // namespace venno
