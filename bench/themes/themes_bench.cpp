// Theme costs the operator can feel: listing themes (every row decoded and validated on
// each call), saving a theme at the layer limit, reading a theme file with pictures, and
// the one-time font scan.
#include <benchmark/benchmark.h>

#include <string>

#include "themes/builtin.h"
#include "themes/fonts.h"
#include "themes/store.h"
#include "themes/theme_file.h"
#include "util/sqlite.h"

namespace {

// Six groups of eight members plus twelve single layers: 60 layers, the most a theme holds.
themes::Theme largest_theme() {
  themes::Theme t;
  t.layers.clear();
  for (int g = 0; g < 6; ++g) {
    themes::Layer group;
    group.id = "g" + std::to_string(g);
    group.kind = "group";
    for (int m = 0; m < 8; ++m) {
      themes::Layer member;
      member.id = group.id + "m" + std::to_string(m);
      member.kind = "text";
      member.text = "Amazing grace, how sweet the sound";
      group.children.push_back(member);
    }
    t.layers.push_back(group);
  }
  for (int i = 0; i < 6; ++i) {
    themes::Layer l;
    l.id = "s" + std::to_string(i);
    t.layers.push_back(l);
  }
  return t;
}

void BM_ListThemes(benchmark::State& state) {
  sql::Db db(":memory:");
  themes::seed_themes(db);
  const auto big = largest_theme();
  for (int i = 8; i < state.range(0); ++i) themes::create_theme(db, "Theme " + std::to_string(i), big);
  for (auto _ : state) benchmark::DoNotOptimize(ordered_json(themes::list_themes(db)).dump());
  state.SetLabel(std::to_string(state.range(0)) + " themes");
}
BENCHMARK(BM_ListThemes)->Arg(8)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ValidateLargestTheme(benchmark::State& state) {
  const json j = ordered_json(largest_theme());
  for (auto _ : state) {
    themes::Theme t = themes::decode_theme(j);
    themes::validate(t);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_ValidateLargestTheme)->Unit(benchmark::kMicrosecond);

void BM_ParseThemeFile(benchmark::State& state) {
  // Twenty pictures of 5 MB each: the size of a theme built from phone photos.
  std::vector<std::pair<std::string, std::string>> pictures;
  for (int i = 0; i < 20; ++i) pictures.emplace_back("photo " + std::to_string(i), std::string(5'000'000, 'x'));
  const std::string file = themes::build_theme_file("Photos", largest_theme(), pictures);
  for (auto _ : state) benchmark::DoNotOptimize(themes::parse_theme_file(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ParseThemeFile)->Unit(benchmark::kMicrosecond);

void BM_ScanSystemFonts(benchmark::State& state) {
  const auto folders = themes::system_font_folders();
  std::size_t families = 0;
  for (auto _ : state) families = themes::scan_fonts(folders).size();
  state.SetLabel(std::to_string(families) + " families");
}
BENCHMARK(BM_ScanSystemFonts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
