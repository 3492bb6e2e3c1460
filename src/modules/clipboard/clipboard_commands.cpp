#include <cstdint>
#include <functional>

#include "kernel/guarded.h"
#include "kernel/threads.h"
#include "kernel/unicode.h"
#include "kernel/writer.h"
#include "modules/clipboard/store.h"

namespace venno {
namespace {

// The history's changes run on the ordered writer: the page's calls keep their
// order and no database work waits on the main loop.
void answer_in_order(const Responder& responder, std::function<Result<json>()> work) {
    if (!queue_in_order([responder, work = std::move(work)] { responder.respond(work()); }))
        responder.respond(fail(std::string(kWriterUnavailable)));
}

// Reads (thumbnails, decoding a picture) take long and change nothing: they
// start once the changes asked before them are done, so they see those, but
// run as tasks, so the writes queued after them (settings, the key-value
// store) never wait for them.
void answer_after_writes(const Responder& responder, std::function<Result<json>()> read) {
    auto start = [responder, read = std::move(read)] {
        if (!spawn_task([responder, read] { responder.respond(read()); }))
            responder.respond(fail(std::string(kTaskRefused)));
    };
    if (!queue_in_order(std::move(start))) responder.respond(fail(std::string(kWriterUnavailable)));
}

// Copies decode side by side and may end in any order; the one the page
// asked for last is the one the clipboard keeps.
struct CopyOrder {
    std::uint64_t asked = 0;   // tickets handed out, in the page's order
    std::uint64_t posted = 0;  // the newest ticket written
};
Guarded<CopyOrder>& copy_order() {
    static auto* order = new Guarded<CopyOrder>;
    return *order;
}

Result<json> done(const Result<void>& result) {
    if (!result) return fail(result.error());
    return json(nullptr);
}

void list_body(const CommandCall& call, const Responder& responder) {
    auto query = call.args.opt_text("query");
    if (!query) return responder.respond(fail(query.error()));
    answer_after_writes(responder, [query = query->value_or("")]() -> Result<json> {
        json out = json::array();
        for (const auto& item : VENNO_TRY(clip_list(query))) out.push_back(clip_item_json(item));
        return out;
    });
}

void copy_body(const CommandCall& call, const Responder& responder) {
    auto id = call.args.integer("id");
    if (!id) return responder.respond(fail(id.error()));
    const auto ticket = copy_order().with_locked([](CopyOrder& order) { return ++order.asked; });
    answer_after_writes(responder, [id = *id, ticket]() -> Result<json> {
        auto write = VENNO_TRY(clip_write_for(id));
        return copy_order().with_locked([&](CopyOrder& order) -> Result<json> {
            if (ticket < order.posted) return json(nullptr);  // a later copy is already there
            order.posted = ticket;
            return done(post_clipboard_write(std::move(write)));
        });
    });
}

Result<json> write_text_body(const CommandCall& call) {
    auto text = VENNO_TRY(call.args.text("text"));
    return done(post_clipboard_write(ClipboardWrite{std::string(utf8_prefix(text, kMaxWriteChars)), std::nullopt}));
}

void pin_body(const CommandCall& call, const Responder& responder) {
    auto id = call.args.integer("id");
    if (!id) return responder.respond(fail(id.error()));
    auto pinned = call.args.boolean("pinned");
    if (!pinned) return responder.respond(fail(pinned.error()));
    answer_in_order(responder, [id = *id, pinned = *pinned] { return done(clip_pin(id, pinned)); });
}

void delete_body(const CommandCall& call, const Responder& responder) {
    auto id = call.args.integer("id");
    if (!id) return responder.respond(fail(id.error()));
    answer_in_order(responder, [id = *id] { return done(clip_delete(id)); });
}

void clear_body(const CommandCall& call, const Responder& responder) {
    auto keep = call.args.boolean("keepPinned");
    if (!keep) return responder.respond(fail(keep.error()));
    answer_in_order(responder, [keep = *keep] { return done(clip_clear(keep)); });
}

// Decoding and encoding the picture take a while: a task, off the writer.
Result<json> image_body(const CommandCall& call) {
    auto id = VENNO_TRY(call.args.integer("id"));
    return json(VENNO_TRY(clip_image(id)));
}

const CommandEntry kCommands[] = {
    queued_command("clipboard_list", list_body),
    queued_command("clipboard_copy", copy_body),
    {"clipboard_write_text", CommandMode::Sync, write_text_body},
    queued_command("clipboard_pin", pin_body),
    queued_command("clipboard_delete", delete_body),
    queued_command("clipboard_clear", clear_body),
    {"clipboard_image", CommandMode::Async, image_body},
};

}  // namespace

std::span<const CommandEntry> clipboard_commands() { return kCommands; }

std::span<const std::string_view> clipboard_events() {
    static constexpr std::string_view kEvents[] = {
        "clipboard://changed",
    };
    return kEvents;
}

}  // namespace venno
