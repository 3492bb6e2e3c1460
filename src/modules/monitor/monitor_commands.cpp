/*
 * Registers the two monitor checks as asynchronous commands that reply when done. Each body reads
 * its arguments, answers the first one that is missing or invalid with its error text, runs the
 * check with monitor_defaults() and replies either with the result as JSON or with the failure
 * text.
 */
#include "modules/monitor/monitor.h"

#include "kernel/threads.h"

namespace venno {
namespace {

// The result keeps its keys in their documented order, so the body answers
// with the written text itself rather than a sorted value.
void answer(const Responder& responder, const Result<MonitorResult>& result) {
    if (!result) {
        responder.reply(Reply{false, result.error()});
        return;
    }
    // A compact dump that keeps non-ASCII as UTF-8; invalid UTF-8 in an error text is replaced
    // instead of throwing.
    responder.reply(Reply{true, to_json(*result).dump(-1, ' ', false, ordered_json::error_handler_t::replace)});
}

void check_website_body(const CommandCall& call, const Responder& responder) {
    auto url = call.args.text("url");
    if (!url) return responder.reply(Reply{false, url.error()});
    // A check that ran but found the site unreachable still replies with success, carrying status
    // "offline".
    answer(responder, check_website(*url, monitor_defaults()));
}

void check_server_body(const CommandCall& call, const Responder& responder) {
    auto host = call.args.text("host");
    if (!host) return responder.reply(Reply{false, host.error()});
    // The port is read by its own reader, so a bad port fails here before any check starts.
    auto port = call.args.port("port");
    if (!port) return responder.reply(Reply{false, port.error()});
    auto protocol = call.args.text("protocol");
    if (!protocol) return responder.reply(Reply{false, protocol.error()});
    answer(responder, check_server(*host, *port, *protocol, monitor_defaults()));
}

const CommandEntry kCommands[] = {
    async_replying_command("monitor_check_website", check_website_body),
    async_replying_command("monitor_check_server", check_server_body),
};

}  // namespace

std::span<const CommandEntry> monitor_commands() { return kCommands; }

}  // namespace venno
