// A dialog as a scripted test runner keeps it: every control's text, check,
// list and picture, with no window behind it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/dialog.h"

namespace hf4::testing {

// Everything lives in public maps keyed by control id, so a test can set up and inspect any
// control directly. The setters write through operator[] and so add an entry for an id the layout
// never had, while Text, Checked, ListSelection and PictureView look the id up and answer a
// default without adding one.
class FakeDialog final : public plat::Dialog {
public:
  explicit FakeDialog(const plat::DialogLayout &layout) : title(layout.title) {
    for (const plat::DialogControl &c : layout.controls) {
      texts[c.id] = c.text;
      limits[c.id] = c.limit;
      if (c.kind == plat::DialogControlKind::Picture) {
        sizes[c.id] = {c.width, c.height};
        // Pixels are one uint32_t each, zeroed, so a 4 x 3 picture gets 12 of them. Non-picture
        // controls get no entry here.
        pictures[c.id].assign(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 0);
      }
    }
  }
  void SetTitle(std::string_view t) override { title = std::string(t); }
  void SetText(int id, std::string_view text) override { texts[id] = std::string(text); }
  std::string Text(int id) const override {
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetLimit(int id, int limit) override { limits[id] = limit; }
  bool Checked(int id) const override {
    auto it = checks.find(id);
    return it != checks.end() && it->second;
  }
  void SetChecked(int id, bool on) override { checks[id] = on; }
  void Enable(int id, bool on) override { enabled[id] = on; }
  void Focus(int) override {}
  void SetListItems(int id, std::vector<std::string> list) override {
    items[id] = std::move(list);
    // A selection belongs to the list it was made in, so replacing the items drops it to -1.
    selections[id] = -1;
  }
  int ListSelection(int id) const override {
    auto it = selections.find(id);
    return it == selections.end() ? -1 : it->second;
  }
  void SetListSelection(int id, int index) override {
    // An unknown id gets an empty list here, so n is 0 and whatever index was asked for is stored
    // as -1.
    const int n = static_cast<int>(items[id].size());
    selections[id] = index >= 0 && index < n ? index : -1;
  }
  plat::PixelView PictureView(int id) override {
    auto it = pictures.find(id);
    if (it == pictures.end()) return {};
    const auto [w, h] = sizes[id];
    // The view points into the stored vector, so drawing through it changes what the test later
    // reads. The stride is in bytes, four per pixel.
    return {reinterpret_cast<uint8_t *>(it->second.data()), w * 4, w, h, plat::PixelFormat::XRGB8888};
  }
  void SetTick(uint32_t periodMs) override { tick = periodMs; }
  void End(int r) override {
    ended = true;
    result = r;
  }
  bool CopyToClipboard(std::string_view text, bool emptyFirst) override {
    copies.emplace_back(std::string(text), emptyFirst);
    return true;
  }

  std::string title;
  std::map<int, std::string> texts;
  std::map<int, int> limits;
  std::map<int, bool> checks, enabled;
  std::map<int, std::vector<std::string>> items;
  std::map<int, int> selections;
  std::map<int, std::pair<int, int>> sizes;
  std::map<int, std::vector<uint32_t>> pictures;
  uint32_t tick = 0;
  std::vector<std::pair<std::string, bool>> copies;
  bool ended = false;
  int result = 0;
};

}  // namespace hf4::testing
