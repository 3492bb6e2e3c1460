/*
 * Turns a hand-over into one line of JSON and back. Decoding refuses a line over
 * kMaxHandoverBytes, anything that is not a JSON object, and any field its reader refuses; missing
 * fields become empty.
 */
#include "shell/single_instance.h"

#include "kernel/args.h"

namespace venno {

std::string encode_handover(const Handover& handover) {
    json message{{"args", handover.args}, {"cwd", handover.cwd}};
    // Invalid UTF-8 is replaced instead of throwing, and the trailing newline marks the end of the
    // message for the reader.
    return message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

Result<Handover> decode_handover(std::string_view line) {
    if (line.size() > kMaxHandoverBytes) return fail("mensaje demasiado grande");
    json message = parse_outside_json_or_discarded(line);
    if (message.is_discarded() || !message.is_object()) return fail("mensaje no válido");
    Fields fields(message);
    Handover handover;
    handover.args = VENNO_TRY(fields.optional("args", read_texts, std::vector<std::string>{}));
    handover.cwd = VENNO_TRY(fields.optional("cwd", read_text, std::string{}));
    return handover;
}

}  // namespace venno
