// The system media sessions on Linux: MPRIS players on the D-Bus session bus,
// followed with bus-wide signal subscriptions on the watcher's own GLib main
// context. MPRIS calls wait at most a second: a silent player is a failed read.
#include <gio/gio.h>

#include <cstdio>
#include <memory>

#include "integrations/media.h"
#include "integrations/media_service.h"
#include "kernel/clock.h"
#include "kernel/files.h"
#include "kernel/settings/settings.h"
#include "platform/glib.h"

namespace venno {

// Reads at most kCoverMaxBytes through read_whole_file and passes its failure up unchanged. An
// empty file is turned into a failure too, so a cover still being written reads as unreadable
// rather than as an empty picture.
Result<std::string> read_cover_file(const std::string& path) {
    // Regular files only, refused without waiting: a FIFO or device named as
    // a cover must not hang the watcher.
    auto bytes = VENNO_TRY(read_whole_file(path, kCoverMaxBytes));
    if (bytes.empty()) return fail("archivo vacío");
    return bytes;
}

namespace {

// The trailing dot matters twice: it filters bus names, and its length cuts the source from the
// name, so "org.mpris.MediaPlayer2.foo" gives "foo".
constexpr std::string_view kMprisPrefix = "org.mpris.MediaPlayer2.";
// Without the dot, for the arg0 namespace match on NameOwnerChanged.
constexpr const char* kMprisNamespace = "org.mpris.MediaPlayer2";
constexpr const char* kMprisPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// Every call below waits at most this long; a player that does not answer in time counts as a
// failed read.
constexpr int kCallLimitMs = 1000;

// One bus call with the MPRIS time limit; none when it failed.
glib::Variant call(GDBusConnection* bus, const char* name, const char* path, const char* iface, const char* method,
                   GVariant* args, const char* reply_type) {
    // The call never starts a player that is not running (NO_AUTO_START). Its error is discarded,
    // so an empty variant is the only sign of failure. A null reply_type skips the check on the
    // reply's type.
    return glib::Variant(g_dbus_connection_call_sync(bus, name, path, iface, method, args,
                                                     reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                     G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallLimitMs, nullptr, nullptr));
}

// Players differ in the integer type they use for Position and mpris:length, so any integer width
// or a double is accepted. A uint64 above INT64 max is clamped to it; a missing value or any other
// type gives 0.
std::int64_t variant_integer(GVariant* v) {
    if (v == nullptr) return 0;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT64)) return g_variant_get_int64(v);
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT64))
        return static_cast<std::int64_t>(std::min<guint64>(g_variant_get_uint64(v), G_MAXINT64));
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(v);
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(v);
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) return static_cast<std::int64_t>(g_variant_get_double(v));
    return 0;
}

// xesam:artist is a list of strings, joined with ", ", so ["A", "B"] gives "A, B".
// g_variant_get_strv returns borrowed strings, so only the array itself is freed.
std::string variant_text(GVariant* v) {
    if (v == nullptr) return {};
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH))
        return g_variant_get_string(v, nullptr);
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING_ARRAY)) {
        std::string joined;
        gsize n = 0;
        const gchar** items = g_variant_get_strv(v, &n);
        for (gsize i = 0; i < n; ++i) joined += (i ? ", " : "") + std::string(items[i]);
        g_free(items);
        return joined;
    }
    return {};
}

// Missing or non-boolean counts as false.
bool variant_flag(GVariant* v) {
    return v && g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v);
}

// What the watcher reads of one player in one call.
struct PlayerProps {
    // False when GetAll failed; every other field then keeps its default.
    bool ok = false;
    std::string title, artist, album, art_url, track_id;
    std::int64_t length_us = 0, position_us = 0;
    bool playing = false, can_next = false, can_prev = false, can_seek = false;
};

// One GetAll on the Player interface fetches every property in a single round trip.
PlayerProps read_player(GDBusConnection* bus, const std::string& name) {
    PlayerProps p;
    auto reply = call(bus, name.c_str(), kMprisPath, "org.freedesktop.DBus.Properties", "GetAll",
                      g_variant_new("(s)", kPlayerInterface), "(a{sv})");
    if (!reply) return p;
    p.ok = true;
    // Child 0 of the (a{sv}) reply is the property dictionary.
    glib::Variant props(g_variant_get_child_value(reply.get(), 0));
    auto lookup = [&](GVariant* dict, const char* key) {
        return glib::Variant(g_variant_lookup_value(dict, key, nullptr));
    };
    // Only the exact status "Playing" counts; "Paused", "Stopped" or a missing status leave it
    // false.
    if (auto status = lookup(props.get(), "PlaybackStatus")) p.playing = variant_text(status.get()) == "Playing";
    p.can_next = variant_flag(lookup(props.get(), "CanGoNext").get());
    p.can_prev = variant_flag(lookup(props.get(), "CanGoPrevious").get());
    p.can_seek = variant_flag(lookup(props.get(), "CanSeek").get());
    p.position_us = variant_integer(lookup(props.get(), "Position").get());
    // Metadata is read only when it is a vardict; any other shape leaves title, cover and length
    // empty.
    if (auto meta = lookup(props.get(), "Metadata"); meta && g_variant_is_of_type(meta.get(), G_VARIANT_TYPE_VARDICT)) {
        p.title = variant_text(lookup(meta.get(), "xesam:title").get());
        p.artist = variant_text(lookup(meta.get(), "xesam:artist").get());
        p.album = variant_text(lookup(meta.get(), "xesam:album").get());
        p.art_url = variant_text(lookup(meta.get(), "mpris:artUrl").get());
        // Kept for SetPosition and as part of the track key in rebuild.
        p.track_id = variant_text(lookup(meta.get(), "mpris:trackid").get());
        p.length_us = variant_integer(lookup(meta.get(), "mpris:length").get());
    }
    return p;
}

// A failed ListNames gives an empty list. Names are borrowed from the reply with "&s" and copied
// by emplace_back while the reply is still alive.
std::vector<std::string> mpris_names(GDBusConnection* bus) {
    std::vector<std::string> names;
    auto reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                      nullptr, "(as)");
    if (!reply) return names;
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    g_variant_get(reply.get(), "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &name))
        if (std::string_view(name).starts_with(kMprisPrefix)) names.emplace_back(name);
    g_variant_iter_free(iter);
    return names;
}

// Signals carry the sender's unique name, not the well-known MPRIS name, so this is what
// session_by_owner matches against. It is empty when the call fails.
std::string name_owner(GDBusConnection* bus, const std::string& name) {
    auto reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                      g_variant_new("(s)", name.c_str()), "(s)");
    if (!reply) return {};
    const gchar* owner = nullptr;
    g_variant_get(reply.get(), "(&s)", &owner);
    return owner;
}

// anchor, track and anchor_playing hold what the last rebuild saw; rebuild compares against them
// to decide whether the position anchor moves. seeked is set by a Seeked signal and cleared by the
// next rebuild.
struct Session {
    std::string bus_name;
    std::string owner;  // unique name: signals come from it
    SessionView view;
    bool seeked = false;
    std::optional<PositionAnchor> anchor;
    std::string track;
    bool anchor_playing = false;
};

// order is a single counter shared by every session's started and played stamps, so the stamps can
// be compared across sessions. debouncing, pause_over and held carry the refresh pause across loop
// turns. retry_pending keeps at most one cover retry timer alive.
struct Watcher {
    explicit Watcher(MediaService& service) : media(service) {}
    MediaService& media;
    GMainContext* context = nullptr;
    GDBusConnection* bus = nullptr;
    std::vector<Session> sessions;  // first-seen order
    std::uint64_t order = 0;
    CoverCache covers;
    bool debouncing = false;
    bool pause_over = false;
    bool retry_pending = false;
    std::deque<MediaCommand> held;
};

// Returns null for a sender that matches no known session.
Session* session_by_owner(Watcher& w, std::string_view owner) {
    for (auto& s : w.sessions)
        if (s.owner == owner) return &s;
    return nullptr;
}

// A bus name that is already known only gets its new owner, so a restarted player keeps its place,
// view and anchor. A new name is appended, which keeps w.sessions in first-seen order.
void add_session(Watcher& w, std::string name, std::string owner) {
    for (auto& s : w.sessions)
        if (s.bus_name == name) {
            s.owner = std::move(owner);
            return;
        }
    Session s;
    s.view.source = name.substr(kMprisPrefix.size());
    s.bus_name = std::move(name);
    s.owner = std::move(owner);
    w.sessions.push_back(std::move(s));
}

// A non-empty new owner means the name appeared or changed hands; an empty one means it left, and
// its session is dropped. Every change asks for a refresh.
void on_name_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                           gpointer data) {
    auto& w = *static_cast<Watcher*>(data);
    const gchar *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    g_variant_get(params, "(&s&s&s)", &name, &old_owner, &new_owner);
    // The namespace match also delivers the bare "org.mpris.MediaPlayer2" name itself; the prefix
    // with its dot keeps that name out.
    if (!std::string_view(name).starts_with(kMprisPrefix)) return;
    if (new_owner[0] != '\0') {
        add_session(w, name, new_owner);
    } else {
        std::erase_if(w.sessions, [&](const Session& s) { return s.bus_name == name; });
    }
    w.media.send(MediaCommand::refresh());
}

// Only asks for a refresh. The players are read once in rebuild after the pause, not once per
// signal.
void on_player_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                       gpointer data) {
    static_cast<Watcher*>(data)->media.send(MediaCommand::refresh());
}

// Marks the session so the next rebuild re-anchors even when the track and playing state are
// unchanged. A sender that is not known still triggers a refresh.
void on_seeked(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant*,
               gpointer data) {
    auto& w = *static_cast<Watcher*>(data);
    if (auto* s = session_by_owner(w, sender ? sender : "")) s->seeked = true;
    w.media.send(MediaCommand::refresh());
}

// Reads every session when one of them can be shown; updates the picker's view.
std::vector<PlayerProps> read_sessions(Watcher& w) {
    // props[i] always belongs to w.sessions[i]; pick and rebuild rely on that index match.
    std::vector<PlayerProps> props;
    for (auto& s : w.sessions) {
        props.push_back(read_player(w.bus, s.bus_name));
        bool playing = props.back().ok && props.back().playing;
        // started is stamped only on a not-playing to playing change, while played is stamped on
        // every read that finds the session playing. For example, A starts (started 1, played 2),
        // then B starts (started 3, played 4), so B is the latest to start. A failed read counts
        // as not playing.
        if (playing && !s.view.playing) s.view.started = ++w.order;
        if (playing) s.view.played = ++w.order;
        s.view.playing = playing;
    }
    return props;
}

std::optional<std::size_t> pick(Watcher& w, std::vector<PlayerProps>& props) {
    // Read on every pick, so a settings change applies at the next refresh.
    bool allow_others = native_settings().music.allow_other_players;
    bool any_venno = std::any_of(w.sessions.begin(), w.sessions.end(),
                                 [](const Session& s) { return is_music_player_app_id(s.view.source); });
    // Neither a Venno session nor permission for other players: the players are not asked at all,
    // and props stays empty.
    if (!allow_others && !any_venno) return std::nullopt;  // nothing to ask the players
    props = read_sessions(w);
    std::vector<SessionView> views;
    for (const auto& s : w.sessions) views.push_back(s.view);
    return pick_media_session(views, allow_others);
}

// A second unreadable cover while a timer is pending adds no timer. The timer fires on the
// watcher's context and sends a refresh through the channel, so the retry goes through the same
// pause as any other refresh.
void schedule_cover_retry(Watcher& w) {
    if (w.retry_pending) return;
    w.retry_pending = true;
    GSource* source = g_timeout_source_new(kCoverRetryMs);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto& w = *static_cast<Watcher*>(data);
            w.retry_pending = false;
            w.media.send(MediaCommand::refresh());
            return G_SOURCE_REMOVE;
        },
        &w, nullptr);
    g_source_attach(source, w.context);
    g_source_unref(source);
}

// The music player's own record wins: when it is shown, MPRIS is not read at all.
void rebuild(Watcher& w) {
    auto now = std::chrono::steady_clock::now();
    auto player = w.media.player().snapshot();
    if (auto shown = player_media_state(player, now)) {
        auto cover =
            player_cover_for_page(shown->cover, cover_track_key(shown->title, shown->artist, shown->album), w.covers);
        shown->cover = cover.cover;
        if (cover.unreadable) schedule_cover_retry(w);
        w.media.publish(*shown);
        return;
    }
    std::vector<PlayerProps> props;
    auto picked = pick(w, props);
    // Publishing an empty record clears what the page shows.
    if (!picked) {
        w.media.publish(MediaState{});
        return;
    }
    auto& session = w.sessions[*picked];
    const auto& p = props[*picked];
    MediaState s;
    s.available = true;
    s.source = session.view.source;
    s.is_music_player = is_music_player_app_id(s.source);
    s.title = p.title;
    s.artist = p.artist;
    s.album = p.album;
    // A failed read is never shown as playing.
    s.playing = p.ok && p.playing;
    s.can_next = p.can_next;
    s.can_prev = p.can_prev;
    s.can_seek = p.can_seek;
    // Microseconds to milliseconds; a negative length becomes 0.
    s.duration_ms = std::max<std::int64_t>(0, p.length_us / 1000);
    // The track id is part of the key, so the same title with a new id counts as a new track and
    // moves the anchor.
    auto track = p.track_id + "|" + p.title + "|" + p.artist + "|" + p.album;
    bool changed = track != session.track || s.playing != session.anchor_playing || session.seeked;
    // Timed after the players were asked: a slow bus must not read as the
    // position drifting from its estimate.
    const auto now_ms = static_cast<std::int64_t>(now_unix_ms());
    auto anchor = reanchor(session.anchor, p.position_us / 1000, s.playing, changed, now_ms);
    session.anchor = anchor;
    session.track = track;
    session.anchor_playing = s.playing;
    session.seeked = false;
    s.position_ms = anchor.position_ms;
    s.position_updated_at = anchor.updated_at;
    // A cover is looked up only for a titled track that gives an address.
    if (!s.title.empty() && !p.art_url.empty()) {
        auto cover = cover_for_page(p.art_url, cover_track_key(p.title, p.artist, p.album), w.covers);
        s.cover = cover.cover;
        if (cover.unreadable) schedule_cover_retry(w);
    }
    w.media.publish(s);
}

// The session is picked again when the control runs, so the control reaches whatever would be
// shown now. With no session the control is dropped. An unknown action makes no call.
void apply_control(Watcher& w, const MediaCommand& command) {
    std::vector<PlayerProps> props;
    auto picked = pick(w, props);
    if (!picked) return;
    const auto& name = w.sessions[*picked].bus_name;
    const auto& p = props[*picked];
    const char* method = nullptr;
    if (command.action == "toggle")
        method = "PlayPause";
    else if (command.action == "pause")
        method = "Pause";
    else if (command.action == "play")
        method = "Play";
    else if (command.action == "next")
        method = "Next";
    else if (command.action == "prev")
        method = "Previous";
    if (method) {
        // The reply is not checked; the refresh that follows shows the result.
        call(w.bus, name.c_str(), kMprisPath, kPlayerInterface, method, nullptr, nullptr);
        return;
    }
    if (command.action != "seek") return;
    // Negative targets become 0; milliseconds to microseconds.
    std::int64_t target_us = std::max<std::int64_t>(0, command.position_ms) * 1000;
    // SetPosition needs the current track's object path. Without one, a relative Seek is sent from
    // the position just read: a target of 30000 ms at 10,000,000 µs seeks by +20,000,000 µs.
    if (!p.track_id.empty() && g_variant_is_object_path(p.track_id.c_str())) {
        call(w.bus, name.c_str(), kMprisPath, kPlayerInterface, "SetPosition",
             g_variant_new("(ox)", p.track_id.c_str(), static_cast<gint64>(target_us)), nullptr);
    } else {
        call(w.bus, name.c_str(), kMprisPath, kPlayerInterface, "Seek",
             g_variant_new("(x)", static_cast<gint64>(target_us - p.position_us)), nullptr);
    }
}

// The timer only sets pause_over. Its dispatch makes the blocking iteration return, and the loop
// does the drain there.
void start_pause(Watcher& w) {
    w.debouncing = true;
    GSource* source = g_timeout_source_new(kRefreshPauseMs);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            static_cast<Watcher*>(data)->pause_over = true;
            return G_SOURCE_REMOVE;
        },
        &w, nullptr);
    g_source_attach(source, w.context);
    g_source_unref(source);
}

// The subscriptions' ids, for ending them before the watcher goes.
std::vector<guint> subscribe(Watcher& w) {
    // PropertiesChanged is matched on arg0 being the Player interface, so changes on other
    // interfaces are ignored. Seeked is accepted from any sender on the MPRIS path.
    return {
        g_dbus_connection_signal_subscribe(
            w.bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            kMprisNamespace, G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE, on_name_owner_changed, &w, nullptr),
        g_dbus_connection_signal_subscribe(w.bus, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                           kMprisPath, kPlayerInterface, G_DBUS_SIGNAL_FLAGS_NONE, on_player_changed,
                                           &w, nullptr),
        g_dbus_connection_signal_subscribe(w.bus, nullptr, kPlayerInterface, "Seeked", kMprisPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_seeked, &w, nullptr),
    };
}

}  // namespace

// The context is pushed as the thread default before subscribing, so GLib dispatches the signal
// callbacks and timers only inside this thread's g_main_context_iteration.
void media_watch_loop(MediaService& media, WatchControl& control) {
    Watcher w(media);
    w.context = g_main_context_new();
    g_main_context_push_thread_default(w.context);
    glib::Error error;
    w.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
    // Without a session bus the loop ends before the channel opens, so messages sent to it are
    // dropped.
    if (w.bus == nullptr) {
        std::fprintf(stderr, "[media] MPRIS no disponible: %s\n", error.message("sin bus de sesión").c_str());
        g_main_context_pop_thread_default(w.context);
        g_main_context_unref(w.context);
        return;
    }
    // Subscribing before listing catches a player that appears during the listing; add_session
    // then only updates the owner of a name seen twice.
    auto subscriptions = subscribe(w);
    for (auto& name : mpris_names(w.bus)) {
        auto owner = name_owner(w.bus, name);
        add_session(w, std::move(name), std::move(owner));
    }
    GMainContext* context = w.context;
    // Each message wakes the blocking iteration, so a message is handled without waiting for a
    // signal.
    media.channel()->open([context] { g_main_context_wakeup(context); });
    // The listener outlives this watcher: it holds the channel, not the watcher.
    add_settings_listener([channel = std::weak_ptr<MediaChannel>(media.channel())] {
        if (auto open = channel.lock()) open->send(MediaCommand::refresh());
    });
    control.set_waker([context] { g_main_context_wakeup(context); });
    control.mark_ready();
    // Players already running say nothing until they change: build the
    // record for them now.
    media.send(MediaCommand::refresh());

    // While not paused, controls queued before the first refresh run at once. That refresh starts
    // the pause, and what came after it is held. During the pause, new messages stay in the
    // channel.
    while (!control.stopping()) {
        if (!w.debouncing) {
            auto steps = media_steps(media.channel()->take());
            for (const auto& command : steps.controls_now) apply_control(w, command);
            if (steps.debounce) {
                w.held = std::move(steps.left);
                start_pause(w);
            }
        }
        g_main_context_iteration(w.context, TRUE);
        // The held messages and everything queued during the pause are drained: refreshes are
        // dropped and controls run in order, then one rebuild. For example, [play, refresh,
        // refresh, next] runs play at once, then after the pause runs next and rebuilds once.
        if (w.pause_over) {
            w.pause_over = false;
            w.debouncing = false;
            auto rest = std::exchange(w.held, {});
            for (auto& c : media.channel()->take()) rest.push_back(std::move(c));
            for (const auto& command : drain_controls(std::move(rest))) apply_control(w, command);
            rebuild(w);
        }
    }
    // Nothing may wake the context once it is gone.
    control.set_waker({});
    // Closed after the waker is cleared; later sends, including the settings listener's, are
    // dropped.
    media.channel()->close();
    // Unsubscribing before the bus is released keeps callbacks that hold &w from running once the
    // watcher is gone.
    for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(w.bus, id);
    g_object_unref(w.bus);
    // Pending pauses and retries go with the context; nothing runs them now.
    g_main_context_pop_thread_default(w.context);
    g_main_context_unref(w.context);
}

// Uses a connection on the calling thread, apart from the watcher. A player whose read failed is
// still listed, with an empty title and not playing.
Result<json> list_media_sessions() {
    glib::Error error;
    glib::Ref<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return fail(error.message("sin bus de sesión"));
    json list = json::array();
    for (const auto& name : mpris_names(bus.get())) {
        auto p = read_player(bus.get(), name);
        list.push_back(
            json{{"source", name.substr(kMprisPrefix.size())}, {"title", p.title}, {"playing", p.ok && p.playing}});
    }
    return list;
}

}  // namespace venno
