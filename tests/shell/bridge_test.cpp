/*
 * Tests the bridge between the page and the core: per-run random tokens, parsing of posted call
 * messages that must carry that token, and the injected host script run inside a standalone
 * JavaScriptCore context. The PageScript fixture plays the web view: it defines a fake message
 * handler that records posted messages, evaluates host_script, then feeds reply_script and
 * event_script output into the same context and reads results back as JSON. A last test checks
 * that the script defines nothing when the page is not the top window.
 */
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <set>
#include <vector>

#include "shell/bridge.h"

namespace venno {
namespace {

TEST(Bridge, TokensAreRandomHex) {
    std::set<std::string> seen;
    // 50 tokens, each 32 lowercase hex digits, are all expected to differ.
    for (int i = 0; i < 50; ++i) {
        std::string token = make_bridge_token();
        ASSERT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(Bridge, MessagesWithoutThisRunsTokenAreRefused) {
    const std::string token(32, 'a');
    const std::string other = std::string(31, 'a') + "b";
    struct Case {
        std::string message;
        bool accepted;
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
        {R"({"token":")" + token + R"(","id":7})", false},
        {R"([")" + token + R"("])", false},
        // Arguments nest at most 512 levels, the call's own object included.
        {R"({"token":")" + token + R"(","id":7,"name":"n","args":)" + std::string(511, '[') + std::string(511, ']') + "}",
         true},
        {R"({"token":")" + token + R"(","id":7,"name":"n","args":)" + std::string(512, '[') + std::string(512, ']') + "}",
         false},
        {R"({"token":")" + token + R"(","id":7,"name":"n","args":)" + std::string(100'000, '[') + "}", false},
        {"not json", false},
        {"", false},
    };
    // Accepted only with the exact token, an id that is a non-negative number and a string name;
    // args may be missing or null. Nesting counts the call's own object: 511 brackets plus it is
    // 512 levels and passes, 512 brackets make 513 and fail, and 100000 unclosed brackets are
    // refused too.
    for (const auto& c : cases) {
        auto call = parse_bridge_message(c.message, token);
        EXPECT_EQ(call.has_value(), c.accepted) << c.message;
    }
    auto call = parse_bridge_message(cases[0].message, token);
    EXPECT_EQ(call->id, 7u);
    EXPECT_EQ(call->name, "settings_get");
    EXPECT_EQ(call->args, (json{{"a", 1}}));
    // Null args come out as an empty object.
    EXPECT_EQ(parse_bridge_message(cases[2].message, token)->args, json::object());
    // An empty expected token accepts nothing, even a well-formed message.
    EXPECT_FALSE(parse_bridge_message(cases[0].message, "").has_value());
}

// Engine contexts stay alive until the process ends: tearing a JavaScriptCore
// VM down inside a sanitizer build trips over the instrumented copies of
// libstdc++'s inline code, a false alarm outside this program.
JSCContext* new_engine() {
    // The vector is never cleared, so each context lives until the process ends.
    static std::vector<JSCContext*> kept;
    kept.push_back(jsc_context_new());
    return kept.back();
}

// The injected script run in a real JavaScript engine, with the core's side
// played by this test: calls are posted, replies and events come back as the
// scripts the shell evaluates.
class PageScript : public ::testing::Test {
protected:
    // The prelude gives the script what a page has: window with top equal to itself, so the script
    // sees the top window, a silent console, and webkit.messageHandlers.venno whose postMessage
    // collects messages into posted; track records how a promise settled under a key.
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
        // The host script must run after the fake handler exists, and with this fixture's own
        // token.
        eval(host_script(token_));
    }

    std::string eval(const std::string& code) {
        JSCValue* value = jsc_context_evaluate(context_, code.c_str(), static_cast<gssize>(code.size()));
        // A thrown exception fails the test and is cleared so later evaluations start clean.
        if (JSCException* e = jsc_context_get_exception(context_)) {
            ADD_FAILURE() << jsc_exception_report(e);
            jsc_context_clear_exception(context_);
        }
        std::string text;
        // Results come back as JSON text; undefined has no JSON form and becomes an empty string,
        // which settled() turns into a null json.
        if (value != nullptr && !jsc_value_is_undefined(value)) {
            char* json_text = jsc_value_to_json(value, 0);
            text = json_text ? json_text : "";
            g_free(json_text);
        }
        if (value != nullptr) g_object_unref(value);
        return text;
    }

    BridgeCall posted_call(int index) {
        // posted holds each message as a string, so its JSON text is parsed once to get the string
        // and once more by parse_bridge_message.
        std::string message = json::parse(eval("posted[" + std::to_string(index) + "]")).get<std::string>();
        auto call = parse_bridge_message(message, token_);
        EXPECT_TRUE(call.has_value()) << message;
        // On a refused message a default BridgeCall comes back, so the test goes on to report its
        // other expectations.
        return call.value_or(BridgeCall{});
    }

    json settled(const std::string& key) {
        std::string text = eval("settled[" + json(key).dump() + "]");
        return text.empty() ? json() : json::parse(text);
    }

    JSCContext* context_ = nullptr;
    // Each test gets a fresh token, used both by the injected script and to parse what it posts.
    std::string token_ = make_bridge_token();
};

TEST_F(PageScript, InvokePostsTheCallAndSettlesOnItsReply) {
    eval(R"(track("a", __VENNO_HOST__.invoke("settings_get")); track("b", __VENNO_HOST__.invoke("open_url", {url: "x"}));)");
    BridgeCall a = posted_call(0), b = posted_call(1);
    EXPECT_EQ(a.name, "settings_get");
    EXPECT_EQ(a.args, json::object());
    EXPECT_EQ(b.args, (json{{"url", "x"}}));
    // Distinct ids are what lets each reply find its own promise.
    EXPECT_NE(a.id, b.id);

    // Replies in the other order, with text that would break naive quoting.
    const std::string tricky = "comillas \" y \\ y </script> y \u2028 y \n y ñ";
    // Reply{false, text} rejects with the text as given, while Reply{true, text} resolves with the
    // text parsed as JSON, as a's object result shows.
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
    // The first listener throws, yet the others on the same event still run; stop removes only the
    // listener it was returned for, and an event nobody listens to is dropped.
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
    // Both assignments run inside try, since the host may make them throw; either way invoke must
    // stay a function.
    eval(R"(try { window.__VENNO_HOST__ = { invoke() {} }; } catch (e) {})");
    eval(R"(try { window.__VENNO_HOST__.invoke = null; } catch (e) {})");
    EXPECT_EQ(eval("typeof window.__VENNO_HOST__.invoke"), "\"function\"");
    // Only invoke and listen are visible keys, so the token is not reachable through them.
    EXPECT_EQ(eval("Object.keys(window.__VENNO_HOST__).sort()"), R"(["invoke","listen"])");
    // A later swap of the message channel does not divert calls.
    eval(R"(var stolen = []; window.webkit = { messageHandlers: { venno: { postMessage(m) { stolen.push(m); } } } };
            __VENNO_HOST__.invoke("settings_get");)");
    // The calls must still reach the handler that existed when the script ran, not the one swapped
    // in later.
    EXPECT_EQ(eval("stolen.length"), "0");
    EXPECT_EQ(eval("posted.length"), "1");
    const std::string names = eval("Object.getOwnPropertyNames(globalThis).join(',')");
    // No global's name may contain the token.
    EXPECT_EQ(names.find(token_), std::string::npos);
}

TEST(BridgeScript, DefinesNothingInsideAFrame) {
    JSCContext* context = new_engine();
    // window.top is a different object, as inside a frame, so the host script must leave
    // __VENNO_HOST__ undefined.
    std::string setup = R"(var window = globalThis; window.top = {};
      window.webkit = { messageHandlers: { venno: { postMessage() {} } } };)";
    // Evaluation results are released at once; only the typeof result is read.
    g_object_unref(jsc_context_evaluate(context, setup.c_str(), -1));
    std::string script = host_script(make_bridge_token());
    g_object_unref(jsc_context_evaluate(context, script.c_str(), -1));
    JSCValue* type = jsc_context_evaluate(context, "typeof window.__VENNO_HOST__", -1);
    char* text = jsc_value_to_string(type);
    EXPECT_STREQ(text, "undefined");
    g_free(text);
    g_object_unref(type);
}

}  // namespace
}  // namespace venno
