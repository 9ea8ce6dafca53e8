// The faces through fontconfig, the drawing of one page, and the PDF and PNG writers.
#include "render/page_drawer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/temp_file.h"

namespace render {
namespace {

constexpr const char* kFamily = "DejaVu Sans Mono";
// Letter in points; the form is 8.5 x 11 in.
constexpr double kFormWidth = 612.0;
constexpr double kFormHeight = 792.0;
constexpr double kA4Width = 595.2756;
constexpr double kA4Height = 841.8898;
// The carriage's 8 in of print line are centred on the 8.5 in form.
constexpr double kCarriageLeft = 18.0;
// Face size: capitals about as tall as the printer's seven-dot characters. A line is drawn
// in a band from the top of its line downwards, as tall as the faces' tallest character
// reaches above the baseline and their deepest below it (FontSet::Ascent and Descent), so
// that the first line of a form stands wholly on the sheet, accents included; BandTop
// keeps the last line of a full page on it too. Superscripts take the top of the band,
// subscripts its bottom.
constexpr double kFontSize = 10.0;
constexpr double kScriptScale = 2.0 / 3.0;
constexpr double kUnderlineBelowBaseline = 1.3;
constexpr double kUnderlineThickness = 0.55;

double XPoints(int units) { return units * 72.0 / kUnitsPerInchX; }
double YPoints(int units) { return units * 72.0 / kUnitsPerInchY; }

// Where the band of a line whose top is `line_top` starts, `band` tall. Only a band that
// would pass the bottom edge of the form is raised, so that it ends exactly at the edge;
// every other line, the first included, starts at its top. The interpreter keeps a line
// on the form while the print head's height (kHeadHeight, 8 pt) fits below its top, so the
// most a line kept can lack is the band's height less the head's, and no line is raised
// further. At 6 lpi nothing moves: the 66 lines of 12 pt hold their bands (11.92 pt at the
// 10 pt face). At 8 lpi only the 88th line moves, 9 pt above the edge, up by about 2.9 pt.
double BandTop(double line_top, double band) {
  const double lacking = line_top + band - kFormHeight;
  return line_top - std::max(0.0, std::min(lacking, band - YPoints(kHeadHeight)));
}

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Places the form on the sheet: 1:1 on Letter, scaled to fit and centred on A4.
void PlaceForm(cairo_t* cr, Paper paper) {
  if (paper == Paper::Letter) return;
  const double scale = std::min(kA4Width / kFormWidth, kA4Height / kFormHeight);
  cairo_translate(cr, (kA4Width - kFormWidth * scale) / 2, (kA4Height - kFormHeight * scale) / 2);
  cairo_scale(cr, scale, scale);
}

void SetTextOptions(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

}  // namespace

bool PaperFromName(const std::string& name, Paper* paper) {
  if (name == "letter") {
    *paper = Paper::Letter;
  } else if (name == "a4") {
    *paper = Paper::A4;
  } else {
    return false;
  }
  return true;
}

double PaperWidth(Paper paper) { return paper == Paper::Letter ? kFormWidth : kA4Width; }
double PaperHeight(Paper paper) { return paper == Paper::Letter ? kFormHeight : kA4Height; }

FontSet::FontSet() {
  static const char* const kStyles[4] = {":weight=regular:slant=roman", ":weight=bold:slant=roman",
                                         ":weight=regular:slant=oblique", ":weight=bold:slant=oblique"};
  FcConfig* config = FcConfigGetCurrent();
  for (int i = 0; i < 4; ++i) {
    const std::string name = std::string(kFamily) + kStyles[i];
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (pattern == nullptr) {
      error_ = "fontconfig cannot parse " + name;
      return;
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* family = nullptr;
    if (match == nullptr || FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
        std::strcmp(reinterpret_cast<const char*>(family), kFamily) != 0) {
      if (match != nullptr) FcPatternDestroy(match);
      error_ = std::string("font not found: ") + kFamily + " (Debian package fonts-dejavu-core)";
      return;
    }
    faces_[i] = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
  }
  // The advance of one character at size 1, measured rather than assumed.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  SetTextOptions(cr);
  cairo_set_font_face(cr, faces_[0]);
  cairo_set_font_size(cr, 100.0);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, "M", &extents);
  if (extents.x_advance > 0) em_advance_ = extents.x_advance / 100.0;
  // The height a line needs: the faces' own ascent and descent, or more where a printable
  // character reaches beyond them (the halves of the integral, accented capitals).
  double ascent = 0, descent = 0;
  std::string utf8;
  for (cairo_font_face_t* face : faces_) {
    cairo_set_font_face(cr, face);
    cairo_font_extents_t font_extents;
    cairo_font_extents(cr, &font_extents);
    ascent = std::max(ascent, font_extents.ascent);
    descent = std::max(descent, font_extents.descent);
    for (int b = 32; b < 256; ++b) {
      if (b == 127) continue;
      utf8.clear();
      AppendUtf8(Cp437Glyph(static_cast<uint8_t>(b)), &utf8);
      cairo_text_extents(cr, utf8.c_str(), &extents);
      if (extents.width <= 0 || extents.height <= 0) continue;
      ascent = std::max(ascent, -extents.y_bearing);
      descent = std::max(descent, extents.y_bearing + extents.height);
    }
  }
  if (ascent > 0) ascent_ = ascent / 100.0;
  if (descent > 0) descent_ = descent / 100.0;
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
}

FontSet::~FontSet() {
  for (cairo_font_face_t* face : faces_)
    if (face != nullptr) cairo_font_face_destroy(face);
}

void DrawPage(cairo_t* cr, const FontSet& fonts, Paper paper, const Page& page) {
  cairo_save(cr);
  PlaceForm(cr, paper);
  SetTextOptions(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  const double line_baseline = fonts.Ascent() * kFontSize;
  const double band = (fonts.Ascent() + fonts.Descent()) * kFontSize;
  std::string utf8;
  for (const TextRun& run : page.Runs) {
    const double advance = XPoints(run.Advance);
    const double x = kCarriageLeft + XPoints(run.X);
    const double top = BandTop(YPoints(run.Y), band);
    double size = kFontSize, baseline = line_baseline;
    if (run.Script == ScriptPosition::Super) {
      size *= kScriptScale;
      baseline = fonts.Ascent() * size;
    } else if (run.Script == ScriptPosition::Sub) {
      size *= kScriptScale;
      baseline = line_baseline + fonts.Descent() * (kFontSize - size);
    }
    cairo_set_font_face(cr, fonts.Face(run.Bold, run.Italic));
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, advance / fonts.EmAdvance(), size);
    cairo_set_font_matrix(cr, &matrix);
    utf8.clear();
    for (char32_t ch : run.Text) AppendUtf8(ch, &utf8);
    cairo_move_to(cr, x, top + baseline);
    cairo_show_text(cr, utf8.c_str());
    if (run.Underline) {
      cairo_rectangle(cr, x, top + line_baseline + kUnderlineBelowBaseline,
                      advance * static_cast<double>(run.Text.size()), kUnderlineThickness);
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
}

// ---- PDF ---------------------------------------------------------------------------------

PdfWriter::PdfWriter(Paper paper, WriteFunction write) : paper_(paper), write_(std::move(write)) {
  surface_ = cairo_pdf_surface_create_for_stream(&PdfWriter::WriteThrough, this, PaperWidth(paper), PaperHeight(paper));
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Marlova");
  cr_ = cairo_create(surface_);
}

PdfWriter::~PdfWriter() {
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

cairo_status_t PdfWriter::WriteThrough(void* closure, const unsigned char* data, unsigned int length) {
  PdfWriter* self = static_cast<PdfWriter*>(closure);
  if (self->write_failed_ || !self->write_(data, length)) {
    self->write_failed_ = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

void PdfWriter::TakePage(const Page& page) {
  if (Failed()) return;
  DrawPage(cr_, fonts_, paper_, page);
  cairo_show_page(cr_);
}

bool PdfWriter::Failed() const {
  return !fonts_.Ok() || write_failed_ || cairo_status(cr_) != CAIRO_STATUS_SUCCESS ||
         cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS;
}

bool PdfWriter::Finish() {
  if (!finished_) {
    finished_ = true;
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
  }
  return fonts_.Ok() && !write_failed_ && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
}

std::string PdfWriter::Error() const {
  if (!fonts_.Ok()) return fonts_.Error();
  if (write_failed_) return "cannot write the PDF";
  const cairo_status_t status = cr_ != nullptr && cairo_status(cr_) != CAIRO_STATUS_SUCCESS
                                    ? cairo_status(cr_)
                                    : cairo_surface_status(surface_);
  return cairo_status_to_string(status);
}

// ---- PNG ---------------------------------------------------------------------------------

std::string PngPageName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "page-%04d.png", n);
  return name;
}

PngWriter::PngWriter(Paper paper, int dpi, std::string directory)
    : paper_(paper), dpi_(dpi), directory_(std::move(directory)) {
  if (!fonts_.Ok()) error_ = fonts_.Error();
}

int PngPageNumber(const std::string& name) {
  constexpr size_t kPrefix = 5, kSuffix = 4;  // "page-", ".png"
  if (name.size() < kPrefix + 4 + kSuffix || name.size() > kPrefix + 9 + kSuffix) return 0;
  int n = 0;
  for (size_t i = kPrefix; i < name.size() - kSuffix; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n > 0 && PngPageName(n) == name ? n : 0;
}

namespace {

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                  : CAIRO_STATUS_WRITE_ERROR;
}

// Writes the image to `path` through a temporary name beside it. Returns an error text,
// empty on success; on failure the temporary file is gone and `path` is as it was.
std::string WritePng(cairo_surface_t* surface, const std::string& path) {
  if (const cairo_status_t status = cairo_surface_status(surface); status != CAIRO_STATUS_SUCCESS)
    return cairo_status_to_string(status);
  std::string temp_path;
  std::FILE* file = CreateTempFileBeside(path, &temp_path);
  if (file == nullptr) return std::strerror(errno);
  errno = 0;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, &WriteToFile, file);
  int err = status == CAIRO_STATUS_SUCCESS ? 0 : errno;
  if (std::fclose(file) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  if (status == CAIRO_STATUS_SUCCESS && err == 0 && std::rename(temp_path.c_str(), path.c_str()) != 0) err = errno;
  if (status == CAIRO_STATUS_SUCCESS && err == 0) return "";
  ::unlink(temp_path.c_str());
  return err != 0 ? std::strerror(err) : cairo_status_to_string(status);
}

}  // namespace

void PngWriter::TakePage(const Page& page) {
  if (Failed()) return;
  const double scale = dpi_ / 72.0;
  const int width = static_cast<int>(std::lround(PaperWidth(paper_) * scale));
  const int height = static_cast<int>(std::lround(PaperHeight(paper_) * scale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  DrawPage(cr, fonts_, paper_, page);
  cairo_destroy(cr);
  const std::string path = directory_ + "/" + PngPageName(pages_ + 1);
  const std::string error = WritePng(surface, path);
  cairo_surface_destroy(surface);
  if (!error.empty()) {
    error_ = path + ": " + error;
    return;
  }
  ++pages_;
}

bool PngWriter::Finish() {
  if (Failed()) return false;
  DIR* dir = ::opendir(directory_.c_str());
  if (dir == nullptr) {
    error_ = directory_ + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> stale;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const int n = PngPageNumber(entry->d_name);
    struct stat st;
    if (n > pages_ && ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      stale.push_back(entry->d_name);
    errno = 0;
  }
  const int read_error = errno;
  ::closedir(dir);
  if (read_error != 0) {
    error_ = directory_ + ": " + std::strerror(read_error);
    return false;
  }
  for (const std::string& name : stale) {
    const std::string path = directory_ + "/" + name;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      error_ = path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace render

// Under LeakSanitizer: fontconfig keeps parts of the configuration it reads once per process
// without a pointer the checker can follow; that is no leak of ours.
#if defined(__SANITIZE_ADDRESS__)
#define MARLOVA_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARLOVA_LEAK_CHECKED 1
#endif
#endif
#ifdef MARLOVA_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
