/*
 * Handles the self-updater's feed, versions and minisign checks. fetch_update gets the channel's
 * latest.json with a 1 MiB, 30-second limit. read_feed compares the offered version with the
 * running one by SemVer precedence and takes this platform's url and signature. read_public_key
 * and verify_package check the minisign key and signature with libsodium, and download_package
 * streams a package to a writer while reporting progress. The helpers in the anonymous namespace
 * parse fixed-width date fields, SemVer numbers, and lists of lines or parts.
 */
#include "modules/extras/updater.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

#include "kernel/base64.h"
#include "kernel/http.h"
#include "kernel/url.h"

namespace venno {
namespace {

constexpr std::size_t kMaxFeedBytes = 1u << 20;
constexpr auto kFeedTimeout = std::chrono::seconds(30);
constexpr auto kDownloadTimeout = std::chrono::minutes(10);

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Fixed-width decimal field.
std::optional<int> field(std::string_view s, std::size_t at, std::size_t width) {
    // A field running past the end gives nothing. So once every field in format_feed_date
    // succeeds, the string is at least 19 characters long and the separator checks can index it.
    if (at + width > s.size()) return std::nullopt;
    auto part = s.substr(at, width);
    if (!all_digits(part)) return std::nullopt;
    int value = 0;
    // The part is all digits and at most 4 wide, so from_chars cannot fail here.
    std::from_chars(part.data(), part.data() + part.size(), value);
    return value;
}

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12; format_feed_date checks this before calling. For example, 2000
    // and 2024 give 29 for February, while 1900 gives 28.
    return m == 2 && leap_year(y) ? 29 : days[m - 1];
}

std::optional<std::uint64_t> number(std::string_view s) {
    // SemVer numbers: digits without a leading zero.
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A value above the uint64 range, such as 20 nines, gives nothing.
    if (ec != std::errc()) return std::nullopt;
    return value;
}

bool identifier_chars(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    return true;
}

// Empty parts are kept: "a..b" gives "a", "", "b", and "" gives one empty part. This lets
// identifier_chars and the three-part core check reject doubled or trailing dots.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

Result<std::string> text_member(const json& object, const char* name, bool required) {
    auto it = object.find(name);
    // A JSON null counts as absent. An optional member then reads as "", while a required one is
    // an error.
    if (it == object.end() || it->is_null()) {
        if (required) return fail(fmt::format("the update feed has no `{}`", name));
        return std::string();
    }
    if (!it->is_string()) return fail(fmt::format("the update feed's `{}` is not text", name));
    return it->get<std::string>();
}

std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> out;
    for (auto line : split(text, '\n')) {
        // CRLF files read like LF ones. Trailing empty lines are dropped, so a final newline does
        // not add a blank last line for read_public_key or for the four-line count in
        // verify_package.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

Result<std::string> decode_exact(std::string_view base64, std::size_t size, std::string_view what) {
    auto bytes = base64_decode(base64);
    // Both bad Base64 and a wrong decoded length give the same error, naming what was decoded.
    if (!bytes || bytes->size() != size) return fail(fmt::format("{}{} con formato incorrecto", kBadSignature, what));
    return std::move(*bytes);
}

}  // namespace

std::string_view update_channel(std::string_view channel) {
    // Any other channel, including an empty one, falls back to stable.
    if (channel == "beta" || channel == "developer") return channel;
    return "stable";
}

Result<std::string> update_host(std::string_view configured_endpoint) {
    auto parts = parse_url(configured_endpoint);
    if (!parts) return fail("invalid update endpoint: " + parts.error());
    std::string host = parts->scheme + "://" + parts->host;
    if (parts->port) host += ":" + std::to_string(*parts->port);
    // Whatever service_url returns has its trailing slashes cut and is parsed again, so it must
    // still be a URL.
    std::string chosen = service_url("VENNO_UPDATES_URL", host);
    while (!chosen.empty() && chosen.back() == '/') chosen.pop_back();
    auto checked = parse_url(chosen);
    if (!checked) return fail("invalid update endpoint: " + checked.error());
    return chosen;
}

std::string update_feed_url(std::string_view host, std::string_view channel) {
    // For example, the channel "nightly" gives <host>/island/updates/stable/latest.json.
    return fmt::format("{}/island/updates/{}/latest.json", host, update_channel(channel));
}

Result<std::string> format_feed_date(std::string_view s) {
    auto bad = [&] { return fail(fmt::format("invalid pub_date `{}`", s)); };
    // The fields sit at the fixed offsets of YYYY-MM-DDTHH:MM:SS, with the separators checked
    // separately.
    auto year = field(s, 0, 4), month = field(s, 5, 2), day = field(s, 8, 2);
    auto hour = field(s, 11, 2), minute = field(s, 14, 2), second = field(s, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return bad();
    if (s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':') return bad();
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return bad();
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return bad();
    if (*hour > 23 || *minute > 59 || *second > 59) return bad();

    // At most 9 fraction digits are kept, trailing zeros are trimmed, and "0" stands in when there
    // are none. For example, ".1200" gives "12".
    std::size_t at = 19;
    std::string fraction;
    if (at < s.size() && s[at] == '.') {
        std::size_t end = at + 1;
        while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
        if (end == at + 1) return bad();
        fraction = std::string(s.substr(at + 1, std::min<std::size_t>(end - at - 1, 9)));  // nanoseconds
        at = end;
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (fraction.empty()) fraction = "0";

    char sign = '+';
    int off_h = 0, off_m = 0;
    // 'Z' needs no work. An offset must be exactly ±HH:MM and must end the string.
    if (at < s.size() && (s[at] == 'Z' || s[at] == 'z') && at + 1 == s.size()) {
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-') && at + 6 == s.size() && s[at + 3] == ':') {
        auto h = field(s, at + 1, 2), m = field(s, at + 4, 2);
        if (!h || !m || *h > 23 || *m > 59) return bad();
        off_h = *h;
        off_m = *m;
        // A zero offset keeps '+', so "-00:00" prints as +00:00:00.
        if (s[at] == '-' && (off_h != 0 || off_m != 0)) sign = '-';
    } else {
        return bad();
    }
    return fmt::format("{:04}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:00", *year, *month, *day, *hour, *minute,
                       *second, fraction, sign, off_h, off_m);
}

Result<SemVer> parse_semver(std::string_view text) {
    auto bad = [&] { return fail(fmt::format("invalid version `{}`", text)); };
    std::string_view rest = text;
    // Build metadata after '+' is validated and dropped. It is cut first, so a '-' inside it is
    // not taken as a pre-release. For example, "1.2.3-rc.1+b.5" gives pre-release rc and 1.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        for (auto part : split(rest.substr(plus + 1), '.'))
            if (!identifier_chars(part)) return bad();
        rest = rest.substr(0, plus);
    }
    SemVer v;
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        for (auto part : split(rest.substr(dash + 1), '.')) {
            if (!identifier_chars(part)) return bad();
            // A numeric identifier may not have a leading zero ("01" is rejected), but an
            // alphanumeric one may ("01a" passes).
            if (all_digits(part) && !number(part)) return bad();
            v.pre.emplace_back(part);
        }
        rest = rest.substr(0, dash);
    }
    auto core = split(rest, '.');
    if (core.size() != 3) return bad();
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return bad();
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
    auto three = [](const SemVer& v) { return std::array{v.major, v.minor, v.patch}; };
    // The core compares major, then minor, then patch.
    if (auto c = three(a) <=> three(b); c != 0) return c < 0 ? -1 : 1;
    // A pre-release ranks below its release.
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
    for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
        const auto &x = a.pre[i], &y = b.pre[i];
        bool xn = all_digits(x), yn = all_digits(y);
        if (xn && yn) {
            // The dereference holds for values from parse_semver, which rejects numeric
            // identifiers that number cannot read.
            auto nx = *number(x), ny = *number(y);
            if (nx != ny) return nx < ny ? -1 : 1;
        } else if (xn != yn) {
            return xn ? -1 : 1;  // numeric identifiers rank lower
        } else if (x != y) {
            // Alphanumeric identifiers compare byte by byte. For example, alpha.1 is below
            // alpha.beta because numeric ranks lower, and alpha is below alpha.1 because the
            // shorter list ranks lower at the end.
            return x < y ? -1 : 1;
        }
    }
    if (a.pre.size() == b.pre.size()) return 0;
    return a.pre.size() < b.pre.size() ? -1 : 1;
}

Result<std::optional<UpdateOffer>> read_feed(std::string_view body, std::string_view current,
                                             std::string_view platform) {
    auto doc = parse_outside_json(body);
    if (!doc) return fail("error decoding response body: " + doc.error());
    if (!doc->is_object()) return fail("the update feed is not a JSON object");
    UpdateOffer offer;
    offer.version = VENNO_TRY(text_member(*doc, "version", true));
    auto offered = VENNO_TRY(parse_semver(offer.version));
    auto running = VENNO_TRY(parse_semver(current));
    // An offer that is not newer, a missing platforms object or a missing platform is "no update",
    // not an error. A platform entry of the wrong type is an error.
    if (compare_semver(offered, running) <= 0) return std::optional<UpdateOffer>();
    auto platforms = doc->find("platforms");
    if (platforms == doc->end() || !platforms->is_object()) return std::optional<UpdateOffer>();
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end()) return std::optional<UpdateOffer>();
    if (!entry->is_object()) return fail("the update feed's platform entry is not an object");
    offer.url = VENNO_TRY(text_member(*entry, "url", true));
    offer.signature = VENNO_TRY(text_member(*entry, "signature", true));
    // notes and pub_date are optional. The date stays empty when absent and is otherwise
    // normalised by format_feed_date.
    offer.notes = VENNO_TRY(text_member(*doc, "notes", false));
    auto date = VENNO_TRY(text_member(*doc, "pub_date", false));
    if (!date.empty()) offer.date = VENNO_TRY(format_feed_date(date));
    return std::optional<UpdateOffer>(std::move(offer));
}

Result<std::optional<UpdateOffer>> fetch_update(const std::string& feed_url, std::string_view current) {
    auto request = HttpRequest::get(feed_url).time_limit(kFeedTimeout);
    request.max_body = kMaxFeedBytes;
    auto response = http_client().send(request);
    if (!response) return fail(response.error().message);
    // Any non-success HTTP status is an error carrying the status number.
    if (!response->ok()) return fail(fmt::format("Update feed request failed with status: {}", response->status));
    return read_feed(response->body, current, update_platform());
}

json update_info(std::string_view current, const std::optional<UpdateOffer>& offer) {
    // With no offer, version repeats the running version.
    if (!offer)
        return json{{"available", false}, {"current", current}, {"version", current}, {"notes", ""}, {"date", ""}};
    return json{{"available", true},
                {"current", current},
                {"version", offer->version},
                {"notes", offer->notes},
                {"date", offer->date}};
}

Result<MinisignKey> read_public_key(std::string_view base64_file) {
    // The argument is the Base64 of the whole .pub text. Its last line is itself Base64 of 42
    // bytes: 2 for the algorithm, 8 for the key id and 32 for the Ed25519 public key.
    auto file = base64_decode(base64_file);
    if (!file) return fail(std::string(kBadSignature) + "la clave pública no es Base64");
    auto lines = text_lines(*file);
    if (lines.empty()) return fail(std::string(kBadSignature) + "clave pública vacía");
    auto raw = VENNO_TRY(decode_exact(lines.back(), 42, "clave pública"));
    if (raw.compare(0, 2, "Ed") != 0) return fail(std::string(kBadSignature) + "algoritmo de clave desconocido");
    MinisignKey key;
    std::copy_n(raw.begin() + 2, 8, key.id.begin());
    std::copy_n(raw.begin() + 10, 32, key.key.begin());
    return key;
}

Result<void> verify_package(const MinisignKey& key, std::string_view signature_text, std::string_view package,
                            std::string_view version) {
    auto refuse = [](std::string_view reason) { return fail(std::string(kBadSignature) + std::string(reason)); };
    if (sodium_init() < 0) return refuse("libsodium no se pudo iniciar");
    auto lines = text_lines(signature_text);
    constexpr std::string_view kUntrusted = "untrusted comment:", kTrusted = "trusted comment: ";
    // Four lines are required: the untrusted comment, the signature, the trusted comment and the
    // global signature.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return refuse("formato de firma incorrecto");
    // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
    auto sig = VENNO_TRY(decode_exact(lines[1], 74, "firma"));
    auto global = VENNO_TRY(decode_exact(lines[3], 64, "firma global"));
    const std::string_view algorithm(sig.data(), 2);
    if (algorithm != "Ed" && algorithm != "ED") return refuse("algoritmo de firma desconocido");
    // A signature made with another key is turned away before any cryptographic check.
    if (std::memcmp(sig.data() + 2, key.id.data(), key.id.size()) != 0) return refuse("la firma es de otra clave");

    const auto* signature = reinterpret_cast<const unsigned char*>(sig.data() + 10);
    bool good;
    // "ED" signs the 64-byte BLAKE2b hash of the package, while "Ed" signs the package bytes
    // themselves.
    if (algorithm == "ED") {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(package.data()),
                           package.size(), nullptr, 0);
        good = crypto_sign_verify_detached(signature, digest, sizeof digest, key.key.data()) == 0;
    } else {
        good = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(package.data()),
                                           package.size(), key.key.data()) == 0;
    }
    if (!good) return refuse("el paquete no coincide con su firma");

    // The global signature covers the 64 signature bytes followed by the trusted comment. A
    // comment cannot be swapped without breaking it.
    const std::string_view comment = lines[2].substr(kTrusted.size());
    std::string signed_part(sig.data() + 10, 64);
    signed_part.append(comment);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.data()),
                                    reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                    key.key.data()) != 0)
        return refuse("el comentario de confianza no está firmado");

    // The comment is split on spaces and tabs, and one token must equal version:<version> exactly.
    // So version:1.4.0-beta does not match 1.4.0. Empty tokens from doubled spaces are harmless.
    const std::string wanted = "version:" + std::string(version);
    bool names_version = false;
    std::size_t start = 0;
    while (start <= comment.size()) {
        auto end = comment.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = comment.size();
        if (comment.substr(start, end - start) == wanted) names_version = true;
        start = end + 1;
    }
    if (!names_version) return refuse(fmt::format("el paquete no está firmado para la versión {}", version));
    return {};
}

json to_json_value(const UpdateProgress& progress) {
    // total is null when the server sends no length.
    return json{{"bytes", progress.bytes}, {"total", progress.total ? json(*progress.total) : json(nullptr)}};
}

Result<void> download_package(const std::string& url, const std::function<Result<void>(std::string_view)>& write,
                              const std::function<void(const UpdateProgress&)>& progress) {
    UpdateProgress count;
    std::string write_error;
    auto request = HttpRequest::get(url).time_limit(kDownloadTimeout);
    request.max_body = kMaxPackageBytes;
    // The sink runs for each chunk and reads the total from the response head on the first one.
    // Returning false stops the transfer, and the writer's message is kept for later.
    request.body_sink = [&](std::string_view piece, const HttpResponse& head) {
        if (count.bytes == 0) count.total = head.content_length();
        if (auto written = write(piece); !written) {
            write_error = written.error();
            return false;
        }
        count.bytes += piece.size();
        progress(count);
        return true;
    };
    auto response = http_client().send(request);
    // A writer failure is reported ahead of whatever send returned after the sink stopped it.
    if (!write_error.empty()) return fail(write_error);
    if (!response) return fail(response.error().message);
    if (!response->ok()) return fail(fmt::format("Download request failed with status: {}", response->status));
    return {};
}

}  // namespace venno
