#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "shell/engine.h"

namespace venno {
namespace {

TEST(Bridge, TokensAreRandomHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string token = make_bridge_token();
        ASSERT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 50u);
}

// A refused message is answered only when it shows this run's token and a
// call id: `answered` is the id the refusal goes to.
TEST(Bridge, MessagesWithoutThisRunsTokenAreRefused) {
    const std::string token(32, 'a');
    const std::string other = std::string(31, 'a') + "b";
    const std::string head = R"({"token":")" + token + R"(","id":7,"name":"n","args":)";
    const std::string deep = std::string(100'000, '[');
    // An id whose digits the bounded read of a refused message cuts in two.
    const std::string before_id = R"({"token":")" + token + R"(","pad":")";
    const std::string cut_id =
        before_id + std::string(4096 - before_id.size() - 9, 'x') + R"(","id":123456,"a":)" + deep;
    using Id = std::optional<std::uint64_t>;
    struct Case {
        std::string message;
        bool accepted;
        Id answered = std::nullopt;
    } cases[] = {
        {R"({"token":")" + token + R"(","id":7,"name":"settings_get","args":{"a":1}})", true},
        {R"({"token":")" + token + R"(","id":7,"name":"settings_get"})", true},
        {R"({"token":")" + token + R"(","id":7,"name":"settings_get","args":null})", true},
        {R"({"token":")" + other + R"(","id":7,"name":"settings_get"})", false},
        {R"({"token":")" + token + R"(a","id":7,"name":"settings_get"})", false},
        {R"({"token":"","id":7,"name":"settings_get"})", false},
        {R"({"id":7,"name":"settings_get"})", false},
        {R"({"token":null,"id":7,"name":"settings_get"})", false},
        {R"({"token":")" + token + R"(","id":-1,"name":"settings_get"})", false},
        {R"({"token":")" + token + R"(","id":"7","name":"settings_get"})", false},
        {R"({"token":")" + token + R"(","id":7})", false, 7},
        {R"([")" + token + R"("])", false},
        // Arguments nest at most 512 levels, the call's own object included.
        {head + std::string(511, '[') + std::string(511, ']') + "}", true},
        {head + std::string(512, '[') + std::string(512, ']') + "}", false, 7},
        {head + deep + "}", false, 7},
        {R"({"args":[1,{"id":3}],"id":8,"token":")" + token + R"(","name":"n","deep":)" + deep, false, 8},
        {R"({"token":")" + token + R"(","name":"n","args":{"id":7,"more":)" + deep, false},
        {R"({"token":")" + other + R"(","id":7,"name":"n","args":)" + deep, false},
        {head + "\"" + std::string(kMaxBridgeMessageBytes, 'x') + "\"}", false, 7},
        {cut_id, false},
        {"not json", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const std::string shown = c.message.substr(0, 120);
        auto call = parse_bridge_message(c.message, token);
        EXPECT_EQ(call.has_value(), c.accepted) << shown;
        if (!call) {
            EXPECT_EQ(refused_call_id(c.message, token), c.answered) << shown;
        }
    }
    auto call = parse_bridge_message(cases[0].message, token);
    EXPECT_EQ(call->id, 7u);
    EXPECT_EQ(call->name, "settings_get");
    EXPECT_EQ(call->args, (json{{"a", 1}}));
    EXPECT_EQ(parse_bridge_message(cases[2].message, token)->args, json::object());
    EXPECT_FALSE(parse_bridge_message(cases[0].message, "").has_value());
    EXPECT_EQ(refused_call_id(head + deep, ""), std::nullopt);
}

// The bridge script as the shell injects it: the front end's built script
// with this run's token.
std::string injected(std::string_view token) {
    auto script = bridge_script(embedded_assets().bridge_script, token);
    EXPECT_TRUE(script.has_value()) << (script ? "" : script.error());
    return script.value_or("");
}

TEST(Bridge, TheTokenGoesWhereTheBuiltScriptLeftItsPlace) {
    const std::string token(32, 'c');
    auto script = bridge_script(std::string("a=\"") + std::string(kBridgeTokenPlaceholder) + "\";", token);
    EXPECT_EQ(script, "a=\"" + token + "\";");
    EXPECT_FALSE(bridge_script("a=1;", token).has_value());
    std::string built = injected(token);
    EXPECT_NE(built.find(token), std::string::npos);
    EXPECT_EQ(built.find(kBridgeTokenPlaceholder), std::string::npos);
}

// Engine contexts stay alive until the process ends: tearing a JavaScriptCore
// VM down inside a sanitizer build trips over the instrumented copies of
// libstdc++'s inline code, a false alarm outside this program.
JSCContext* new_engine() {
    static std::vector<JSCContext*> kept;
    kept.push_back(jsc_context_new());
    return kept.back();
}

// The injected script run in a real JavaScript engine, with the core's side
// played by this test: calls are posted, replies and events come back as the
// scripts the shell evaluates.
class PageScript : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = new_engine();
        eval(R"(
          var window = globalThis; window.top = globalThis;
          var console = { error() {} };
          var posted = [];
          window.webkit = { messageHandlers: { venno: { postMessage(m) { posted.push(m); } } } };
          var settled = {};
          function track(key, promise) {
            promise.then((v) => { settled[key] = ["ok", v]; }, (e) => { settled[key] = ["err", e]; });
          }
        )");
        eval(injected(token_));
        // First the bridge says its receiver is there; the calls follow.
        const BridgeCall ready = posted_call(0);
        EXPECT_EQ(ready.id, 0u);
        EXPECT_EQ(ready.name, kBridgeReady);
        eval("posted.shift()");
    }

    std::string eval(const std::string& code) {
        JSCValue* value = jsc_context_evaluate(context_, code.c_str(), static_cast<gssize>(code.size()));
        if (JSCException* e = jsc_context_get_exception(context_)) {
            ADD_FAILURE() << jsc_exception_report(e);
            jsc_context_clear_exception(context_);
        }
        std::string text;
        if (value != nullptr && !jsc_value_is_undefined(value)) {
            char* json_text = jsc_value_to_json(value, 0);
            text = json_text ? json_text : "";
            g_free(json_text);
        }
        if (value != nullptr) g_object_unref(value);
        return text;
    }

    BridgeCall posted_call(int index) {
        std::string message = json::parse(eval("posted[" + std::to_string(index) + "]")).get<std::string>();
        auto call = parse_bridge_message(message, token_);
        EXPECT_TRUE(call.has_value()) << message;
        return call.value_or(BridgeCall{});
    }

    json settled(const std::string& key) {
        std::string text = eval("settled[" + json(key).dump() + "]");
        return text.empty() ? json() : json::parse(text);
    }

    JSCContext* context_ = nullptr;
    std::string token_ = make_bridge_token();
};

TEST_F(PageScript, InvokePostsTheCallAndSettlesOnItsReply) {
    // The start-up reads go out as the script is injected, before any page code.
    EXPECT_EQ(posted_call(0).name, "kv_all");
    EXPECT_EQ(posted_call(1).name, "settings_get");
    eval(
        R"(track("a", __VENNO_HOST__.invoke("settings_get")); track("b", __VENNO_HOST__.invoke("open_url", {url: "x"}));)");
    BridgeCall a = posted_call(2), b = posted_call(3);
    EXPECT_EQ(a.name, "settings_get");
    EXPECT_EQ(a.args, json::object());
    EXPECT_EQ(b.args, (json{{"url", "x"}}));
    EXPECT_NE(a.id, b.id);

    // Replies in the other order, with text that would break naive quoting.
    const std::string tricky = "comillas \" y \\ y </script> y \u2028 y \n y ñ";
    eval(reply_script(b.id, Reply{false, tricky}));
    eval(reply_script(a.id, Reply{true, json{{"k", tricky}, {"n", 1.5}}.dump()}));
    EXPECT_EQ(settled("a"), (json{"ok", {{"k", tricky}, {"n", 1.5}}}));
    EXPECT_EQ(settled("b"), (json{"err", tricky}));

    // A second reply to a settled call, or one to an unknown id, changes nothing.
    eval(reply_script(a.id, Reply{false, "late"}));
    eval(reply_script(999, Reply{true, "1"}));
    EXPECT_EQ(settled("a"), (json{"ok", {{"k", tricky}, {"n", 1.5}}}));
}

TEST_F(PageScript, EventsReachListenersUntilTheyUnlisten) {
    eval(R"(
      var heard = [];
      __VENNO_HOST__.listen("island://hover", () => { throw new Error("a broken listener"); });
      var stop = __VENNO_HOST__.listen("island://hover", (p) => heard.push(["one", p]));
      __VENNO_HOST__.listen("island://hover", (p) => heard.push(["two", p]));
      __VENNO_HOST__.listen("media://state", (p) => heard.push(["media", p]));
    )");
    eval(event_script("island://hover", json(true)));
    eval("stop()");
    eval(event_script("island://hover", json(false)));
    eval(event_script("island://flush", json(nullptr)));
    eval(event_script("media://state", json{{"title", "Canción \"x\""}}));
    EXPECT_EQ(json::parse(eval("heard")),
              json::array({json::array({"one", true}), json::array({"two", true}), json::array({"two", false}),
                           json::array({"media", {{"title", "Canción \"x\""}}})}));
}

TEST_F(PageScript, TheHostCannotBeReplacedAndTheTokenIsNotExposed) {
    eval(R"(try { window.__VENNO_HOST__ = { invoke() {} }; } catch (e) {})");
    eval(R"(try { window.__VENNO_HOST__.invoke = null; } catch (e) {})");
    EXPECT_EQ(eval("typeof window.__VENNO_HOST__.invoke"), "\"function\"");
    EXPECT_EQ(eval("Object.keys(window.__VENNO_HOST__).sort()"), R"(["early","invoke","listen"])");
    // A later swap of the message channel does not divert calls.
    eval(R"(var stolen = []; window.webkit = { messageHandlers: { venno: { postMessage(m) { stolen.push(m); } } } };
            __VENNO_HOST__.invoke("settings_get");)");
    EXPECT_EQ(eval("stolen.length"), "0");
    EXPECT_EQ(eval("posted.length"), "3");  // the two start-up reads and this call
    const std::string names = eval("Object.getOwnPropertyNames(globalThis).join(',')");
    EXPECT_EQ(names.find(token_), std::string::npos);
}

TEST(BridgeScript, DefinesNothingInsideAFrame) {
    JSCContext* context = new_engine();
    std::string setup = R"(var window = globalThis; window.top = {};
      window.webkit = { messageHandlers: { venno: { postMessage() {} } } };)";
    g_object_unref(jsc_context_evaluate(context, setup.c_str(), -1));
    std::string script = injected(make_bridge_token());
    g_object_unref(jsc_context_evaluate(context, script.c_str(), -1));
    JSCValue* type = jsc_context_evaluate(context, "typeof window.__VENNO_HOST__", -1);
    char* text = jsc_value_to_string(type);
    EXPECT_STREQ(text, "undefined");
    g_free(text);
    g_object_unref(type);
}

// ---- the engine, with primitives played by the test --------------------------

// A main loop of the test's own: the test thread is the main thread, posted
// work waits in a queue until the test runs it.
struct FakeWebView {
    std::thread::id main = std::this_thread::get_id();
    std::mutex mutex;
    std::deque<std::function<void()>> queued;
    std::vector<std::string> evaluated;
    bool evaluated_off_main = false;

    WebViewPrimitives primitives() {
        return {
            [this](const std::string& script) {
                if (std::this_thread::get_id() != main) evaluated_off_main = true;
                evaluated.push_back(script);
            },
            [this](std::function<void()> fn) {
                std::lock_guard lock(mutex);
                queued.push_back(std::move(fn));
            },
            [this] { return std::this_thread::get_id() == main; },
        };
    }

    std::size_t run_queued() {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard lock(mutex);
            now.swap(queued);
        }
        for (auto& fn : now) fn();
        return now.size();
    }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_.token = token_;
        engine_.window_label = "island";
        engine_.web = view_.primitives();
        engine_.commands = [this](Invocation invocation) { calls_.push_back(std::move(invocation)); };
        // A page whose bridge is in place, unless a test says otherwise.
        engine_receive(engine_, app_url("/index.html"), ready(token_));
    }

    std::string message(std::string_view token, int id, std::string_view name) {
        return json{{"token", token}, {"id", id}, {"name", name}, {"args", {{"a", 1}}}}.dump();
    }
    std::string ready(std::string_view token) { return message(token, 0, kBridgeReady); }

    FakeWebView view_;
    std::string token_ = make_bridge_token();
    Engine engine_;
    std::vector<Invocation> calls_;
};

TEST_F(EngineTest, OnlyTheAppsOwnPageWithThisRunsTokenIsHeard) {
    const std::string page = app_url("/index.html");
    struct Case {
        std::string page_url, message;
        bool heard;
    } cases[] = {
        {page, message(token_, 1, "settings_get"), true},
        {page, message(std::string(32, '0'), 2, "app_quit"), false},
        {page, message("", 3, "app_quit"), false},
        {page, "{\"id\":4,\"name\":\"app_quit\"}", false},
        // The right token from a page that is not the island's is still refused.
        {"http://127.0.0.1:4321/", message(token_, 5, "app_quit"), false},
        {"http://127.0.0.1:1@evil.example/", message(token_, 6, "app_quit"), false},
        {"about:blank", message(token_, 7, "app_quit"), false},
        {"", message(token_, 8, "app_quit"), false},
    };
    for (const auto& c : cases) {
        calls_.clear();  // an accepted call dropped here is answered as rejected
        view_.evaluated.clear();
        engine_receive(engine_, c.page_url, c.message);
        EXPECT_EQ(calls_.size(), c.heard ? 1u : 0u) << c.page_url << " " << c.message;
        if (!c.heard) {
            EXPECT_TRUE(view_.evaluated.empty()) << "a refused call is not answered: " << c.page_url;
        }
    }
    calls_.clear();
    EXPECT_EQ(view_.run_queued(), 0u);

    engine_receive(engine_, page, message(token_, 9, "settings_get"));
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].name, "settings_get");
    EXPECT_EQ(calls_[0].args, (json{{"a", 1}}));
    EXPECT_EQ(calls_[0].window, "island");
}

// The page's promise for a call the core cannot read ends with the reason.
TEST_F(EngineTest, ACallTooLargeOrTooDeepToReadIsAnsweredWithTheReason) {
    const std::string head = R"({"token":")" + token_ + R"(","id":41,"name":"settings_set","args":)";
    struct Case {
        std::string message, answer;
    } cases[] = {
        {head + std::string(600, '[') + std::string(600, ']') + "}",
         "mensaje no válido: JSON rechazado: más de 512 niveles de anidamiento"},
        {head + "\"" + std::string(kMaxBridgeMessageBytes, 'x') + "\"}", "mensaje demasiado grande (más de 64 MB)"},
    };
    for (const auto& c : cases) {
        view_.evaluated.clear();
        engine_receive(engine_, app_url("/"), c.message);
        EXPECT_TRUE(calls_.empty());
        EXPECT_EQ(view_.evaluated, std::vector<std::string>{reply_script(41, Reply{false, c.answer})});
    }
    // The same from a page that is not the island's: still no answer.
    view_.evaluated.clear();
    engine_receive(engine_, "about:blank", cases[0].message);
    EXPECT_TRUE(view_.evaluated.empty());
}

TEST_F(EngineTest, RepliesReachThePageOnTheMainThreadWhereverTheyAreMade) {
    engine_receive(engine_, app_url("/"), message(token_, 1, "sync"));
    engine_receive(engine_, app_url("/"), message(token_, 2, "async"));
    ASSERT_EQ(calls_.size(), 2u);

    // On the main thread: evaluated at once, in the same loop turn.
    calls_[0].responder.respond(json{{"k", "v"}});
    EXPECT_EQ(view_.evaluated, std::vector<std::string>{reply_script(1, Reply{true, R"({"k":"v"})"})});

    // From a task thread: queued to the main loop, evaluated only there.
    std::thread([&] { calls_[1].responder.respond(fail("sin red")); }).join();
    EXPECT_EQ(view_.evaluated.size(), 1u);
    EXPECT_EQ(view_.run_queued(), 1u);
    ASSERT_EQ(view_.evaluated.size(), 2u);
    EXPECT_EQ(view_.evaluated[1], reply_script(2, Reply{false, "sin red"}));
    EXPECT_FALSE(view_.evaluated_off_main);
}

TEST_F(EngineTest, EventsFromAnyThreadArriveInOrderOnTheMainThread) {
    engine_emit(engine_, "island://hover", json(true));
    std::thread([&] {
        engine_emit(engine_, "media://state", json{{"n", 1}});
        engine_emit(engine_, "media://state", json{{"n", 2}});
    }).join();
    EXPECT_EQ(view_.run_queued(), 2u);
    EXPECT_EQ(view_.evaluated, (std::vector<std::string>{event_script("island://hover", json(true)),
                                                         event_script("media://state", json{{"n", 1}}),
                                                         event_script("media://state", json{{"n", 2}})}));
    EXPECT_FALSE(view_.evaluated_off_main);
}

// A state a task thread sent must not land after a newer one the main
// thread sends while the first still waits in the queue.
TEST_F(EngineTest, TheMainThreadsEventsWaitBehindEventsAlreadyQueued) {
    std::thread([&] { engine_emit(engine_, "transfer://state", json{{"active", true}}); }).join();
    engine_emit(engine_, "transfer://state", json{{"active", false}});
    EXPECT_TRUE(view_.evaluated.empty());
    EXPECT_EQ(view_.run_queued(), 2u);
    EXPECT_EQ(view_.evaluated, (std::vector<std::string>{event_script("transfer://state", json{{"active", true}}),
                                                         event_script("transfer://state", json{{"active", false}})}));

    // With nothing waiting, the main thread's go out at once again.
    engine_emit(engine_, "island://hover", json(true));
    EXPECT_EQ(view_.evaluated.size(), 3u);
    EXPECT_EQ(view_.run_queued(), 0u);
}

// The core emits from its first moments; the page's receiver exists only once
// its document has started and the bridge is in. Nothing in between is lost
// or sent to a page that cannot take it.
TEST_F(EngineTest, EventsWaitForThePagesReceiverAndThenArriveInOrder) {
    const std::string page = app_url("/index.html");
    const auto hover = [](bool on) { return event_script("island://hover", json(on)); };
    engine_new_document(engine_);
    engine_emit(engine_, "island://hover", json(true));
    std::thread([&] { engine_emit(engine_, "island://hover", json(false)); }).join();
    EXPECT_EQ(view_.run_queued(), 0u);
    EXPECT_TRUE(view_.evaluated.empty());

    // Not the page's bridge: this run's token missing, or another page.
    engine_receive(engine_, page, ready(std::string(32, '0')));
    engine_receive(engine_, "about:blank", ready(token_));
    EXPECT_TRUE(view_.evaluated.empty());
    EXPECT_TRUE(calls_.empty());

    // Its ready message: held events first, in order, then new ones.
    engine_receive(engine_, page, ready(token_));
    EXPECT_TRUE(calls_.empty()) << "the ready message is no command";
    engine_emit(engine_, "island://hover", json(true));
    EXPECT_EQ(view_.evaluated, (std::vector<std::string>{hover(true), hover(false), hover(true)}));

    // A new document waits for its own bridge; a page that never gets one
    // holds only the newest events.
    engine_new_document(engine_);
    view_.evaluated.clear();
    for (std::size_t i = 0; i < kMaxHeldEvents + 2; ++i) engine_emit(engine_, "n", json(i));
    EXPECT_TRUE(view_.evaluated.empty());
    engine_receive(engine_, page, ready(token_));
    ASSERT_EQ(view_.evaluated.size(), kMaxHeldEvents);
    EXPECT_EQ(view_.evaluated.front(), event_script("n", json(2)));
    EXPECT_EQ(view_.evaluated.back(), event_script("n", json(kMaxHeldEvents + 1)));
}

TEST_F(EngineTest, WithoutACommandTableEveryCallIsAnsweredNotFound) {
    engine_.commands = nullptr;
    engine_receive(engine_, app_url("/"), message(token_, 4, "settings_get"));
    EXPECT_EQ(view_.evaluated,
              std::vector<std::string>{reply_script(4, Reply{false, "Command settings_get not found"})});
}

// ---- navigation -------------------------------------------------------------

struct NavigationCase {
    std::string_view url;
    bool app, allowed;
};

// Decided on the parsed address: a look-alike that begins with an allowed
// prefix is refused.
constexpr NavigationCase kNavigation[] = {
    {"venno://island/index.html", true, true},
    {"venno://island/", true, true},
    {"venno://island", true, true},
    {"VENNO://ISLAND/index.html", true, true},
    {"venno://islandx/index.html", false, false},
    {"venno://island.evil.example/", false, false},
    {"venno://other/index.html", false, false},
    {"venno://user@island/index.html", false, false},
    {"venno://island:80/index.html", false, false},
    {"venno:island/index.html", false, false},
    {"http://127.0.0.1:4321/s/abc", false, true},
    {"http://127.0.0.1:4321/s/abc?x=1", false, true},
    // Loopback pages other than the preview server's are out of reach.
    {"http://127.0.0.1:4321/", false, false},
    {"http://127.0.0.1:4321/S/abc", false, false},
    {"http://127.0.0.1:4321/api/s/abc", false, false},
    {"http://127.0.0.1:4322/s/abc", false, false},
    {"http://127.0.0.1:1420/", false, false},
    {"http://127.0.0.1:1@evil.example/", false, false},
    {"http://127.0.0.1:1:pass@evil.example/", false, false},
    {"http://user@127.0.0.1:4321/", false, false},
    {"http://evil.example/#@127.0.0.1:4321/", false, false},
    {"http://evil.example?@127.0.0.1:4321/", false, false},
    {"http://127.0.0.1:4321\\@evil.example/", false, false},
    {"http://127.0.0.1.evil.example:4321/", false, false},
    {"http://127.0.0.1/", false, false},
    {"http://127.0.0.2:4321/", false, false},
    {"https://127.0.0.1:4321/", false, false},
    {"http://localhost:4321/", false, false},
    {"http://[::1]:4321/", false, false},
    {"http://127.0.0.1:4321 /", false, false},
    {"about:blank", false, true},
    {"about:srcdoc", false, true},
    {"about:blank@evil.example", false, false},
    {"about:config", false, false},
    {"file:///home/ana/foto.png", false, false},
    {"https://example.com/", false, false},
    {"javascript:alert(1)", false, false},
    {"data:text/html,<b>x</b>", false, false},
    {"blob:venno://island/1234", false, false},
    {"", false, false},
};

TEST(Navigation, StaysOnTheIslandsOwnPagesAndThePreviewServersPages) {
    EXPECT_FALSE(is_allowed_navigation("http://127.0.0.1:4321/s/abc", 0)) << "no server, no loopback page";
    for (const auto& c : kNavigation) {
        EXPECT_EQ(is_app_url(c.url), c.app) << c.url;
        EXPECT_EQ(is_allowed_navigation(c.url, 4321), c.allowed) << c.url;
    }
}

TEST(Navigation, TheDevelopmentFlavoursPageIsTheDevServer) {
    AppConfig dev = app_config();
    dev.dev_server = "http://127.0.0.1:1420";
    struct Case {
        std::string_view url;
        bool app, allowed;
    } cases[] = {
        {"http://127.0.0.1:1420/", true, true},
        {"http://127.0.0.1:1420/src/main.tsx", true, true},
        {"http://127.0.0.1:1421/", false, false},
        {"http://127.0.0.1:4321/s/abc", false, true},
        {"http://127.0.0.1:1420@evil.example/", false, false},
        {"http://localhost:1420/", false, false},
        {"venno://island/index.html", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_app_url(c.url, dev), c.app) << c.url;
        EXPECT_EQ(is_allowed_navigation(c.url, 4321, dev), c.allowed) << c.url;
    }
}

// ---- the app scheme ---------------------------------------------------------

TEST(AppScheme, ServesThePageWithItsPolicyAndRefusesUnknownPaths) {
    const AssetTable& table = embedded_assets();
    for (std::string_view path : {"", "/", "/index.html"}) {
        SchemeResponse page = serve_app_request(table, path);
        EXPECT_EQ(page.status, 200) << path;
        EXPECT_TRUE(page.page) << path;
        EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
        EXPECT_EQ(page.body, *get_asset(table, "/index.html"));
    }
    const PackedAsset* script = nullptr;
    for (const auto& asset : table.entries)
        if (asset.path.ends_with(".js")) script = &asset;
    ASSERT_NE(script, nullptr);
    SchemeResponse js = serve_app_request(table, script->path);
    EXPECT_EQ(js.status, 200);
    EXPECT_FALSE(js.page);
    EXPECT_EQ(js.body.size(), script->raw_size);

    SchemeResponse missing = serve_app_request(table, "/nope.js");
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.body.empty());
    EXPECT_FALSE(missing.page);
}

}  // namespace
}  // namespace venno
