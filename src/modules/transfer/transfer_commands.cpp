// The five transfer commands. They run on the main thread and answer the
// session state with its keys in their documented order, so each writes its
// reply text itself.
#include "modules/transfer/session.h"

namespace venno {
namespace {

void answer(const Responder& responder, const Result<ordered_json>& result) {
    if (!result) return responder.reply(Reply{false, result.error()});
    responder.reply(Reply{true, result->dump(-1, ' ', false, ordered_json::error_handler_t::replace)});
}

void start_body(const CommandCall& call, const Responder& responder) {
    auto read = [&]() -> Result<TransferStart> {
        TransferStart start;
        start.paths = VENNO_TRY(call.args.texts("paths"));
        start.texts = VENNO_TRY(call.args.texts("texts"));
        start.ttl_min = VENNO_TRY(call.args.opt_uint("ttlMin"));
        start.max_mb = VENNO_TRY(call.args.opt_uint("maxMb"));
        return start;
    }();
    if (!read) return responder.reply(Reply{false, read.error()});
    answer(responder, transfer_start(*read));
}

void add_body(const CommandCall& call, const Responder& responder) {
    auto paths = call.args.texts("paths");
    if (!paths) return responder.reply(Reply{false, paths.error()});
    auto texts = call.args.texts("texts");
    if (!texts) return responder.reply(Reply{false, texts.error()});
    answer(responder, transfer_add(*paths, *texts));
}

void extend_body(const CommandCall& call, const Responder& responder) {
    auto minutes = call.args.uint("minutes");
    if (!minutes) return responder.reply(Reply{false, minutes.error()});
    answer(responder, transfer_extend(*minutes));
}

void state_body(const CommandCall&, const Responder& responder) { answer(responder, transfer_snapshot()); }

Result<json> stop_body(const CommandCall&) {
    transfer_stop();
    return json(nullptr);
}

const CommandEntry kCommands[] = {
    {"transfer_start", CommandMode::Sync, nullptr, start_body},
    {"transfer_add", CommandMode::Sync, nullptr, add_body},
    {"transfer_extend", CommandMode::Sync, nullptr, extend_body},
    {"transfer_stop", CommandMode::Sync, stop_body},
    {"transfer_state", CommandMode::Sync, nullptr, state_body},
};

}  // namespace

std::span<const CommandEntry> transfer_commands() { return kCommands; }

std::span<const std::string_view> transfer_events() {
    static constexpr std::string_view kEvents[] = {
        "transfer://state", "transfer://progress", "transfer://received", "transfer://client", "transfer://expired",
    };
    return kEvents;
}

}  // namespace venno
