#include "themes/builtin.h"

namespace themes {
namespace {

// Measured on a screen of 0 to 100 each way; for a top-level layer, x + w and y + h must not pass
// 100.
struct Rect {
  double x, y, w, h;
};

void place(Layer& l, Rect r) {
  l.x = r.x;
  l.y = r.y;
  l.w = r.w;
  l.h = r.h;
}

// A text layer that fits its text to the box and paints no fill; the transliteration and
// reference lines sit smaller and a little fainter under the lyrics.
Layer plain(const char* id, const char* kind) {
  Layer l;
  l.id = id;
  l.kind = kind;
  l.fill_mode = "none";
  l.size_mode = "auto";
  if (l.kind == "translit") {
    l.opacity = 80;
    l.scale = 62;
  } else if (l.kind == "reference") {
    l.opacity = 85;
    l.scale = 50;
  }
  return l;
}

// Member order matters: a box belongs at the end so that it lies behind the text. Members keep
// their default position, since only the group is placed.
Layer text_group(Rect r, std::vector<Layer> members, double pad = 0) {
  Layer g;
  g.id = "g1";
  g.name = "Text";
  g.kind = "group";
  g.fill_mode = "none";
  g.size_mode = "auto";
  place(g, r);
  g.pad = pad;
  g.children = std::move(members);
  return g;
}

// The box behind a group's text: its last member, so it fills the group's box.
Layer box(const char* fill, const char* fill2, std::int64_t angle, std::int64_t fill_opacity, std::int64_t radius) {
  Layer b;
  b.id = "b1";
  b.name = "Box";
  b.kind = "shape";
  b.shape = "rectangle";
  b.box_shadow = "soft";
  b.fill = fill;
  // Null means a solid fill. The test also keeps a null pointer from being assigned to the string.
  if (fill2) {
    b.fill_mode = "gradient";
    b.fill2 = fill2;
  } else {
    b.fill_mode = "solid";
  }
  b.angle = angle;
  b.fill_opacity = fill_opacity;
  b.radius = radius;
  return b;
}

std::vector<Layer> standard_members() {
  return {plain("t1", "lyrics"), plain("t2", "translit"), plain("t3", "reference")};
}

Theme lower_third() {
  Theme t;
  t.align = "left";
  t.shadow = "none";
  // Replaces the 85 and 50 that plain gives a reference line, so it shows at full opacity and
  // slightly smaller.
  Layer ref = plain("t3", "reference");
  ref.color = "#ffe066";
  ref.opacity = 100;
  ref.scale = 45;
  t.layers = {text_group({4, 66, 92, 28},
                         {ref, plain("t1", "lyrics"), plain("t2", "translit"), box("#0b1d3a", "#16427a", 90, 92, 14)},
                         2.5)};
  return t;
}

// For a stream: the text across the lower third on a dark band that lets the video show
// through, the reference (or title) small above the lyrics. It paints no background of its
// own, so on a transparent screen everything around the band is the stream's picture.
Theme stream_lower_third() {
  Theme t;
  t.shadow = "none";
  Layer ref = plain("t3", "reference");
  ref.color = "#ffe066";
  ref.opacity = 100;
  ref.scale = 42;
  Layer band = box("#000000", nullptr, 180, 62, 0);
  band.box_shadow = "none";
  t.layers = {text_group({0, 68, 100, 27}, {ref, plain("t1", "lyrics"), plain("t2", "translit"), band}, 2)};
  return t;
}

// A single stage-display layer: fixed-size text, no fill, no name.
Layer stage_line(const char* id, const char* kind, Rect r, std::int64_t weight, double size, const char* align) {
  Layer l;
  l.id = id;
  l.kind = kind;
  l.fill_mode = "none";
  l.size_mode = "fixed";
  place(l, r);
  l.weight = weight;
  l.size = size;
  l.align = align;
  return l;
}

}  // namespace

std::vector<std::pair<std::string, Theme>> builtin_theme_records() {
  std::vector<std::pair<std::string, Theme>> out;

  Theme def;
  def.layers = {text_group({5, 4, 90, 92}, standard_members())};
  out.emplace_back("Default", def);

  Theme boxed;
  {
    auto members = standard_members();
    members.push_back(box("#000000", nullptr, 180, 55, 30));
    boxed.layers = {text_group({8, 12, 84, 76}, members, 4)};
  }
  out.emplace_back("Boxed", boxed);

  out.emplace_back("Lower third", lower_third());

  Theme green = lower_third();
  green.background.mode = "color";
  green.background.color = "#00b140";
  out.emplace_back("Lower third on green screen", green);

  Theme side;
  side.align = "left";
  {
    auto members = standard_members();
    members.push_back(box("#000000", "#1b2a49", 160, 78, 20));
    side.layers = {text_group({3, 6, 42, 88}, members, 3)};
  }
  out.emplace_back("Side panel", side);

  Theme bible;
  bible.layers = {text_group({4, 8, 92, 84},
                             {plain("t1", "lyrics"), plain("t3", "reference"), box("#000000", "#101c36", 180, 70, 24)},
                             3)};
  out.emplace_back("Bible, two versions", bible);

  Theme songs;
  {
    Layer tr = plain("t2", "translit");
    tr.color = "#ffe066";
    tr.scale = 60;
    tr.opacity = 100;
    songs.layers = {text_group({5, 6, 90, 88}, {plain("t1", "lyrics"), tr, plain("t3", "reference")})};
  }
  out.emplace_back("Songs with transliteration", songs);

  Theme stage;
  {
    Layer lyrics = text_group({4, 14, 92, 58}, {plain("t1", "lyrics"), plain("t2", "translit")});
    lyrics.name = "Lyrics";
    Layer next = stage_line("n1", "next", {4, 74, 92, 22}, 400, 4, "left");
    next.valign = "top";
    next.text = "Next";
    stage.layers = {lyrics, next, stage_line("l1", "title", {28, 3, 44, 8}, 500, 3.5, "center"),
                    stage_line("l2", "clock", {78, 3, 19, 8}, 700, 5, "right"),
                    stage_line("l3", "timer", {3, 3, 20, 8}, 700, 5, "left")};
  }
  out.emplace_back("Stage display", stage);

  // Added after the first eight, so that their ids and order stay what they were; files
  // made before it was added get it from the events.db ladder.
  out.emplace_back(std::string(kStreamLowerThird), stream_lower_third());

  // Every theme the congregation sees carries the copyright line; the musicians' stage
  // display does not (its foot holds the next lines).
  for (auto& [name, theme] : out)
    if (name != "Stage display") theme.layers.push_back(copyright_layer());
  return out;
}

std::vector<std::pair<std::string, ordered_json>> builtin_themes() {
  std::vector<std::pair<std::string, ordered_json>> out;
  // The loop keeps the returned vector alive while the names refer into it; the conversion goes
  // through to_json for Theme.
  for (auto& [name, theme] : builtin_theme_records()) out.emplace_back(name, ordered_json(theme));
  return out;
}

}  // namespace themes
