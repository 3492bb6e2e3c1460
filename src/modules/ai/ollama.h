#pragma once
// Chat through a local Ollama server (no key).
#include <vector>

#include "modules/ai/chat.h"

namespace venno {

Result<ChatReply> ollama_chat(const ChatRequest& request, const std::vector<ChatMessage>& messages,
                              const std::vector<Attachment>& attachments);

}  // namespace venno
