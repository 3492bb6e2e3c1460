#include <cstdint>
#include <functional>

#include "kernel/threads.h"
#include "kernel/unicode.h"
#include "kernel/writer.h"
#include "modules/clipboard/clipboard_service.h"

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

Result<json> done(const Result<void>& result) {
    if (!result) return fail(result.error());
    return json(nullptr);
}

void list_body(ClipFileReader read, const CommandCall& call, const Responder& responder) {
    auto query = call.args.opt_text("query");
    if (!query) return responder.respond(fail(query.error()));
    answer_after_writes(responder, [query = query->value_or(""), read]() -> Result<json> {
        json out = json::array();
        for (const auto& item : VENNO_TRY(clip_list(query, read))) out.push_back(clip_item_json(item));
        return out;
    });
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
Result<json> image_body(ClipFileReader read, const CommandCall& call) {
    auto id = VENNO_TRY(call.args.integer("id"));
    return json(VENNO_TRY(clip_image(id, read)));
}

}  // namespace

// Copies decode side by side and may end in any order; the one the page
// asked for last is the one the clipboard keeps.
void ClipboardService::copy(std::int64_t id, const Responder& responder) {
    const auto ticket = write_back_->pending.with_locked([](Pending& pending) { return ++pending.asked; });
    answer_after_writes(responder, [this, id, ticket]() -> Result<json> {
        auto write = VENNO_TRY(clip_write_for(id, read_));
        write.ticket = ticket;
        return done(post_write(std::move(write)));
    });
}

std::vector<CommandEntry> ClipboardService::commands() {
    return {
        queued_command(
            "clipboard_list",
            [read = read_](const CommandCall& call, const Responder& responder) { list_body(read, call, responder); }),
        queued_command("clipboard_copy",
                       [this](const CommandCall& call, const Responder& responder) {
                           auto id = call.args.integer("id");
                           if (!id) return responder.respond(fail(id.error()));
                           copy(*id, responder);
                       }),
        {"clipboard_write_text", CommandMode::Sync,
         [this](const CommandCall& call) -> Result<json> {
             auto text = VENNO_TRY(call.args.text("text"));
             return done(post_write(ClipboardWrite{std::string(utf8_prefix(text, kMaxWriteChars)), std::nullopt}));
         }},
        queued_command("clipboard_pin", pin_body),
        queued_command("clipboard_delete", delete_body),
        queued_command("clipboard_clear", clear_body),
        {"clipboard_image", CommandMode::Async,
         [read = read_](const CommandCall& call) { return image_body(read, call); }},
    };
}

ClipboardService::ClipboardService(ClipboardDesk desk, ClipFileReader read)
    : desk_(std::move(desk)),
      read_(read),
      captures_(std::make_shared<ClipCaptureQueue>()),
      write_back_(std::make_shared<WriteBack>()) {
    write_back_->write = desk_.write;
}

ClipboardService::~ClipboardService() {
    watcher_.reset();
    if (watch_id_ != 0) desk_.unwatch(watch_id_);
}

void ClipboardService::start() {
    watch_id_ = desk_.watch(captures_);
    if (watch_id_ != 0) write_back_->writable.store(true);
    watcher_ = std::make_unique<BackgroundWatch>([this](WatchControl& control) { watch_captures(control); },
                                                 std::string(kClipboardThread));
}

void ClipboardService::watch_captures(WatchControl& control) {
    control.set_waker([captures = captures_] { captures->close(); });
    // A stop asked before the waker was set found nothing to wake.
    if (control.stopping()) captures_->close();
    control.mark_ready();
    while (auto capture = captures_->pop()) run_clip_capture(std::move(*capture), read_);
    control.set_waker({});
}

Result<void> ClipboardService::post_write(ClipboardWrite write) {
    auto posted = write_back_->pending.with_locked([&](Pending& pending) -> Result<bool> {
        if (write.ticket != 0) {
            if (write.ticket < pending.posted) return false;  // a later copy is already there
            pending.posted = write.ticket;
        }
        if (!writable()) return fail(std::string(kClipboardUnavailable));
        pending.write = std::move(write);
        return true;
    });
    if (!posted) return fail(posted.error());
    if (!*posted) return {};
    // The main loop writes whatever waits when it gets there: of two posts
    // before it runs, the second is written, once.
    run_on_main([back = write_back_] {
        auto write = back->pending.with_locked([](Pending& pending) { return std::exchange(pending.write, {}); });
        if (write) back->write(std::move(*write));
    });
    return {};
}

std::span<const std::string_view> clipboard_events() {
    static constexpr std::string_view kEvents[] = {
        "clipboard://changed",
    };
    return kEvents;
}

}  // namespace venno
