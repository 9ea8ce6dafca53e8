// libFuzzer target over the ESC/P interpreter: any bytes, fed whole or in two pieces split
// where the first byte says, must neither crash, hang nor grow a page past its bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/escp_interpreter.h"

namespace {

class BoundedSink : public render::PageSink {
 public:
  void TakePage(const render::Page& page) override {
    size_t glyphs = 0;
    for (const render::TextRun& run : page.Runs) {
      glyphs += run.Text.size();
      if (run.Advance <= 0 || run.X < 0 || run.Y < 0 || run.X >= render::kCarriageWidth) std::abort();
      if (run.Y >= 22 * render::kUnitsPerInchY) std::abort();
    }
    if (glyphs != page.Glyphs || glyphs > render::kMaxGlyphsPerPage) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BoundedSink sink;
  render::EscpInterpreter interpreter(sink);
  const size_t split = size == 0 ? 0 : data[0] % (size + 1);
  interpreter.Feed(data, split);
  interpreter.Feed(data + split, size - split);
  interpreter.Finish();
  if (interpreter.PagesDone() < 1) std::abort();
  return 0;
}
