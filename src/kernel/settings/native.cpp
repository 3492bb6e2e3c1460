/*
 * Turns the settings JSON document into the typed Native view. Each small reader closure holds one
 * target field by reference and writes it only after checking the JSON value's kind. read_record
 * applies a list of key and reader pairs to a record, matching an object by key or an array by
 * position. Nested sections and the profile list build their own readers inside the outer ones, so
 * a false at any depth travels up to native_from. native_from then returns a default-constructed
 * Native instead of a partly filled one.
 */
#include "kernel/settings/native.h"

#include <functional>
#include <initializer_list>
#include <string_view>

namespace venno {
namespace {

// Each reader answers whether the value fits; on false the caller drops the
// whole view, so a half-filled target never escapes.
using Reader = std::function<bool(const json&)>;

struct Field {
    std::string_view key;
    Reader read;
};

// For an object, a missing key leaves its target at the default and keys not in the list are never
// looked at. For an array, element i goes to field i: ["left", 10] as a position sets anchor and
// margin_top and leaves the rest at their defaults. Any other JSON kind, null included, fails.
bool read_record(const json& v, std::initializer_list<Field> fields) {
    if (v.is_object()) {
        for (const auto& field : fields) {
            auto it = v.find(field.key);
            if (it != v.end() && !field.read(*it)) return false;
        }
        return true;
    }
    if (v.is_array()) {
        // Checked first so that field++ below never runs past fields.end().
        if (v.size() > fields.size()) return false;
        auto field = fields.begin();
        for (const auto& element : v)
            if (!(field++)->read(element)) return false;
        return true;
    }
    return false;
}

// The reader writes through a reference, so its target must outlive it; every reader here is built
// and used within one read_record call.
Reader text(std::string& out) {
    return [&out](const json& v) {
        if (!v.is_string()) return false;
        out = v.get<std::string>();
        return true;
    };
}

Reader flag(bool& out) {
    return [&out](const json& v) {
        if (!v.is_boolean()) return false;
        out = v.get<bool>();
        return true;
    };
}

// Integers and floats both fit and are converted to double.
Reader number(double& out) {
    return [&out](const json& v) {
        if (!v.is_number()) return false;
        out = v.get<double>();
        return true;
    };
}

// A count (monitor index, history size): a non-negative integer. A float,
// even 1.0, does not fit; the front end keeps these fields whole.
Reader count(std::uint64_t& out) {
    return [&out](const json& v) {
        // Unsigned is tested first because a non-negative integer may be held as either kind. -3
        // fails, and 7 is stored as 7.
        if (v.is_number_unsigned()) {
            out = v.get<std::uint64_t>();
            return true;
        }
        if (v.is_number_integer()) {
            if (v.get<std::int64_t>() < 0) return false;
            out = static_cast<std::uint64_t>(v.get<std::int64_t>());
            return true;
        }
        return false;
    };
}

Reader texts(std::vector<std::string>& out) {
    return [&out](const json& v) {
        if (!v.is_array()) return false;
        // Cleared before filling, so a stored list is replaced rather than appended to. A bad
        // element leaves it partly filled, but the whole view is dropped then.
        out.clear();
        for (const auto& item : v) {
            if (!item.is_string()) return false;
            out.push_back(item.get<std::string>());
        }
        return true;
    };
}

bool read_position(const json& v, Position& p) {
    return read_record(v, {{"anchor", text(p.anchor)},
                           {"marginTop", number(p.margin_top)},
                           {"marginX", number(p.margin_x)},
                           {"customX", number(p.custom_x)},
                           {"monitor", count(p.monitor)}});
}

Reader position(Position& out) {
    return [&out](const json& v) { return read_position(v, out); };
}

Reader profiles(std::vector<Profile>& out) {
    return [&out](const json& v) {
        if (!v.is_array()) return false;
        out.clear();
        for (const auto& item : v) {
            // Each entry starts from Profile's defaults, so a key missing from one profile never
            // takes its value from the one before.
            Profile p;
            bool fits = read_record(item, {{"id", text(p.id)},
                                           {"name", text(p.name)},
                                           {"enabled", flag(p.enabled)},
                                           {"apps", texts(p.apps)},
                                           {"titles", texts(p.titles)},
                                           {"position", position(p.position)},
                                           {"fullscreen", text(p.fullscreen)},
                                           {"gamer", flag(p.gamer)}});
            if (!fits) return false;
            out.push_back(std::move(p));
        }
        return true;
    };
}

}  // namespace

Native native_from(const json& document) {
    Native n;
    Overlay& o = n.overlay;
    Clipboard& c = n.clipboard;
    bool fits = read_record(
        document,
        {{"position", position(n.position)},
         {"overlay",
          [&o](const json& v) {
              return read_record(v, {{"mode", text(o.mode)},
                                     {"apps", texts(o.apps)},
                                     {"hideFullscreen", flag(o.hide_fullscreen)},
                                     {"keepVisible", texts(o.keep_visible)}});
          }},
         {"music",
          [&n](const json& v) {
              return read_record(v, {{"allowOtherPlayers", flag(n.music.allow_other_players)}});
          }},
         {"clipboard",
          [&c](const json& v) {
              return read_record(
                  v, {{"enabled", flag(c.enabled)}, {"paused", flag(c.paused)}, {"maxItems", count(c.max_items)}});
          }},
         {"gamer",
          [&n](const json& v) {
              return read_record(v, {{"enabled", flag(n.gamer.enabled)}});
          }},
         {"profiles", profiles(n.profiles)}});
    // {"clipboard": {"maxItems": -1}} makes count fail, and a valid "position" elsewhere in the
    // same document is lost along with it.
    return fits ? n : Native{};
}

}  // namespace venno
