// The page view's net at the sizes a runaway page could reach: the first part of a fragment of
// 300 KB and of 100 MB, cut at a page's bound (256 KB, nesting at most 1,024 deep), for each shape a
// page takes (many small elements, one long text, deep nesting, unclosed elements). Its cost is
// meant not to grow with the fragment: the two sizes should take about the same time.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <stdexcept>
#include <string>

#include "platform/xml/HtmlCut.h"

namespace {

using namespace qrv;

constexpr std::size_t kLimit = 256 * 1024 - 80;
constexpr std::size_t kDepth = 1024;

enum class Shape { SmallElements, LongText, DeepNesting, Unclosed };

std::string Repeated(const std::string& piece, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() < bytes) text += piece;
  return text;
}

std::string Fragment(Shape shape, std::size_t bytes) {
  switch (shape) {
    case Shape::SmallElements:
      return Repeated("<div class='call_in'><b>Anna</b> <i>555-0101</i></div>", bytes);
    case Shape::LongText:
      return "<div class=\"note\">" + Repeated("fish &amp; chips caf\xC3\xA9 ", bytes);
    case Shape::DeepNesting:
      return Repeated("<span>", bytes);
    case Shape::Unclosed:
      return Repeated("<p>para <b>name:</b> value<br><b>bold <i>italic ", bytes);
  }
  return {};
}

void BM_FirstPart(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const std::string fragment = Fragment(shape, static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    std::string part = HtmlCut::FirstPart(fragment, kLimit, kDepth);
    if (part.empty() || part.size() > kLimit) throw std::runtime_error("the part is out of its bound");
    benchmark::DoNotOptimize(part);
  }
}
BENCHMARK(BM_FirstPart)
    ->ArgNames({"shape", "bytes"})
    ->ArgsProduct({{0, 1, 2, 3}, {300 * 1024, 100 * 1024 * 1024}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
