// Any JSON as a command's arguments: every reader answers a value or its
// message for every key, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/json.h"
#include "kernel/args.h"

using namespace venno;

namespace {

// Reading the error's size makes each failed result build and touch its message; a successful
// value is left unread, since only the call must not crash.
template <class T>
void use(const Result<T>& r) {
    if (!r) (void)r.error().size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Text the parser refuses ends the run, so every reader below sees only JSON the parser
    // accepted.
    auto parsed = parse_outside_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    const json& doc = *parsed;
    (void)describe_json_value(doc);
    // Fields::of runs on every parsed value before the object check, so arrays, strings and
    // numbers reach it too.
    use(Fields::of(doc));
    if (!doc.is_object()) return 0;

    // Two fixed keys join the document's own, so each reader also meets keys that may be absent
    // from the object.
    std::vector<std::string> keys{"", "missing"};
    for (const auto& item : doc.items()) keys.push_back(item.key());
    const Args args(doc, "fuzz");
    const Fields fields(doc);
    for (const auto& key : keys) {
        use(args.text(key));
        use(args.opt_text(key));
        use(args.texts(key));
        use(args.boolean(key));
        use(args.opt_boolean(key));
        use(args.integer(key));
        use(args.opt_integer(key));
        use(args.uint(key));
        use(args.opt_uint(key));
        use(args.port(key));
        use(args.number(key));
        use(args.any(key));
        use(args.record(key, read_f64));
        use(fields.required(key, read_f32));
        use(fields.optional(key, read_i64, std::int64_t{0}));
        use(fields.maybe(key, read_u64));
        // find answers null for an absent key, and only a found value is described.
        if (const json* v = fields.find(key)) (void)describe_json_value(*v);
    }
    return 0;
}
