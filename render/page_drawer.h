// Drawing the interpreter's pages with cairo: one drawing path for a PDF (all pages in one
// document, fonts subset-embedded, text selectable) and for PNG images (one per page).
// The faces are DejaVu Sans Mono regular, bold, oblique and bold oblique, found through
// fontconfig; every pitch is the same face scaled horizontally, so that each character
// stands exactly where the printer put it. Pages are drawn as the interpreter finishes
// them, so a job of any length needs no more memory than its largest page.
#pragma once

#include <cairo.h>

#include <cstdio>
#include <functional>
#include <string>

#include "render/escp_interpreter.h"

namespace render {

// The sheet a form is drawn on. The 8.5 x 11 in form fills US Letter; on A4 it is scaled
// to fit and centred, so lines break where they did.
enum class Paper { Letter, A4 };
// "letter" or "a4"; false for anything else.
bool PaperFromName(const std::string& name, Paper* paper);

// The four faces, loaded once per writer. Ok() is false, with Error() saying why, when
// fontconfig finds no DejaVu Sans Mono (no other face is taken instead).
class FontSet {
 public:
  FontSet();
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  cairo_font_face_t* Face(bool bold, bool italic) const { return faces_[(bold ? 1 : 0) + (italic ? 2 : 0)]; }
  // Advance of one character of the face at size 1.
  double EmAdvance() const { return em_advance_; }
  // At size 1, how far the tallest printable character of any face reaches above its
  // baseline and the deepest below it (never less than the faces' own ascent and descent):
  // a line drawn in this height stands wholly inside it, accents included.
  double Ascent() const { return ascent_; }
  double Descent() const { return descent_; }

 private:
  cairo_font_face_t* faces_[4] = {};
  double em_advance_ = 0.6;
  double ascent_ = 0.95;
  double descent_ = 0.25;
  std::string error_;
};

// Draws one page on `cr`, whose user space is the sheet in points (1/72 in).
void DrawPage(cairo_t* cr, const FontSet& fonts, Paper paper, const Page& page);

// Size of the sheet in points.
double PaperWidth(Paper paper);
double PaperHeight(Paper paper);

// A PDF document written through `write` as pages come in. Failed() once cairo or the
// writer reported an error; Finish() completes the document and says whether it all went.
class PdfWriter : public PageSink {
 public:
  using WriteFunction = std::function<bool(const unsigned char* data, size_t size)>;
  PdfWriter(Paper paper, WriteFunction write);
  ~PdfWriter() override;
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  void TakePage(const Page& page) override;
  bool Finish();
  bool Failed() const;
  std::string Error() const;

 private:
  static cairo_status_t WriteThrough(void* closure, const unsigned char* data, unsigned int length);

  Paper paper_;
  WriteFunction write_;
  FontSet fonts_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool write_failed_ = false;
  bool finished_ = false;
};

// PNG images, DIR/page-0001.png, page-0002.png, ..., at `dpi` dots per inch. Each page is
// written under a temporary name beside its own and renamed to it when complete, so a page
// is either whole or the one that was there before.
class PngWriter : public PageSink {
 public:
  PngWriter(Paper paper, int dpi, std::string directory);

  void TakePage(const Page& page) override;
  // After the last page: removes the pages of an earlier, longer document (files and links
  // named as PngPageName names a page after the last one written; nothing of another name),
  // so that the directory holds this document's pages and no others. Says whether it all
  // went, with Error() saying why not.
  bool Finish();
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  int PagesWritten() const { return pages_; }

 private:
  Paper paper_;
  int dpi_;
  std::string directory_;
  FontSet fonts_;
  int pages_ = 0;
  std::string error_;
};

// The name of page n (1-based) in a PNG directory: "page-0001.png".
std::string PngPageName(int n);
// The page number of a name PngPageName gives; 0 for any other name.
int PngPageNumber(const std::string& name);

}  // namespace render
