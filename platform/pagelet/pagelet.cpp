/*
 * Shows local HTML pages by laying them out with litehtml and painting them in software into a
 * caller's 32-bit pixel buffer. OpenURL loads and lays out a page, then tells the host through
 * callbacks; mouse input goes to the document, which answers through the container methods that
 * note a clicked link or a new cursor. A worker thread delivers the repaint callback, from which
 * the host may call Render. The page state is shared under pageMutex_ and the worker's flags under
 * workerMutex_. Callbacks run with neither mutex held, because a host may call straight back into
 * these methods.
 */
#include "platform/pagelet/pagelet.h"

#include <litehtml/litehtml.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/core/paths.h"
#include "platform/text/font.h"

namespace plat {

namespace {

using litehtml::position;
using litehtml::tchar_t;
using litehtml::uint_ptr;

// What a browser's own style sheet gives the elements the lobby pages use.
constexpr const char* kMasterCss = R"(
html { display: block; }
head, meta, title, style, script, link { display: none; }
body { display: block; margin: 8px; }
div, center, form, blockquote { display: block; }
center { text-align: center; }
p { display: block; margin-top: 1em; margin-bottom: 1em; }
h1 { display: block; font-size: 2em; font-weight: bold; margin-top: 0.67em; margin-bottom: 0.67em; }
h2 { display: block; font-size: 1.5em; font-weight: bold; margin-top: 0.83em; margin-bottom: 0.83em; }
h3 { display: block; font-size: 1.17em; font-weight: bold; margin-top: 1em; margin-bottom: 1em; }
b, strong, th { font-weight: bold; }
i, em { font-style: italic; }
u { text-decoration: underline; }
a:link, a { color: #0000ee; text-decoration: underline; cursor: pointer; }
hr { display: block; border-style: solid; border-width: 1px; border-color: #808080; margin-top: 0.5em; margin-bottom: 0.5em; }
ul, ol { display: block; margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
li { display: list-item; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
img { display: inline-block; }
input, textarea { cursor: text; }
)";

constexpr const char* kNotAvailablePage =
    "<html><head><title>Not available</title></head><body>"
    "<h1>Not available</h1><p>This page cannot be reached from here.</p></body></html>";

// 1,048,576 bytes; PageText answers a larger file with the "not available" page.
constexpr size_t kMaxPageBytes = 1 << 20;
// A title callback may open another page, which may do the same: a chain
// longer than this is cut off rather than followed for ever.
constexpr int kMaxOpensInOneCall = 16;

// Changes ASCII letters alone, whatever the locale, so bytes above 0x7f pass through untouched.
// Lookup and Load both use it, which makes meta and cookie names match in any case.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// Copies at most size - 1 bytes and then a terminator: "Lobby" into a buffer of 4 gives "Lob". A
// null buffer or a size of zero or less writes nothing.
void CopyOut(const std::string& text, char* out, int size) {
  if (!out || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.data(), n, out);
  out[n] = 0;
}

// A half-open rectangle in page pixels: x1 and y1 lie just outside it. The default is the whole
// page.
struct Clip {
  int x0 = 0, y0 = 0, x1 = kPageWidth, y1 = kPageHeight;
};

class HtmlPages final : public PageLibrary, private litehtml::document_container {
 public:
  explicit HtmlPages(PageOptions options) : options_(std::move(options)) {
    context_.load_master_stylesheet(kMasterCss);
    for (auto& c : callbacks_) c.store(nullptr);
  }
  // The worker is joined before pageMutex_ is taken, since its repaint callback may be waiting for
  // that mutex inside Render, and holding it here would deadlock. The document is then dropped by
  // hand while the fonts and this container, which it calls back into, are still whole.
  ~HtmlPages() override {
    {
      std::lock_guard lock(workerMutex_);
      stop_ = true;
    }
    workerWake_.notify_all();
    if (worker_.joinable()) worker_.join();
    std::lock_guard lock(pageMutex_);
    document_.reset();
  }

  // Accepts one page size, because the drawing code uses kPageWidth as the row stride. A second
  // call finds the worker running and starts no other.
  int Init(void*, int width, int height) override {
    if (width != kPageWidth || height != kPageHeight) return 0;
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    return 1;
  }
  void SetCallback(int32_t kind, PageCallback callback) override {
    if (kind >= 0 && kind < kPageCallbackKinds) callbacks_[kind].store(callback);
  }

  // Loads the page, then reports it with the page mutex released. An OpenURL made from one of
  // these callbacks is queued and returns at once, and the outer loop loads it after the current
  // page's callbacks are done; this avoids recursion. URLs still waiting after 16 loads are
  // dropped.
  void OpenURL(const char* url) override {
    pendingUrls_.push_back(url ? url : "");
    if (opening_) return;  // a callback's open: the loop below takes it
    opening_ = true;
    for (int opens = 0; !pendingUrls_.empty() && opens < kMaxOpensInOneCall; ++opens) {
      const std::string next = pendingUrls_.front();
      pendingUrls_.pop_front();
      // The array lives on this stack frame, so a callback must copy the width and height if it
      // wants to keep them.
      int32_t size[2] = {kPageWidth, 0};
      {
        std::lock_guard lock(pageMutex_);
        Load(next);
        size[1] = document_ ? document_->height() : 0;
        // Matches the cursor reset sent below, so the next mouse move reports a cursor that
        // differs from "auto".
        reportedCursor_ = "auto";
      }
      Call(kPageCursorReset, nullptr);
      Call(kPageSize, size);
      Call(kPageTitleChanged, nullptr);
      RequestRepaint();
    }
    pendingUrls_.clear();
    opening_ = false;
  }

  // The buffer must hold kPageWidth * kPageHeight pixels, stored as 0x00RRGGBB without row
  // padding. It is filled with white first, so a missing document gives a blank page.
  void Render(uint32_t* buffer) override {
    if (!buffer) return;
    std::lock_guard lock(pageMutex_);
    std::fill_n(buffer, size_t{kPageWidth} * kPageHeight, 0x00ffffffu);
    if (!document_) return;
    clips_.clear();
    position clip(0, 0, kPageWidth, kPageHeight);
    // litehtml passes this handle back to each drawing method as `hdc`, which is how they reach
    // the buffer.
    document_->draw(reinterpret_cast<uint_ptr>(buffer), 0, 0, &clip);
    invalid_ = false;
  }
  void Invalidate() override {
    std::lock_guard lock(pageMutex_);
    invalid_ = true;
  }

  void GetTitle(char* out, int size) override {
    std::lock_guard lock(pageMutex_);
    CopyOut(title_, out, size);
  }
  int GetMetaValue(const char* name, char* out, int size) override {
    return Lookup(metas_, name, out, size);
  }
  int GetCookieValue(const char* name, char* out, int size) override {
    return Lookup(cookies_, name, out, size);
  }

  // The pages hold no fields that take typed text.
  void OnKeyDown(int32_t) override {}
  void OnKeyUp(int32_t) override {}
  void OnChar(int32_t) override {}

  void OnMouseMove(int x, int y) override {
    bool changed = false;
    std::string cursor;
    {
      std::lock_guard lock(pageMutex_);
      if (!document_) return;
      litehtml::position::vector redraw;
      changed = document_->on_mouse_over(x, y, x, y, redraw) || !redraw.empty();
      // Takes the new cursor under the lock but reports it after release. The string stays empty
      // when nothing changed, so the host hears of a cursor once and not at every move.
      if (cursor_ != reportedCursor_) cursor = reportedCursor_ = cursor_;
    }
    if (!cursor.empty()) ReportCursor(cursor);
    if (changed) RequestRepaint();
  }
  void OnLMouseDown(int x, int y) override { Button(x, y, true); }
  void OnLMouseUp(int x, int y) override { Button(x, y, false); }
  void OnRMouseDown(int, int) override {}
  void OnRMouseUp(int, int) override {}

 private:
  // --- Pages.

  int Lookup(const std::map<std::string, std::string>& values, const char* name, char* out, int size) {
    std::lock_guard lock(pageMutex_);
    const auto it = values.find(Lower(name ? name : ""));
    if (it == values.end()) return 0;
    CopyOut(it->second, out, size);
    return 1;
  }

  // The page text of a URL: a local file of the program folder, else the
  // "not available" page.
  static std::string PageText(const std::string& url) {
    std::string name = url;
    if (Lower(name.substr(0, 7)) == "file://") {
      name = name.substr(7);
    } else {
      const size_t colon = name.find(':');
      if (colon != std::string::npos && colon > 1) return kNotAvailablePage;  // a remote or other scheme
    }
    // A query or fragment is no part of the file name: "room.htm?id=3#top" opens "room.htm".
    name = name.substr(0, name.find_first_of("?#"));
    const std::optional<std::string> joined = JoinGuarded(".", name);
    if (!joined) return kNotAvailablePage;
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(NativePath(*joined));
    if (!bytes || bytes->size() > kMaxPageBytes) return kNotAvailablePage;
    // The pages are in the program's Western code page.
    return detail::AnsiToUtf8({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
  }

  // Replaces the page; the caller holds pageMutex_. The old document goes before the fonts whose
  // handles it holds. The title is cleared before parsing, because litehtml delivers the new one
  // through set_caption during the load. Metas belong to one page, while cookies_ is left alone so
  // that cookies last across pages.
  void Load(const std::string& url) {
    document_.reset();
    fonts_.clear();
    title_.clear();
    metas_.clear();
    clicked_.clear();
    const std::string text = PageText(url);
    document_ = litehtml::document::createFromUTF8(text.c_str(), this, &context_);
    if (!document_) return;
    document_->render(kPageWidth);
    for (const litehtml::element::ptr& meta : document_->root()->select_all("meta")) {
      const char* content = meta->get_attr("content", "");
      if (const char* name = meta->get_attr("name")) metas_[Lower(name)] = detail::Utf8ToAnsi(content);
      const char* equiv = meta->get_attr("http-equiv");
      if (equiv && Lower(equiv) == "set-cookie") {
        std::string cookie = detail::Utf8ToAnsi(content);
        // "Name=Ann=1; path=/" loses its attributes at the semicolon and splits at the first
        // equals sign, giving key "name" and value "Ann=1". An entry with no name before the sign
        // is ignored.
        cookie = cookie.substr(0, cookie.find(';'));
        const size_t eq = cookie.find('=');
        if (eq != std::string::npos && eq > 0) cookies_[Lower(cookie.substr(0, eq))] = cookie.substr(eq + 1);
      }
    }
    invalid_ = true;
  }

  void Button(int x, int y, bool down) {
    std::string clicked;
    {
      std::lock_guard lock(pageMutex_);
      if (!document_) return;
      litehtml::position::vector redraw;
      if (down)
        document_->on_lbutton_down(x, y, x, y, redraw);
      else
        document_->on_lbutton_up(x, y, x, y, redraw);
      // The link is moved out under the lock and opened after it, since OpenURL takes the same
      // mutex, which is not recursive. Swapping also empties clicked_, so one click is followed
      // once.
      clicked.swap(clicked_);
    }
    // A link that is just a fragment, such as "#top", loads nothing and ends in a repaint.
    if (!clicked.empty() && clicked[0] != '#') {
      OpenURL(clicked.c_str());
      return;
    }
    RequestRepaint();
  }

  // --- Callbacks and the worker.

  void Call(int kind, const int32_t* argument) {
    // The pointer is loaded once and then used, so a SetCallback(kind, nullptr) on another thread
    // cannot make it null between the test and the call.
    if (PageCallback callback = callbacks_[kind].load()) callback(argument);
  }
  void ReportCursor(const std::string& cursor) {
    if (cursor == "pointer") {
      const int32_t kind = 0;
      Call(kPageCursorKind, &kind);
    } else if (cursor == "text") {
      const int32_t kind = 1;
      Call(kPageCursorKind, &kind);
    } else {
      Call(kPageCursorReset, nullptr);
    }
  }
  // Leaves a flag for the worker and returns without waiting. Several requests made before it
  // wakes become one repaint.
  void RequestRepaint() {
    {
      std::lock_guard lock(workerMutex_);
      repaint_ = true;
    }
    workerWake_.notify_all();
  }
  // The flag is cleared before the callback, so a request arriving while the callback runs leads
  // to another round. The mutex is released around the call because the callback may itself lead
  // to RequestRepaint, which locks it. Stopping wins over a repaint still waiting.
  void Work() {
    std::unique_lock lock(workerMutex_);
    for (;;) {
      workerWake_.wait(lock, [this] { return stop_ || repaint_; });
      if (stop_) return;
      repaint_ = false;
      lock.unlock();
      Call(kPageRepaint, nullptr);
      lock.lock();
    }
  }

  // --- Drawing (under pageMutex_; `hdc` is the page buffer).

  Clip CurrentClip() const { return clips_.empty() ? Clip{} : clips_.back(); }
  // Paints a solid rectangle cut to the current clip. Alpha 0 draws nothing and any other alpha
  // paints fully opaque, as there is no blending. Red 0x12, green 0x34 and blue 0x56 are stored as
  // 0x123456.
  void Fill(uint_ptr hdc, int x, int y, int w, int h, litehtml::web_color colour) {
    if (colour.alpha == 0) return;
    const Clip c = CurrentClip();
    const int x0 = std::max(x, c.x0), y0 = std::max(y, c.y0);
    const int x1 = std::min(x + w, c.x1), y1 = std::min(y + h, c.y1);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(hdc);
    const uint32_t value = uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
    for (int row = y0; row < y1; ++row) std::fill(pixels + row * kPageWidth + x0, pixels + row * kPageWidth + x1, value);
  }

  // Opens a font and returns its place in fonts_ plus one, which keeps 0 free to mean failure. A
  // forced face from the options overrides the page's choice.
  uint_ptr create_font(const tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                       unsigned int decoration, litehtml::font_metrics* fm) override {
    FontSpec spec;
    spec.face = options_.forcedFace;
    if (spec.face.empty()) {
      std::string face = faceName ? faceName : "";
      // Takes the first family of the list: "'Arial', sans-serif" becomes Arial. A generic name
      // becomes an empty face, with the Sans fallback set below.
      face = face.substr(0, face.find(','));
      face.erase(std::remove_if(face.begin(), face.end(), [](char c) { return c == '"' || c == '\''; }), face.end());
      while (!face.empty() && face.front() == ' ') face.erase(face.begin());
      while (!face.empty() && face.back() == ' ') face.pop_back();
      spec.face = Lower(face) == "sans-serif" || Lower(face) == "serif" || Lower(face) == "monospace" ? "" : face;
    }
    spec.pixelSize = std::clamp(size, 4, 96);
    spec.weight = weight;
    spec.italic = italic == litehtml::fontStyleItalic;
    spec.underline = (decoration & litehtml::font_decoration_underline) != 0;
    spec.fallback = FontFamily::Sans;
    std::shared_ptr<const Font> font = OpenFont(spec);
    // A face that cannot be opened is tried again as the fixed one, with the size and style
    // unchanged.
    if (!font) {
      spec.face = kFixedFontFace;
      font = OpenFont(spec);
    }
    if (!font) return 0;
    if (fm) {
      fm->ascent = font->ascent();
      fm->descent = font->descent();
      fm->height = font->height();
      fm->x_height = font->ascent() / 2;
      // Spaces need drawing when underlined, or the line would break between words.
      fm->draw_spaces = spec.underline;
    }
    fonts_.push_back(std::move(font));
    return fonts_.size();
  }
  // Fonts stay until the next Load clears them all, because removing one from the vector would
  // shift the handles after it.
  void delete_font(uint_ptr) override {}
  const Font* FontOf(uint_ptr handle) const {
    return handle >= 1 && handle <= fonts_.size() ? fonts_[handle - 1].get() : nullptr;
  }
  int text_width(const tchar_t* text, uint_ptr handle) override {
    const Font* font = FontOf(handle);
    if (!font || !text) return 0;
    // Measured in the same single-byte form that draw_text paints, so that layout and painting
    // agree on the width.
    const std::string bytes = detail::Utf8ToAnsi(text);
    return font->Width(bytes.data(), bytes.size());
  }
  void draw_text(uint_ptr hdc, const tchar_t* text, uint_ptr handle, litehtml::web_color colour,
                 const position& pos) override {
    const Font* font = FontOf(handle);
    if (!font || !text || colour.alpha == 0) return;
    const std::string bytes = detail::Utf8ToAnsi(text);
    const Clip c = CurrentClip();
    uint32_t* pixels = reinterpret_cast<uint32_t*>(hdc);
    const uint32_t value = uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
    const int baseline = pos.y + font->ascent();
    int pen = pos.x;
    for (const char ch : bytes) {
      // The cast matters where char is signed: a byte such as 0xe9 would otherwise become a
      // negative glyph number.
      const Glyph& g = font->GlyphOf(static_cast<uint8_t>(ch));
      for (int gy = 0; gy < g.height; ++gy) {
        // g.top counts rows up from the baseline: with pos.y 10 and ascent 12 the baseline is 22,
        // and a glyph with top 9 starts at row 13.
        const int y = baseline - g.top + gy;
        if (y < c.y0 || y >= c.y1) continue;
        for (int gx = 0; gx < g.width; ++gx) {
          const int x = pen + g.left + gx;
          if (x >= c.x0 && x < c.x1 && g.bits[size_t(gy) * g.width + gx]) pixels[y * kPageWidth + x] = value;
        }
      }
      pen += g.advance;
    }
    // The pen has moved by the sum of the advances, so one line covers the whole run, one row
    // below the baseline.
    if (font->underline()) Fill(hdc, pos.x, baseline + 1, pen - pos.x, 1, colour);
  }
  // Assumes 96 dots per inch: 12 pt gives 16 px, and 10 pt gives 13 after the fraction is dropped.
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return 16; }
  const tchar_t* get_default_font_name() const override { return "sans-serif"; }
  // Every marker type is drawn as a square half the marker's height, centred vertically: height 10
  // gives side 5, starting 2 rows down.
  void draw_list_marker(uint_ptr hdc, const litehtml::list_marker& marker) override {
    const int side = std::max(2, marker.pos.height / 2);
    Fill(hdc, marker.pos.x, marker.pos.y + (marker.pos.height - side) / 2, side, side, marker.color);
  }
  void load_image(const tchar_t*, const tchar_t*, bool) override {}
  // Images are not loaded, so they report no size of their own.
  void get_image_size(const tchar_t*, const tchar_t*, litehtml::size& sz) override { sz.width = sz.height = 0; }
  void draw_background(uint_ptr hdc, const litehtml::background_paint& bg) override {
    const position& b = bg.clip_box;
    Fill(hdc, b.x, b.y, b.width, b.height, bg.color);
  }
  // Each side is a plain filled strip whatever its line style, and rounded corners are ignored.
  // Left and right are painted last and so own the corners where colours differ.
  void draw_borders(uint_ptr hdc, const litehtml::borders& borders, const position& p, bool) override {
    auto side = [&](const litehtml::border& b, int x, int y, int w, int h) {
      if (b.width > 0 && b.style != litehtml::border_style_none && b.style != litehtml::border_style_hidden)
        Fill(hdc, x, y, w, h, b.color);
    };
    side(borders.top, p.x, p.y, p.width, borders.top.width);
    side(borders.bottom, p.x, p.bottom() - borders.bottom.width, p.width, borders.bottom.width);
    side(borders.left, p.x, p.y, borders.left.width, p.height);
    side(borders.right, p.right() - borders.right.width, p.y, borders.right.width, p.height);
  }
  void set_caption(const tchar_t* caption) override { title_ = detail::Utf8ToAnsi(caption ? caption : ""); }
  void set_base_url(const tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  // Just notes the link. Opening it here would destroy the document that is still handling the
  // click, and would lock pageMutex_ a second time; Button opens it afterwards.
  void on_anchor_click(const tchar_t* url, const litehtml::element::ptr&) override {
    clicked_ = detail::Utf8ToAnsi(url ? url : "");
  }
  void set_cursor(const tchar_t* cursor) override { cursor_ = cursor ? cursor : "auto"; }
  // Works on ASCII letters, so the bytes of multi-byte UTF-8 characters stay intact. Other
  // transforms, such as capitalize, leave the text as it is.
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
    for (char& ch : text) {
      if (tt == litehtml::text_transform_uppercase && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      if (tt == litehtml::text_transform_lowercase && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
  }
  void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
  // Intersects with the clip in force, so an inner box cannot draw outside its outer one. An entry
  // is pushed even when nothing shrinks, because each del_clip removes one.
  void set_clip(const position& pos, const litehtml::border_radiuses&, bool, bool) override {
    Clip c = CurrentClip();
    c.x0 = std::max(c.x0, pos.x), c.y0 = std::max(c.y0, pos.y);
    c.x1 = std::min(c.x1, pos.right()), c.y1 = std::min(c.y1, pos.bottom());
    clips_.push_back(c);
  }
  void del_clip() override {
    if (!clips_.empty()) clips_.pop_back();
  }
  void get_client_rect(position& client) const override { client = position(0, 0, kPageWidth, kPageHeight); }
  std::shared_ptr<litehtml::element> create_element(const tchar_t*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    // Null tells litehtml to build its own element for the tag.
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = kPageWidth;
    media.height = media.device_height = kPageHeight;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture.clear();
  }

  const PageOptions options_;
  litehtml::context context_;

  // The page, its fonts and what was read from it; guarded by pageMutex_
  // (the worker's repaint renders while the caller's thread moves the mouse).
  std::mutex pageMutex_;
  litehtml::document::ptr document_;
  std::vector<std::shared_ptr<const Font>> fonts_;
  std::vector<Clip> clips_;
  std::string title_, cursor_ = "auto", reportedCursor_ = "auto", clicked_;
  // Both maps are keyed by lower-case name and hold values in the program's code page, ready for
  // CopyOut.
  std::map<std::string, std::string> metas_, cookies_;
  bool invalid_ = false;

  // The caller's thread only.
  std::deque<std::string> pendingUrls_;
  bool opening_ = false;

  // Atomic because the caller's thread sets the callbacks while the worker reads the repaint one.
  std::array<std::atomic<PageCallback>, kPageCallbackKinds> callbacks_;
  // Guards repaint_ and stop_, and is not held together with pageMutex_, so the two have no lock
  // order to keep.
  std::mutex workerMutex_;
  std::condition_variable workerWake_;
  bool repaint_ = false, stop_ = false;
  std::thread worker_;
};

}  // namespace

std::unique_ptr<PageLibrary> MakeHtmlPageLibrary(const PageOptions& options) {
  return std::make_unique<HtmlPages>(options);
}

}  // namespace plat
