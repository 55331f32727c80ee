/*
 * Converts themes, backgrounds and layers between JSON and structs, and checks them. Decoding lays
 * the keys it finds over the values already in the struct, ignores unknown keys and throws a JSON
 * type error on a wrong type. Ranges and choices are left to validate, which also tidies names,
 * fonts and colours in place and throws CommandError at the first bad value. Serialising writes
 * every field, so a decoded record gains the keys it lacked. Code that stores outside input
 * decodes, validates, then serialises. A new field needs a line in the decoder, the checks and the
 * serialiser, or it is lost or unchecked.
 */
#include "themes/theme.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "core/errors.h"
#include "util/unicode.h"

namespace themes {
namespace {

// ---- decoding ------------------------------------------------------------------------

// Groups hold members and members hold nothing, so two levels of `children` is already
// invalid; anything much deeper is refused while decoding, before recursion gets costly.
constexpr int kMaxDecodeDepth = 8;

// Thrown as the JSON library's own exception type, so a caller that catches json::exception
// handles a wrong type and malformed text alike, as stored_or_default in store.cpp does.
[[noreturn]] void wrong_type(std::string_view key, std::string_view expected) {
  throw json::type_error::create(302, "`" + std::string(key) + "` must be " + std::string(expected), nullptr);
}

// Null means the key is absent. A key present with JSON null still gives a pointer, so null clears
// an optional field but is a type error for a plain one. The pointer refers into `j` and lasts
// only as long as it does.
const json* find(const json& j, const char* key) {
  const auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

// The get overloads are picked by the type of the field being filled. None of them coerces text,
// numbers and booleans into one another, and `out` is untouched when they throw.
void get(const json& v, const char* key, std::string& out) {
  if (!v.is_string()) wrong_type(key, "a string");
  out = v.get_ref<const std::string&>();
}

void get(const json& v, const char* key, bool& out) {
  if (!v.is_boolean()) wrong_type(key, "a boolean");
  out = v.get<bool>();
}

void get(const json& v, const char* key, std::int64_t& out) {
  // Unsigned numbers also count as integers in the JSON library, so this test must come first:
  // 9223372036854775807 passes, while one more would turn negative in the cast and is refused
  // here.
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) wrong_type(key, "a 64-bit integer");
    out = static_cast<std::int64_t>(v.get<std::uint64_t>());
    return;
  }
  // A number written with a fraction is refused even when it is whole, such as 3.0.
  if (!v.is_number_integer()) wrong_type(key, "an integer");
  out = v.get<std::int64_t>();
}

void get(const json& v, const char* key, double& out) {
  // Whole numbers are welcome here: 5 decodes as 5.0.
  if (!v.is_number()) wrong_type(key, "a number");
  out = v.get<double>();
}

// Optional values also take JSON null.
template <class T>
void get(const json& v, const char* key, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  // Decoded into a temporary, so a wrong type leaves the optional as it was.
  T value{};
  get(v, key, value);
  out = std::move(value);
}

// A missing key keeps the default already in `out`.
template <class T>
void read(const json& j, const char* key, T& out) {
  if (const json* v = find(j, key)) get(*v, key, out);
}

// Declared ahead because decode_layers and decode_layer call each other, once per level of
// nesting.
void decode_layer(const json& j, Layer& l, int depth);

void decode_layers(const json& v, const char* key, std::vector<Layer>& out, int depth) {
  if (!v.is_array()) wrong_type(key, "a list of layers");
  // The theme's own list is depth 0 and each `children` list is one deeper, so lists at depths 1
  // to 8 decode and one at depth 9 throws before its elements are looked at.
  if (depth > kMaxDecodeDepth) wrong_type(key, "nested at most " + std::to_string(kMaxDecodeDepth) + " levels deep");
  // A list that is present replaces the old one whole, even when it is empty; layers are not
  // merged by id.
  out.clear();
  out.reserve(v.size());
  for (const auto& e : v) {
    // A fresh Layer for each element, so a key missing from one layer takes the default and not
    // its neighbour's value.
    Layer l;
    decode_layer(e, l, depth + 1);
    out.push_back(std::move(l));
  }
}

// Each key is read on its own, whatever the layer's kind, so settings that the kind may not use
// survive a load and save.
void decode_layer(const json& j, Layer& l, int depth) {
  if (!j.is_object()) wrong_type("layers", "a list of layer objects");
  read(j, "id", l.id);
  read(j, "name", l.name);
  read(j, "kind", l.kind);
  read(j, "visible", l.visible);
  read(j, "locked", l.locked);
  read(j, "x", l.x);
  read(j, "y", l.y);
  read(j, "w", l.w);
  read(j, "h", l.h);
  read(j, "opacity", l.opacity);
  read(j, "rotation", l.rotation);
  read(j, "font", l.font);
  read(j, "weight", l.weight);
  read(j, "color", l.color);
  read(j, "align", l.align);
  read(j, "valign", l.valign);
  read(j, "shadow", l.shadow);
  read(j, "line_height", l.line_height);
  read(j, "size_mode", l.size_mode);
  read(j, "size", l.size);
  read(j, "shrink", l.shrink);
  read(j, "scale", l.scale);
  read(j, "fill_mode", l.fill_mode);
  read(j, "fill", l.fill);
  read(j, "fill2", l.fill2);
  read(j, "angle", l.angle);
  read(j, "fill_opacity", l.fill_opacity);
  read(j, "radius", l.radius);
  read(j, "border_color", l.border_color);
  read(j, "border_width", l.border_width);
  read(j, "border_style", l.border_style);
  read(j, "box_shadow", l.box_shadow);
  read(j, "pad", l.pad);
  read(j, "text", l.text);
  read(j, "layout", l.layout);
  read(j, "hide_when_empty", l.hide_when_empty);
  read(j, "shape", l.shape);
  read(j, "media_id", l.media_id);
  read(j, "fit", l.fit);
  read(j, "clock_format", l.clock_format);
  read(j, "show_seconds", l.show_seconds);
  read(j, "source", l.source);
  read(j, "next_lines", l.next_lines);
  read(j, "copyright_on", l.copyright_on);
  read(j, "direction", l.direction);
  read(j, "gap", l.gap);
  read(j, "grow", l.grow);
  // The depth passes through unchanged; decode_layers adds the one for the next level.
  if (const json* v = find(j, "children")) decode_layers(*v, "children", l.children, depth);
}

// ---- validation ----------------------------------------------------------------------

using core::CommandError;

// Bounds are printed in their shortest decimal form: 1, 2.5, -180, 0.5.
std::string shortest(double v) {
  // The shortest form of a double needs at most 24 characters, so the conversion cannot run out of
  // room and its error code is not looked at.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Written as a negated "inside" test so NaN fails too; infinities are outside any bound.
void check_range(double v, double lo, double hi, std::string_view label) {
  if (!(v >= lo && v <= hi))
    throw CommandError(std::string(label) + " must be between " + shortest(lo) + " and " + shortest(hi) + ".");
}

// The type of the first argument picks the overload, so whole-number fields keep exact comparison
// and the limits can be plain literals in both.
void check_range(std::int64_t v, std::int64_t lo, std::int64_t hi, std::string_view label) {
  if (v < lo || v > hi)
    throw CommandError(std::string(label) + " must be between " + std::to_string(lo) + " and " + std::to_string(hi) +
                       ".");
}

// The match is exact, case included: "Left" is not "left". The label completes the message, as in
// "Unknown alignment."
void check_choice(const std::string& v, std::span<const std::string_view> allowed, std::string_view label) {
  for (auto a : allowed)
    if (v == a) return;
  throw CommandError("Unknown " + std::string(label) + ".");
}

// Lets a call list its choices in braces. The span only borrows that list, which lives until the
// call has finished.
void check_choice(const std::string& v, std::initializer_list<std::string_view> allowed, std::string_view label) {
  check_choice(v, std::span<const std::string_view>(allowed.begin(), allowed.size()), label);
}

// Choices shared by several fields.
constexpr std::string_view kAligns[] = {"left", "center", "right"};
// Used for text shadows and for box shadows.
constexpr std::string_view kShadows[] = {"none", "soft", "strong"};
constexpr std::string_view kFits[] = {"cover", "contain", "stretch"};

// A font value ends up inside CSS, so the characters that could close a string, a
// declaration or a block (and control characters) are refused outright.
bool font_ok(std::string& font) {
  // The trimmed name is written back, so a font that passes is also stored without outer blanks.
  font = unicode::trim(font);
  if (font.empty()) return false;
  const std::u32string cps = unicode::to_u32(font);
  // Counted in code points, not bytes, so a name in an Indic script gets the same 80 characters as
  // a Latin one.
  if (cps.size() > 80) return false;
  for (char32_t c : cps) {
    // The second range covers DEL and the C1 controls, which lie above the printable ASCII
    // characters. Commas are not refused, so a list such as Arial, sans-serif passes.
    if (c < 32 || (c >= 127 && c <= 159)) return false;
    if (c == U'"' || c == U'\'' || c == U'\\' || c == U';' || c == U'{' || c == U'}' || c == U'<' || c == U'>')
      return false;
  }
  return true;
}

void check_font(std::string& font) {
  if (!font_ok(font)) throw CommandError("Unknown font.");
}

void check_weight(std::int64_t w) {
  if (w != 400 && w != 500 && w != 700) throw CommandError("Unknown font weight.");
}

// Trims and lower-cases in place; true when the result is "#" and six hex digits.
bool colour_ok(std::string& c) {
  c = unicode::trim(c);
  for (auto& ch : c)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // The length is settled before the loop reads positions 1 to 6. " #FF00Aa " has become "#ff00aa"
  // by now and passes; the short form "#fff" fails here.
  if (c.size() != 7 || c[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i) {
    const char ch = c[i];
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  }
  return true;
}

void check_colour(std::string& c, const char* message) {
  if (!colour_ok(c)) throw CommandError(message);
}

// Optional colours: blank means "none".
void check_optional_colour(std::optional<std::string>& c, const char* message) {
  if (!c) return;
  if (unicode::trim(*c).empty()) {
    c.reset();
    return;
  }
  check_colour(*c, message);
}

// Only ASCII passes, so 32 bytes are also 32 characters. Case is kept: "A1" and "a1" are two
// different ids.
bool id_ok(const std::string& id) {
  if (id.empty() || id.size() > 32) return false;
  for (char ch : id) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                    ch == '_';
    if (!ok) return false;
  }
  return true;
}

// Groups count as well as their members, so a group of three adds 4.
std::size_t count_layers(const std::vector<Layer>& layers) {
  std::size_t n = 0;
  for (const auto& l : layers) n += 1 + count_layers(l.children);
  return n;
}

// Checks one layer and tidies it in place; `member` is true for a layer inside a group. Apart from
// the box, every setting is checked whatever the kind, so a picture with a bad fill colour is
// refused too.
void validate_layer(Layer& l, bool member) {
  if (!id_ok(l.id)) throw CommandError("Invalid layer id.");
  check_choice(l.kind,
               {"group", "lyrics", "translit", "reference", "title", "next", "clock", "timer", "text", "copyright",
                "image", "shape"},
               "layer type");
  if (member && l.kind == "group") throw CommandError("A group can only hold text, shapes and pictures.");

  // Composed before counting, so a letter typed as base plus combining accent is measured in its
  // composed form where one exists.
  l.name = unicode::nfc(unicode::trim(l.name));
  if (unicode::length(l.name) > 40) throw CommandError("A layer name is limited to 40 characters.");

  // A member's own box is not checked and keeps whatever numbers were decoded, so code that reads
  // it cannot count on 0 to 100.
  if (!member) {
    check_range(l.x, 0, 100, "A layer: left");
    check_range(l.y, 0, 100, "A layer: top");
    check_range(l.w, 0.5, 100, "A layer: width");
    check_range(l.h, 0.5, 100, "A layer: height");
    // The extra 0.01 absorbs rounding in the two numbers: 33.335 + 66.67 = 100.005 passes, 33.4 +
    // 66.7 = 100.1 does not.
    if (l.x + l.w > 100.01 || l.y + l.h > 100.01) throw CommandError("A layer must stay inside the screen.");
  }
  check_range(l.opacity, 0, 100, "Opacity");
  check_range(l.rotation, -180, 180, "Rotation");

  // An unset optional skips its check and stays unset. A set one is passed by reference, so the
  // trimmed font lands back in the layer.
  if (l.font) check_font(*l.font);
  if (l.weight) check_weight(*l.weight);
  if (l.align) check_choice(*l.align, kAligns, "alignment");
  if (l.valign) check_choice(*l.valign, {"top", "middle", "bottom"}, "vertical position");
  if (l.shadow) check_choice(*l.shadow, kShadows, "shadow");

  check_optional_colour(l.color, "Choose a valid text colour.");
  if (l.line_height) check_range(*l.line_height, 1, 2.5, "Line spacing");

  check_choice(l.size_mode, {"auto", "fixed"}, "size option");
  check_range(l.size, 1, 40, "Text size");
  check_range(l.scale, 20, 200, "Text size");

  check_choice(l.fill_mode, {"none", "solid", "gradient"}, "fill");
  check_colour(l.fill, "Choose a valid fill colour.");
  check_colour(l.fill2, "Choose a valid fill colour.");
  check_range(l.angle, 0, 360, "Gradient angle");
  check_range(l.fill_opacity, 0, 100, "Fill opacity");
  check_range(l.radius, 0, 200, "Corner radius");

  check_optional_colour(l.border_color, "Choose a valid border colour.");
  check_range(l.border_width, 0, 20, "Border width");
  check_choice(l.border_style, {"solid", "dashed"}, "border style");
  check_choice(l.box_shadow, kShadows, "shadow");
  check_range(l.pad, 0, 20, "Padding");

  // Counted as typed, before normalising, so the limit matches what the editor shows.
  if (unicode::length(l.text) > 500) throw CommandError("Layer text is limited to 500 characters.");
  l.text = unicode::nfc(unicode::crlf_to_lf(l.text));

  check_choice(l.layout, {"row", "column"}, "layout");
  check_choice(l.shape, {"rectangle", "ellipse", "triangle", "line", "arrow"}, "shape");
  check_choice(l.fit, kFits, "fit option");
  check_choice(l.clock_format, {"24h", "12h"}, "clock format");
  check_choice(l.source, {"item", "event"}, "title source");
  check_choice(l.next_lines, {"full", "first"}, "next slide option");
  check_choice(l.copyright_on, {"first", "last", "every", "never"}, "copyright slides option");
  check_choice(l.direction, {"column", "row"}, "direction");
  check_range(l.gap, 0, 10, "Gap");
  check_range(l.grow, 1, 10, "Width share");

  // An empty group is valid. Members can be neither groups nor holders of children, so this
  // recursion goes one level down and stops.
  if (!l.children.empty()) {
    if (l.kind != "group" || member) throw CommandError("Only a group can hold layers.");
    if (l.children.size() > 8) throw CommandError("A group can hold at most 8 layers.");
    for (auto& c : l.children) validate_layer(c, true);
  }
}

// The views point into the layers' own id strings, so the layers must not change while `out` is in
// use.
void collect_ids(const std::vector<Layer>& layers, std::vector<std::string_view>& out) {
  for (const auto& l : layers) {
    out.push_back(l.id);
    collect_ids(l.children, out);
  }
}

// ---- serialisation -------------------------------------------------------------------

Layer plain_member(const char* id, const char* kind) {
  Layer l;
  l.id = id;
  l.kind = kind;
  // The box is left at the struct's defaults, since validate_layer does not check it for a member.
  l.fill_mode = "none";
  l.size_mode = "auto";
  return l;
}

}  // namespace

// One text group holding lyrics, transliteration and reference, in that order. The box stays
// inside the screen (5 + 90 = 95, 4 + 92 = 96), and the four ids must stay distinct or validate
// refuses the theme.
std::vector<Layer> default_layers() {
  Layer g;
  g.id = "g1";
  g.name = "Text";
  g.kind = "group";
  g.fill_mode = "none";
  g.size_mode = "auto";
  g.x = 5;
  g.y = 4;
  g.w = 90;
  g.h = 92;
  Layer translit = plain_member("t2", "translit");
  translit.opacity = 80;
  translit.scale = 62;
  Layer reference = plain_member("t3", "reference");
  reference.opacity = 85;
  reference.scale = 50;
  g.children = {plain_member("t1", "lyrics"), translit, reference};
  return {g};
}

Layer copyright_layer() {
  Layer l;
  l.id = "c1";
  l.name = "Copyright";
  l.kind = "copyright";
  l.fill_mode = "none";
  l.x = 4;
  l.y = 96;
  l.w = 92;
  l.h = 3.5;
  l.opacity = 80;
  l.weight = 400;
  l.size = 2.2;
  l.valign = "bottom";
  return l;
}

void from_json(const json& j, Background& b) {
  if (!j.is_object()) wrong_type("background", "an object");
  read(j, "mode", b.mode);
  read(j, "color", b.color);
  read(j, "color2", b.color2);
  read(j, "angle", b.angle);
  read(j, "media_id", b.media_id);
  read(j, "fit", b.fit);
  read(j, "dim", b.dim);
}

// Starts at depth 0, so the children of a layer decoded alone may nest as deep as a theme's own
// list.
void from_json(const json& j, Layer& l) { decode_layer(j, l, 0); }

void from_json(const json& j, Theme& t) {
  if (!j.is_object()) wrong_type("theme", "an object");
  read(j, "font", t.font);
  read(j, "weight", t.weight);
  read(j, "color", t.color);
  read(j, "align", t.align);
  read(j, "shadow", t.shadow);
  read(j, "line_height", t.line_height);
  read(j, "transition", t.transition);
  read(j, "transition_ms", t.transition_ms);
  // A partial background is laid over the existing one key by key, whereas `layers` below replaces
  // the whole list.
  if (const json* v = find(j, "background")) from_json(*v, t.background);
  if (const json* v = find(j, "layers")) decode_layers(*v, "layers", t.layers, 0);
}

// Starts from a default Theme, so an old record with missing keys still decodes, and a throw
// halfway leaves no half-filled theme behind. The result is not validated yet.
Theme decode_theme(const json& j) {
  Theme t;
  from_json(j, t);
  return t;
}

void to_json(ordered_json& j, const Background& b) {
  j = ordered_json::object();
  j["mode"] = b.mode;
  j["color"] = b.color;
  j["color2"] = b.color2;
  j["angle"] = b.angle;
  j["media_id"] = opt(b.media_id);
  j["fit"] = b.fit;
  j["dim"] = b.dim;
}

// Every key is written, defaults included. In store.cpp add_copyright_lines compares themes by
// this text, so a field left out here would be lost on saving and a change to it would go
// unnoticed.
void to_json(ordered_json& j, const Layer& l) {
  j = ordered_json::object();
  j["id"] = l.id;
  j["name"] = l.name;
  j["kind"] = l.kind;
  j["visible"] = l.visible;
  j["locked"] = l.locked;
  j["x"] = l.x;
  j["y"] = l.y;
  j["w"] = l.w;
  j["h"] = l.h;
  j["opacity"] = l.opacity;
  j["rotation"] = l.rotation;
  j["font"] = opt(l.font);
  j["weight"] = opt(l.weight);
  j["color"] = opt(l.color);
  j["align"] = opt(l.align);
  j["valign"] = opt(l.valign);
  j["shadow"] = opt(l.shadow);
  j["line_height"] = opt(l.line_height);
  j["size_mode"] = l.size_mode;
  j["size"] = l.size;
  j["shrink"] = l.shrink;
  j["scale"] = l.scale;
  j["fill_mode"] = l.fill_mode;
  j["fill"] = l.fill;
  j["fill2"] = l.fill2;
  j["angle"] = l.angle;
  j["fill_opacity"] = l.fill_opacity;
  j["radius"] = l.radius;
  j["border_color"] = opt(l.border_color);
  j["border_width"] = l.border_width;
  j["border_style"] = l.border_style;
  j["box_shadow"] = l.box_shadow;
  j["pad"] = l.pad;
  j["text"] = l.text;
  j["layout"] = l.layout;
  j["hide_when_empty"] = l.hide_when_empty;
  j["shape"] = l.shape;
  j["media_id"] = opt(l.media_id);
  j["fit"] = l.fit;
  j["clock_format"] = l.clock_format;
  j["show_seconds"] = l.show_seconds;
  j["source"] = l.source;
  j["next_lines"] = l.next_lines;
  j["copyright_on"] = l.copyright_on;
  j["direction"] = l.direction;
  j["gap"] = l.gap;
  j["grow"] = l.grow;
  // Made an array explicitly: a default JSON value is null, and a layer without children would
  // then be written as null, which decode_layers refuses.
  ordered_json children = ordered_json::array();
  for (const auto& c : l.children) children.push_back(c);
  j["children"] = std::move(children);
}

void to_json(ordered_json& j, const Theme& t) {
  j = ordered_json::object();
  j["font"] = t.font;
  j["weight"] = t.weight;
  j["color"] = t.color;
  j["align"] = t.align;
  j["shadow"] = t.shadow;
  j["line_height"] = t.line_height;
  j["transition"] = t.transition;
  j["transition_ms"] = t.transition_ms;
  j["background"] = t.background;
  // An explicit array for the same reason, so a theme without layers reads back as one without
  // layers.
  ordered_json layers = ordered_json::array();
  for (const auto& l : t.layers) layers.push_back(l);
  j["layers"] = std::move(layers);
}

// Changes `t` as it goes, so after a throw some fields may be tidied and others not; pass a copy
// when the original matters. Background settings are checked in every mode, not only the one that
// uses them.
void validate(Theme& t) {
  check_font(t.font);
  check_weight(t.weight);
  check_choice(t.align, kAligns, "alignment");
  check_choice(t.shadow, kShadows, "shadow");
  check_colour(t.color, "Choose a valid text colour.");
  check_range(t.line_height, 1, 2.5, "Line spacing");
  check_choice(t.transition, {"none", "fade", "slide", "slideleft", "slideright", "zoom"}, "transition");
  check_range(t.transition_ms, 0, 3000, "Transition speed");

  auto& b = t.background;
  check_choice(b.mode, {"inherit", "color", "gradient", "image"}, "background");
  check_colour(b.color, "Choose a valid background colour.");
  check_colour(b.color2, "Choose a valid background colour.");
  check_range(b.angle, 0, 360, "Gradient angle");
  check_choice(b.fit, kFits, "fit option");
  check_range(b.dim, 0, 80, "Dimming");

  // The limit takes in members: six full groups make 6 × 9 = 54 layers and pass, seven make 63 and
  // do not.
  if (count_layers(t.layers) > 60) throw CommandError("A theme can have at most 60 layers.");
  for (auto& l : t.layers) validate_layer(l, false);

  std::vector<std::string_view> ids;
  collect_ids(t.layers, ids);
  // Sorting puts equal ids side by side, which adjacent_find needs since it compares neighbours
  // only. Groups and members share one set of ids, so a member may not reuse an id from another
  // group.
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) throw CommandError("Two layers have the same id.");
}

// Returns the name to store: "  Evening " becomes "Evening", and a blank name throws. Length is
// not limited, and a name already in use is not noticed here.
std::string normalise_theme_name(const std::string& name) {
  std::string clean = unicode::nfc(unicode::trim(name));
  if (clean.empty()) throw core::CommandError("Give the theme a name.");
  return clean;
}

}  // namespace themes
