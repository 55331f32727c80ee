// The theme record: decoding with defaults, validation order and messages, normalisation
// and serialisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.h"
#include "themes/builtin.h"
#include "themes/theme.h"

using themes::Layer;
using themes::Theme;

namespace {

// The message validation fails with, or "" when the theme passes.
std::string failure_of(Theme t) {
  // Validation rewrites the theme in place as it checks, but this function holds a copy, so the
  // caller's theme keeps its old spelling. A test that wants the normalised values has to call
  // validate itself, as ColoursNamesAndTexts does.
  try {
    themes::validate(t);
    return "";
  } catch (const core::CommandError& e) {
    // Only a CommandError becomes text. Any other exception leaves the function and fails the
    // running test, so a wrong exception type can't pass for a message.
    return e.what();
  }
}

// Decoding happens before the other overload enters its try block, so a json::type_error is not
// turned into a message. Cases that go through here need values of the right type and may only
// break validation rules.
std::string failure_of(const json& j) { return failure_of(themes::decode_theme(j)); }

// The parameter is ordered_json because that type iterates in insertion order, the order the
// serialiser wrote. Plain json sorts its keys, and a record-order check against it would prove
// nothing.
std::vector<std::string> keys_of(const ordered_json& j) {
  std::vector<std::string> out;
  for (const auto& [k, v] : j.items()) out.push_back(k);
  return out;
}

// A theme with one top-level layer given as JSON (id defaults to "a").
json with_layer(json layer) {
  // An id that is present stays, even an empty or malformed one. The id cases in MessagesInOrder
  // rely on that: {"id", ""} must reach validation as it is and not turn into "a".
  if (!layer.contains("id")) layer["id"] = "a";
  return json{{"layers", json::array({layer})}};
}

// The prefix names the group as well as its members: group_of(2, "a") gives the group "g-a" with
// members "a0" and "a1". Several groups in one theme need different prefixes, because ids must be
// unique across the whole theme and not just within a group.
json group_of(int members, const std::string& prefix = "m") {
  json g = {{"id", "g-" + prefix}, {"kind", "group"}, {"x", 0}, {"y", 0}, {"w", 50}, {"h", 50}};
  // Set before the loop so that a group of zero members would still carry an empty list.
  g["children"] = json::array();
  for (int i = 0; i < members; ++i) g["children"].push_back({{"id", prefix + std::to_string(i)}, {"kind", "text"}});
  return g;
}

}  // namespace

// The Default theme is the record's defaults with the copyright line at the end, which a
// theme stored without layers does not gain.
TEST(ThemeDecode, EmptyObjectIsTheDefaultThemeWithoutItsCopyrightLine) {
  const auto builtins = themes::builtin_themes();
  ASSERT_EQ(builtins.front().first, "Default");
  Theme want = themes::decode_theme(json::object());
  ASSERT_EQ(want.layers.size(), 1u);
  want.layers.push_back(themes::copyright_layer());
  // Comparing the serialised forms covers each field that is written out, and with ordered_json
  // the key order has to agree as well.
  EXPECT_EQ(ordered_json(want), builtins.front().second);
}

// Every built-in theme for the congregation ends with one copyright line on the last slide,
// small at the foot; the stage display has none. The layers before it are what they were.
TEST(BuiltinThemes, EndWithTheCopyrightLine) {
  for (const auto& [name, theme] : themes::builtin_theme_records()) {
    SCOPED_TRACE(name);
    const auto lines = std::count_if(theme.layers.begin(), theme.layers.end(),
                                     [](const themes::Layer& l) { return l.kind == "copyright"; });
    // The exception is matched by the exact name. Under another name the same theme would have to
    // meet the rules for the congregation's themes below.
    if (name == "Stage display") {
      EXPECT_EQ(lines, 0);
      continue;
    }
    // Fatal on purpose, since back() needs at least one layer. It ends the whole test, so themes
    // later in the list go unchecked until this one is mended.
    ASSERT_EQ(lines, 1);
    const themes::Layer& c = theme.layers.back();
    EXPECT_EQ(c.kind, "copyright");
    EXPECT_EQ(c.copyright_on, "last");
    EXPECT_GE(c.y, 95);
    // Top and height are added because the limit concerns the lower edge: with y at 95 the line
    // may be at most 5 high.
    EXPECT_LE(c.y + c.h, 100);
    EXPECT_LE(c.size, 3);
    EXPECT_EQ(c.id, "c1");
    // The record is const in this loop and validate writes to its argument, so it gets a copy.
    Theme checked = theme;
    EXPECT_NO_THROW(themes::validate(checked));
  }
}

TEST(ThemeDecode, WritesEveryKeyInRecordOrder) {
  // An image layer is used, yet the list expected below also holds text, clock and group keys: the
  // full set is written whatever the kind. A new layer field has to be added to that list at its
  // place in the record.
  Theme t = themes::decode_theme(with_layer({{"id", "x1"}, {"kind", "image"}}));
  const ordered_json j = t;
  EXPECT_EQ(keys_of(j), (std::vector<std::string>{"font", "weight", "color", "align", "shadow", "line_height",
                                                  "transition", "transition_ms", "background", "layers"}));
  EXPECT_EQ(keys_of(j["background"]),
            (std::vector<std::string>{"mode", "color", "color2", "angle", "media_id", "fit", "dim"}));
  EXPECT_EQ(keys_of(j["layers"][0]),
            (std::vector<std::string>{
                "id",           "name",         "kind",       "visible",     "locked",       "x",
                "y",            "w",            "h",          "opacity",     "rotation",     "font",
                "weight",       "color",        "align",      "valign",      "shadow",       "line_height",
                "size_mode",    "size",         "shrink",     "scale",       "fill_mode",    "fill",
                "fill2",        "angle",        "fill_opacity", "radius",    "border_color", "border_width",
                "border_style", "box_shadow",   "pad",        "text",        "layout",       "hide_when_empty",
                "shape",        "media_id",     "fit",        "clock_format", "show_seconds", "source",
                "next_lines",   "copyright_on", "direction",  "gap",         "grow",         "children"}));
  // Absent optionals are written as null, not left out.
  EXPECT_TRUE(j["layers"][0]["font"].is_null());
  // Null even though the layer is an image: a picture without media decodes without error.
  EXPECT_TRUE(j["layers"][0]["media_id"].is_null());
  EXPECT_TRUE(j["background"]["media_id"].is_null());
}

TEST(ThemeDecode, LayerWithOnlyIdAndKindGetsDefaults) {
  const Theme t = themes::decode_theme(with_layer({{"id", "x1"}, {"kind", "text"}}));
  ASSERT_EQ(t.layers.size(), 1u);
  // A default-constructed Layer is the yardstick, so changing a default in the record doesn't
  // break this test. It fails only if decoding and the record disagree.
  Layer want;
  want.id = "x1";
  want.kind = "text";
  EXPECT_EQ(ordered_json(t.layers[0]), ordered_json(want));
  // A layer without a kind is a shape.
  EXPECT_EQ(themes::decode_theme(with_layer(json::object())).layers[0].kind, "shape");
}

TEST(ThemeDecode, UnknownKeysAreIgnoredAndNullClearsOptionals) {
  const Theme t = themes::decode_theme(
      {{"extra", 1}, {"layers", {{{"id", "a"}, {"url", "asset://x"}, {"font", nullptr}, {"media_id", 7}}}}});
  // An explicit null ends up the same as an absent key: the optional holds no value.
  EXPECT_FALSE(t.layers[0].font.has_value());
  EXPECT_EQ(t.layers[0].media_id, 7);
  // Numbers may be given as integers or fractions; integers must be whole.
  EXPECT_EQ(themes::decode_theme({{"line_height", 2}}).line_height, 2.0);
}

// These faults surface as json::type_error while decoding, before any rule of validate runs. The
// value 18446744073709551615 is 2^64 - 1, which a plain conversion to a signed integer could wrap
// to -1; it has to be refused instead. The nested "children" case shows that members are checked
// as strictly as top-level layers, and the last two cases are documents that aren't objects at
// all.
TEST(ThemeDecode, WrongTypesAreErrors) {
  const json cases[] = {
      {{"font", 5}},
      {{"weight", 500.5}},
      {{"weight", "500"}},
      {{"weight", nullptr}},  // only the optional fields take null
      {{"weight", 18446744073709551615ull}},
      {{"line_height", "1.5"}},
      {{"background", json::array()}},
      {{"background", {{"media_id", "3"}}}},
      {{"layers", json::object()}},
      {{"layers", nullptr}},
      {{"layers", {1}}},
      {{"layers", {{{"visible", 1}}}}},
      {{"layers", {{{"children", {{{"x", "1"}}}}}}}},
      json::array(),
      "theme",
  };
  for (const auto& c : cases) {
    // The cases carry no names, so the JSON itself identifies the one that failed.
    SCOPED_TRACE(c.dump());
    EXPECT_THROW(themes::decode_theme(c), json::type_error);
  }
}

TEST(ThemeDecode, DeepNestingIsRefusedWithoutRecursingForever) {
  // As hostile input arrives: parsed text, nested far deeper than any valid theme.
  std::string text = "{\"layers\":[";
  // Each pass opens an object and an array, and the next loop closes both. The text must balance:
  // if it didn't, json::parse would throw a parse_error and decode_theme would never be reached.
  for (int i = 0; i < 100000; ++i) text += "{\"children\":[";
  for (int i = 0; i < 100000; ++i) text += "]}";
  text += "]}";
  // Plain json::parse is used and not parse_outside_json, whose depth limit would stop the text
  // first. What is tested here is the refusal by decode_theme itself, which must come before
  // recursion uses up the stack.
  EXPECT_THROW(themes::decode_theme(json::parse(text)), json::type_error);
}

TEST(ThemeValidate, BuiltinThemesPassUnchanged) {
  for (const auto& [name, theme] : themes::builtin_theme_records()) {
    SCOPED_TRACE(name);
    Theme t = theme;
    EXPECT_EQ(failure_of(t), "");
    // The call above worked on a copy, so this one is what could change t. Equality afterwards
    // means the built-in records are already in normal form: colours in lower case, names trimmed,
    // texts composed.
    themes::validate(t);
    EXPECT_EQ(ordered_json(t), ordered_json(theme));
  }
}

// Most layer cases give no kind and so test a shape, which shows that fields are checked even
// where the kind has no use for them, such as clock_format or gap. Some values isolate a single
// rule: "ffffff0" has the seven characters of a valid colour and fails only for want of the #. The
// C1 case is split into two literals because a hex escape runs on as long as hex digits follow,
// and would otherwise take in the "b".
TEST(ThemeValidate, MessagesInOrder) {
  const struct {
    const char* what;
    // Kept as JSON, so that each case passes through decoding and gets the record's defaults for
    // whatever it leaves out. A default that broke a rule would show up here as the wrong message.
    json theme;
    // Empty means the theme must pass. The case of the member outside the screen uses this: 60 +
    // 40.02 is refused for a top-level layer but accepted for a layer in a group.
    std::string message;
  } cases[] = {
      // Theme fields.
      {"blank font", {{"font", "  "}}, "Unknown font."},
      {"font with a quote", {{"font", "Noto\"Sans"}}, "Unknown font."},
      {"font with a brace", {{"font", "a}b"}}, "Unknown font."},
      {"font with a control character", {{"font", "a\x01"}}, "Unknown font."},
      {"font with a C1 control", {{"font", "a\xc2\x80" "b"}}, "Unknown font."},
      {"font of 81 characters", {{"font", std::string(81, 'f')}}, "Unknown font."},
      {"weight", {{"weight", 600}}, "Unknown font weight."},
      {"font before weight", {{"font", ""}, {"weight", 1}}, "Unknown font."},
      {"align", {{"align", "justify"}}, "Unknown alignment."},
      {"shadow", {{"shadow", "hard"}}, "Unknown shadow."},
      {"empty colour", {{"color", ""}}, "Choose a valid text colour."},
      {"short colour", {{"color", "#fff"}}, "Choose a valid text colour."},
      {"colour without #", {{"color", "ffffff0"}}, "Choose a valid text colour."},
      {"colour not hex", {{"color", "#ggffff"}}, "Choose a valid text colour."},
      {"line spacing", {{"line_height", 2.6}}, "Line spacing must be between 1 and 2.5."},
      {"line spacing low", {{"line_height", 0.99}}, "Line spacing must be between 1 and 2.5."},
      {"transition", {{"transition", "wipe"}}, "Unknown transition."},
      {"transition speed", {{"transition_ms", 3001}}, "Transition speed must be between 0 and 3000."},
      {"background mode", {{"background", {{"mode", "video"}}}}, "Unknown background."},
      {"unused background colour", {{"background", {{"color2", "blue"}}}}, "Choose a valid background colour."},
      {"background angle", {{"background", {{"angle", -1}}}}, "Gradient angle must be between 0 and 360."},
      {"background fit", {{"background", {{"fit", "tile"}}}}, "Unknown fit option."},
      {"dimming", {{"background", {{"dim", 81}}}}, "Dimming must be between 0 and 80."},
      // Layer fields.
      {"missing id", {{"layers", {{{"kind", "text"}}}}}, "Invalid layer id."},
      {"id with a space", with_layer({{"id", "a b"}}), "Invalid layer id."},
      {"id of 33 characters", with_layer({{"id", std::string(33, 'a')}}), "Invalid layer id."},
      {"non-ASCII id", with_layer({{"id", "\xc3\xa9"}}), "Invalid layer id."},
      {"kind", with_layer({{"kind", "video"}}), "Unknown layer type."},
      {"name of 41 characters", with_layer({{"name", std::string(41, 'n')}}), "A layer name is limited to 40 characters."},
      {"left", with_layer({{"x", -0.1}}), "A layer: left must be between 0 and 100."},
      {"top", with_layer({{"y", 101}}), "A layer: top must be between 0 and 100."},
      {"width", with_layer({{"w", 0.4}}), "A layer: width must be between 0.5 and 100."},
      {"height", with_layer({{"h", 0}}), "A layer: height must be between 0.5 and 100."},
      {"right edge", with_layer({{"x", 60}, {"w", 40.02}}), "A layer must stay inside the screen."},
      {"bottom edge", with_layer({{"y", 90}, {"h", 10.02}}), "A layer must stay inside the screen."},
      {"opacity", with_layer({{"opacity", 101}}), "Opacity must be between 0 and 100."},
      {"rotation", with_layer({{"rotation", -181}}), "Rotation must be between -180 and 180."},
      {"layer font", with_layer({{"font", "a<b"}}), "Unknown font."},
      {"layer weight", with_layer({{"weight", 300}}), "Unknown font weight."},
      {"layer align", with_layer({{"align", "middle"}}), "Unknown alignment."},
      {"valign", with_layer({{"valign", "center"}}), "Unknown vertical position."},
      {"layer shadow", with_layer({{"shadow", "x"}}), "Unknown shadow."},
      {"layer colour", with_layer({{"color", "red"}}), "Choose a valid text colour."},
      {"layer line spacing", with_layer({{"line_height", 3}}), "Line spacing must be between 1 and 2.5."},
      {"size option", with_layer({{"size_mode", "fit"}}), "Unknown size option."},
      {"size", with_layer({{"size", 41}}), "Text size must be between 1 and 40."},
      {"scale", with_layer({{"scale", 19}}), "Text size must be between 20 and 200."},
      {"fill mode", with_layer({{"fill_mode", "pattern"}}), "Unknown fill."},
      {"fill", with_layer({{"fill", ""}}), "Choose a valid fill colour."},
      {"fill2", with_layer({{"fill2", "#12345"}}), "Choose a valid fill colour."},
      {"angle", with_layer({{"angle", 361}}), "Gradient angle must be between 0 and 360."},
      {"fill opacity", with_layer({{"fill_opacity", -1}}), "Fill opacity must be between 0 and 100."},
      {"radius", with_layer({{"radius", 201}}), "Corner radius must be between 0 and 200."},
      {"border colour", with_layer({{"border_color", "#1234567"}}), "Choose a valid border colour."},
      {"border width", with_layer({{"border_width", 21}}), "Border width must be between 0 and 20."},
      {"border style", with_layer({{"border_style", "dotted"}}), "Unknown border style."},
      {"box shadow", with_layer({{"box_shadow", "hard"}}), "Unknown shadow."},
      {"pad", with_layer({{"pad", 20.5}}), "Padding must be between 0 and 20."},
      {"text", with_layer({{"text", std::string(501, 't')}}), "Layer text is limited to 500 characters."},
      {"layout", with_layer({{"layout", "grid"}}), "Unknown layout."},
      {"shape", with_layer({{"shape", "star"}}), "Unknown shape."},
      {"fit", with_layer({{"fit", "tile"}}), "Unknown fit option."},
      {"clock format", with_layer({{"clock_format", "24"}}), "Unknown clock format."},
      {"title source", with_layer({{"source", "song"}}), "Unknown title source."},
      {"next lines", with_layer({{"next_lines", "last"}}), "Unknown next slide option."},
      {"copyright slides", with_layer({{"kind", "copyright"}, {"copyright_on", "middle"}}),
       "Unknown copyright slides option."},
      {"direction", with_layer({{"direction", "diagonal"}}), "Unknown direction."},
      {"gap", with_layer({{"gap", 10.5}}), "Gap must be between 0 and 10."},
      {"grow", with_layer({{"grow", 0}}), "Width share must be between 1 and 10."},
      // Order: the first failing rule wins.
      {"id before kind", with_layer({{"id", ""}, {"kind", "video"}}), "Invalid layer id."},
      {"placement before opacity", with_layer({{"x", 200}, {"opacity", 200}}), "A layer: left must be between 0 and 100."},
      {"theme before layers", {{"color", "x"}, {"layers", {{{"kind", "text"}}}}}, "Choose a valid text colour."},
      // Groups and members.
      {"shape with children", with_layer({{"kind", "shape"}, {"children", {{{"id", "c"}, {"kind", "text"}}}}}),
       "Only a group can hold layers."},
      {"group in a group", {{"layers", {{{"id", "g"}, {"kind", "group"}, {"children", {{{"id", "h"}, {"kind", "group"}, {"children", {{{"id", "t"}, {"kind", "text"}}}}}}}}}}},
       "A group can only hold text, shapes and pictures."},
      {"member with children", {{"layers", {{{"id", "g"}, {"kind", "group"}, {"children", {{{"id", "h"}, {"kind", "shape"}, {"children", {{{"id", "t"}, {"kind", "text"}}}}}}}}}}},
       "Only a group can hold layers."},
      {"nine members", {{"layers", {group_of(9)}}}, "A group can hold at most 8 layers."},
      {"eight members", {{"layers", {group_of(8)}}}, ""},
      {"member outside the screen", {{"layers", {{{"id", "g"}, {"kind", "group"}, {"children", {{{"id", "m"}, {"kind", "text"}, {"x", 60}, {"w", 40.02}}}}}}}}, ""},
      {"ids shared across groups", {{"layers", {group_of(2, "a"), {{"id", "g2"}, {"kind", "group"}, {"children", {{{"id", "a1"}, {"kind", "text"}}}}}}}},
       "Two layers have the same id."},
      {"group and member share an id", {{"layers", {{{"id", "g"}, {"kind", "group"}, {"children", {{{"id", "g"}, {"kind", "text"}}}}}}}},
       "Two layers have the same id."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole message is compared, which is how the order of the checks is pinned: with x and
    // opacity both at 200, only the complaint about the left edge may come back.
    EXPECT_EQ(failure_of(c.theme), c.message);
  }
}

// These are the accepted sides of the limits in MessagesInOrder. The screen edge has a small
// tolerance: 60 + 40.01 = 100.01 passes here, while 60 + 40.02 = 100.02 fails there, so the
// cut-off lies between the two.
TEST(ThemeValidate, BoundariesPass) {
  const json cases[] = {
      with_layer({{"x", 60}, {"w", 40.01}}),
      with_layer({{"x", 0}, {"y", 0}, {"w", 100}, {"h", 100}}),
      with_layer({{"rotation", -180}, {"opacity", 0}, {"size", 40}, {"scale", 200}, {"gap", 0}, {"grow", 10}}),
      {{"line_height", 2.5}, {"transition_ms", 0}, {"background", {{"angle", 360}, {"dim", 80}}}},
      with_layer({{"name", std::string(40, 'n')}, {"text", std::string(500, 't')}, {"id", std::string(32, '_')}}),
      with_layer({{"font", std::string(80, 'f')}}),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dump());
    EXPECT_EQ(failure_of(c), "");
  }
}

// Any ordered comparison with NaN is false, so a check written as "below the minimum or above the
// maximum" would let it through. The range checks have to demand that the value lies inside. JSON
// has no notation for these values, hence the setters that write straight into the record.
TEST(ThemeValidate, NotANumberAndInfinityFailRangeChecks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*set)(Theme&, double);
    const char* message;
  } cases[] = {
      {"line spacing", [](Theme& t, double v) { t.line_height = v; }, "Line spacing must be between 1 and 2.5."},
      {"left", [](Theme& t, double v) { t.layers[0].x = v; }, "A layer: left must be between 0 and 100."},
      {"width", [](Theme& t, double v) { t.layers[0].w = v; }, "A layer: width must be between 0.5 and 100."},
      {"member size", [](Theme& t, double v) { t.layers[0].children[0].size = v; }, "Text size must be between 1 and 40."},
      {"layer spacing", [](Theme& t, double v) { t.layers[0].line_height = v; }, "Line spacing must be between 1 and 2.5."},
      {"gap", [](Theme& t, double v) { t.layers[0].gap = v; }, "Gap must be between 0 and 10."},
  };
  for (const auto& c : cases) {
    for (double v : {nan, inf, -inf}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(v));
      // A new theme for each value, so one bad field can't hide another. The setters index
      // layers[0] and children[0], so the default theme must keep a first layer with at least one
      // member.
      Theme t;
      c.set(t, v);
      EXPECT_EQ(failure_of(t), c.message);
    }
  }
}

TEST(ThemeValidate, SixtyLayersInAll) {
  // Seven groups of eight members each and their seven groups: 63 layers, every group
  // within its own limit.
  json over = json::array();
  // The group number goes into the prefix to keep all 63 ids distinct ("g0m0", "g1m0" and so on).
  // With repeated ids the theme would break a second rule as well, and the message would depend on
  // which is checked first.
  for (int g = 0; g < 7; ++g) over.push_back(group_of(8, "g" + std::to_string(g) + "m"));
  EXPECT_EQ(failure_of(json{{"layers", over}}), "A theme can have at most 60 layers.");

  // Exactly 60: six groups of eight and their six groups (54), plus six single layers.
  json exact = json::array();
  for (int g = 0; g < 6; ++g) exact.push_back(group_of(8, "g" + std::to_string(g) + "m"));
  // An id is enough for a single layer: the kind falls back to shape and the default placement is
  // valid.
  for (int i = 0; i < 6; ++i) exact.push_back({{"id", "s" + std::to_string(i)}});
  EXPECT_EQ(failure_of(json{{"layers", exact}}), "");
  // The 61st layer, the smallest excess there is. Together with the line above it fixes the limit
  // at exactly 60, members included.
  exact.push_back({{"id", "s6"}});
  EXPECT_EQ(failure_of(json{{"layers", exact}}), "A theme can have at most 60 layers.");
}

TEST(ThemeNormalise, ColoursNamesAndTexts) {
  Theme t = themes::decode_theme({
      {"color", " #ABCDEF "},
      {"font", "  DejaVu Sans "},
      {"background", {{"color", "#00FF00"}, {"color2", "\t#AbCdEf"}}},
      {"layers",
       {{{"id", "a"},
         {"name", "  Cafe\xcc\x81  "},               // "Café" with a combining accent
         {"text", " Line one\r\nCafe\xcc\x81 "},     // text keeps its spaces
         {"color", "  "},
         {"border_color", ""},
         {"fill", "#FFFFFF"},
         {"fill2", " #0B1D3A"}},
        {{"id", "b"}, {"color", "#FFE066"}, {"border_color", " #000000 "}}}},
  });
  // A failure shows its message here and stops the test, where the call below would only throw.
  // This check leaves t as decoded; the next line does the normalising.
  ASSERT_EQ(failure_of(t), "");
  themes::validate(t);
  EXPECT_EQ(t.color, "#abcdef");
  EXPECT_EQ(t.font, "DejaVu Sans");
  EXPECT_EQ(t.background.color, "#00ff00");
  EXPECT_EQ(t.background.color2, "#abcdef");
  const Layer& a = t.layers[0];
  EXPECT_EQ(a.name, "Caf\xc3\xa9");
  // Unlike the name, the text keeps its outer spaces, but the line break CR LF becomes LF and the
  // e with its combining accent becomes one letter.
  EXPECT_EQ(a.text, " Line one\nCaf\xc3\xa9 ");
  // A blank optional colour counts as not set and is cleared. The fill has no such way out: an
  // empty one is refused in MessagesInOrder.
  EXPECT_FALSE(a.color.has_value());
  EXPECT_FALSE(a.border_color.has_value());
  EXPECT_EQ(a.fill, "#ffffff");
  EXPECT_EQ(a.fill2, "#0b1d3a");
  EXPECT_EQ(t.layers[1].color, "#ffe066");
  EXPECT_EQ(t.layers[1].border_color, "#000000");
}

TEST(ThemeNormalise, LengthsAreCountedWhereTheRulesSay) {
  // 40 composed letters written decomposed (80 code points): the name is normalised first.
  std::string decomposed_name;
  for (int i = 0; i < 40; ++i) decomposed_name += "e\xcc\x81";
  // Composing turns the 80 code points into 40, exactly the limit. Counting before normalising
  // would refuse this name.
  EXPECT_EQ(failure_of(with_layer({{"name", decomposed_name}})), "");
  // The text is counted as given: 260 decomposed letters are 520 code points.
  std::string decomposed_text;
  for (int i = 0; i < 260; ++i) decomposed_text += "e\xcc\x81";
  // Composed, the text would be 260 letters and well within the limit, so this fails only because
  // the count comes before the composing. Swapping the two steps would change which texts are
  // accepted.
  EXPECT_EQ(failure_of(with_layer({{"text", decomposed_text}})), "Layer text is limited to 500 characters.");
  // Characters, not bytes: 500 Tamil letters are 1500 bytes.
  std::string tamil;
  for (int i = 0; i < 500; ++i) tamil += "\xe0\xae\x95";
  EXPECT_EQ(failure_of(with_layer({{"text", tamil}})), "");
}

TEST(ThemeName, TrimmedNormalisedAndRequired) {
  EXPECT_EQ(themes::normalise_theme_name("  Cafe\xcc\x81 "), "Caf\xc3\xa9");
  // The last entry is U+3000, the ideographic space in UTF-8, so trimming has to know Unicode
  // white space and not just the ASCII kind.
  for (const char* blank : {"", "  ", "\t\n", "\xe3\x80\x80"}) {
    SCOPED_TRACE(blank);
    // Written out by hand because EXPECT_THROW alone would check the type and not the message.
    try {
      themes::normalise_theme_name(blank);
      // Reached only if nothing was thrown. It records the failure without ending the test, so the
      // remaining blanks are still tried.
      ADD_FAILURE() << "accepted a blank name";
    } catch (const core::CommandError& e) {
      // what() returns a char pointer; EXPECT_EQ would compare addresses here, not the text.
      EXPECT_STREQ(e.what(), "Give the theme a name.");
    }
  }
}
