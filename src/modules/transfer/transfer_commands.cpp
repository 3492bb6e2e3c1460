// The five transfer commands. They run on the main thread and answer the
// session state with its keys in their documented order, so each writes its
// reply text itself.
#include "modules/transfer/session.h"

namespace venno {
namespace {

// Failure sends the error text. Success sends the ordered_json as compact text (indent -1), with
// non-ASCII left unescaped and invalid UTF-8 replaced rather than thrown on. Keys keep their
// insertion order.
void answer(const Responder& responder, const Result<ordered_json>& result) {
    if (!result) return responder.reply(Reply{false, result.error()});
    responder.reply(Reply{true, result->dump(-1, ' ', false, ordered_json::error_handler_t::replace)});
}

void start_body(TransferService& service, const CommandCall& call, const Responder& responder) {
    // Invoked at once, so VENNO_TRY returns from the lambda at the first bad argument. That error
    // becomes the reply, and service.start is never called.
    auto read = [&]() -> Result<TransferStart> {
        TransferStart start;
        start.paths = VENNO_TRY(call.args.texts("paths"));
        start.texts = VENNO_TRY(call.args.texts("texts"));
        start.ttl_min = VENNO_TRY(call.args.opt_uint("ttlMin"));
        start.max_mb = VENNO_TRY(call.args.opt_uint("maxMb"));
        return start;
    }();
    if (!read) return responder.reply(Reply{false, read.error()});
    answer(responder, service.start(*read));
}

void add_body(TransferService& service, const CommandCall& call, const Responder& responder) {
    // Paths are read before texts: when both are bad, the reply carries the paths error.
    auto paths = call.args.texts("paths");
    if (!paths) return responder.reply(Reply{false, paths.error()});
    auto texts = call.args.texts("texts");
    if (!texts) return responder.reply(Reply{false, texts.error()});
    answer(responder, service.add(*paths, *texts));
}

void extend_body(TransferService& service, const CommandCall& call, const Responder& responder) {
    // Unlike ttlMin and maxMb in start, minutes is read with uint rather than opt_uint.
    auto minutes = call.args.uint("minutes");
    if (!minutes) return responder.reply(Reply{false, minutes.error()});
    answer(responder, service.extend(*minutes));
}

}  // namespace

// Every handler captures this, so the service must outlive the returned table.
std::vector<CommandEntry> TransferService::commands() {
    return {
        {"transfer_start", CommandMode::Sync, nullptr,
         [this](const CommandCall& call, const Responder& responder) { start_body(*this, call, responder); }},
        {"transfer_add", CommandMode::Sync, nullptr,
         [this](const CommandCall& call, const Responder& responder) { add_body(*this, call, responder); }},
        {"transfer_extend", CommandMode::Sync, nullptr,
         [this](const CommandCall& call, const Responder& responder) { extend_body(*this, call, responder); }},
        {"transfer_stop", CommandMode::Sync,
         [this](const CommandCall&) -> Result<json> {
             // Stop fills the slot that returns a Result<json>, and leaves out the responder slot
             // the others use; its answer is null.
             stop();
             return json(nullptr);
         }},
        {"transfer_state", CommandMode::Sync, nullptr,
         [this](const CommandCall&, const Responder& responder) { answer(responder, snapshot()); }},
    };
}

std::span<const std::string_view> transfer_events() {
    // Static storage keeps the returned span valid after the function returns.
    static constexpr std::string_view kEvents[] = {
        "transfer://state", "transfer://progress", "transfer://received", "transfer://client", "transfer://expired",
    };
    return kEvents;
}

}  // namespace venno
