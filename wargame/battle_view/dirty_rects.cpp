#include "wargame/battle_view/dirty_rects.h"

#include <algorithm>
#include <array>

#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_surfaces.h"

namespace hf4 {

namespace {

using plat::Rect;

// A merge of both lists cuts pieces off overlapping rectangles: its work
// space holds both lists four times over; a merge that needs more makes the
// frame present whole.
constexpr int kWorkCapacity = 8 * kDirtyRectCapacity;

struct DirtyState {
  bool tracking = true;
  bool overflow = false;
  bool bandSelection = false;
  int count = 0;
  int lastCount = 0;
  int fullFrames = 0;
  std::array<Rect, kDirtyRectCapacity> list{};
  // Last frame's merged rectangles, also the next frame's restore list.
  std::array<Rect, kWorkCapacity> last{};
  std::array<Rect, kWorkCapacity> merged{};
  std::array<Rect, kWorkCapacity> combined{};
  std::array<Rect, kWorkCapacity> result{};
  std::array<Rect, kWorkCapacity> work{};
};

DirtyState& State() {
  static DirtyState* state = new DirtyState();
  return *state;
}

bool OverlapStrict(const Rect& i, const Rect& j) {
  return i.top < j.bottom && j.top < i.bottom && i.left < j.right && j.left < i.right;
}
bool OverlapOrTouch(const Rect& i, const Rect& j) {
  return i.top <= j.bottom && j.top <= i.bottom && i.left <= j.right && j.left <= i.right;
}
bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}
Rect Hull(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The work list of one merge.
class WorkList {
 public:
  WorkList(std::span<const Rect> input, std::span<Rect> output)
      : w_(State().work.data()), output_(output) {
    if (input.size() > static_cast<size_t>(kWorkCapacity)) {
      failed_ = true;
      return;
    }
    std::copy(input.begin(), input.end(), w_);
    n_ = static_cast<int>(input.size());
    // Every resolution either removes a rectangle or cuts a pair into bands;
    // a merge far past its input's size is given up.
    budget_ = 256L * (n_ + 16);
  }
  bool failed() const { return failed_; }
  int n() const { return n_; }
  Rect& at(int i) { return w_[i]; }
  bool Spend() { return --budget_ >= 0 || Fail(); }
  bool Emit(const Rect& r) {
    if (static_cast<size_t>(out_) >= output_.size()) return Fail();
    output_[static_cast<size_t>(out_++)] = r;
    return true;
  }
  // Removes entry i; the last entry takes its place.
  void Remove(int i) { w_[i] = w_[--n_]; }
  bool Append(const Rect& r) {
    if (n_ >= kWorkCapacity) return Fail();
    w_[n_++] = r;
    return true;
  }
  bool Fail() {
    failed_ = true;
    return false;
  }
  int Result() const { return failed_ ? -1 : out_; }

 private:
  Rect* w_;
  std::span<Rect> output_;
  int n_ = 0;
  int out_ = 0;
  long budget_ = 0;
  bool failed_ = false;
};

// Resolves entry q against the first entry p so that they no longer overlap.
bool Resolve(WorkList& w, int q) {
  Rect& p = w.at(0);
  const Rect b = w.at(q);
  if (Inside(b, p)) {
    w.Remove(q);
  } else if (Inside(p, b)) {
    p = b;
    w.Remove(q);
  } else if (p.top == b.top && p.bottom == b.bottom) {
    p = Hull(p, b);
    w.Remove(q);
  } else if (p.left == b.left && p.right == b.right) {
    p = Hull(p, b);
    w.Remove(q);
  } else if (p.top == b.top) {
    const Rect& tall = p.bottom > b.bottom ? p : b;
    const Rect rest{tall.left, std::min(p.bottom, b.bottom), tall.right, tall.bottom};
    const Rect shared{std::min(p.left, b.left), p.top, std::max(p.right, b.right), std::min(p.bottom, b.bottom)};
    p = shared;
    w.at(q) = rest;
  } else if (p.bottom == b.bottom) {
    const Rect& tall = p.top < b.top ? p : b;
    const Rect rest{tall.left, tall.top, tall.right, std::max(p.top, b.top)};
    const Rect shared{std::min(p.left, b.left), std::max(p.top, b.top), std::max(p.right, b.right), p.bottom};
    p = shared;
    w.at(q) = rest;
  } else {
    // Three bands: the rows only the upper one covers, the shared rows with
    // both x-extents, the rows only the lower-reaching one covers.
    const Rect& upper = p.top < b.top ? p : b;
    const Rect& lower = p.bottom > b.bottom ? p : b;
    const int midTop = std::max(p.top, b.top), midBottom = std::min(p.bottom, b.bottom);
    const Rect top{upper.left, upper.top, upper.right, midTop};
    const Rect bottom{lower.left, midBottom, lower.right, lower.bottom};
    const Rect middle{std::min(p.left, b.left), midTop, std::max(p.right, b.right), midBottom};
    p = top;
    w.at(q) = middle;
    return w.Append(bottom);
  }
  return true;
}

// Insertion sort by top, equal tops keeping their order.
void SortByTop(std::span<Rect> rects) {
  for (size_t i = 1; i < rects.size(); ++i) {
    const Rect r = rects[i];
    size_t j = i;
    for (; j > 0 && rects[j - 1].top > r.top; --j) rects[j] = rects[j - 1];
    rects[j] = r;
  }
}

void PresentWholeAndForget() {
  PresentWholeView();
  State().lastCount = 0;
}

}  // namespace

namespace {

// The loop both merges share: a last rectangle is output, a last pair
// finished by `lastPair`, anything more worked on by `step` from the first.
template <class LastPair, class Step>
int RunMerge(std::span<const Rect> input, std::span<Rect> output, LastPair&& lastPair, Step&& step) {
  WorkList w(input, output);
  while (!w.failed() && w.n() > 0 && w.Spend()) {
    if (w.n() == 1) {
      w.Emit(w.at(0));
      break;
    }
    if (w.n() == 2) {
      lastPair(w);
      break;
    }
    step(w);
  }
  return w.Result();
}

}  // namespace

int MergeRects(std::span<const Rect> input, std::span<Rect> output) {
  return RunMerge(
      input, output,
      [](WorkList& w) {
        // A resolved pair (and a third band) no longer overlap.
        if (OverlapStrict(w.at(0), w.at(1)) && !Resolve(w, 1)) return;
        for (int i = 0; i < w.n() && w.Emit(w.at(i)); ++i) {
        }
      },
      [](WorkList& w) {
        // One walk resolves every rectangle that overlaps the first, which
        // is then output: a rectangle the first grew over after the walk
        // passed it is copied twice, which costs only copying time.
        for (int q = 1; q < w.n() && !w.failed();) {
          if (!OverlapStrict(w.at(0), w.at(q)))
            ++q;
          else if (!Resolve(w, q))
            return;
        }
        if (w.Emit(w.at(0))) w.Remove(0);
      });
}

int MergeRectsSimple(std::span<const Rect> input, std::span<Rect> output) {
  return RunMerge(
      input, output,
      [](WorkList& w) {
        if (OverlapStrict(w.at(0), w.at(1))) {
          w.Emit(Hull(w.at(0), w.at(1)));
        } else if (w.Emit(w.at(0))) {
          w.Emit(w.at(1));
        }
      },
      [](WorkList& w) {
        int j = 1;
        while (j < w.n() && !OverlapOrTouch(w.at(0), w.at(j))) ++j;
        if (j < w.n()) {
          w.at(0) = Hull(w.at(0), w.at(j));
          w.Remove(j);
        } else if (w.Emit(w.at(0))) {
          w.Remove(0);
        }
      });
}

void AddDirtyRect(const Rect& rect) {
  DirtyState& s = State();
  const Rect r = Rect{rect.left & ~1, rect.top, rect.right + (rect.right & 1), rect.bottom}.Intersect(
      GetViewGeometry().view);
  if (r.empty()) return;
  if (s.count >= kDirtyRectCapacity) {
    s.overflow = true;
    return;
  }
  s.list[static_cast<size_t>(s.count++)] = r;
}

bool IsTrackingDirtyRects() { return State().tracking; }

void ClearDirtyTracking() {
  State().tracking = false;
  State().lastCount = 0;
}

void ForgetLastDirtyRects() { State().lastCount = 0; }

std::span<const Rect> DirtyRects() { return {State().list.data(), static_cast<size_t>(State().count)}; }
bool DirtyListOverflowed() { return State().overflow; }
void EmptyDirtyList() {
  State().count = 0;
  State().overflow = false;
}
void RemoveDirtyRect(int index) {
  DirtyState& s = State();
  if (index < 0 || index >= s.count) return;
  s.list[static_cast<size_t>(index)] = s.list[static_cast<size_t>(s.count - 1)];
  --s.count;
}
std::span<const Rect> LastFrameDirtyRects() {
  return {State().last.data(), static_cast<size_t>(State().lastCount)};
}
void SetBandSelectionActive(bool active) { State().bandSelection = active; }

void PresentDirtyRects() {
  DirtyState& s = State();
  if (s.overflow) return PresentWholeAndForget();
  // 1. This frame's rectangles merged.
  const int mergedCount = MergeRects(DirtyRects(), s.merged);
  if (mergedCount < 0 || mergedCount + s.lastCount > kWorkCapacity) return PresentWholeAndForget();
  // 2, 3. Last frame's after them, merged again.
  std::copy_n(s.merged.begin(), mergedCount, s.combined.begin());
  std::copy_n(s.last.begin(), s.lastCount, s.combined.begin() + mergedCount);
  const std::span<const Rect> combined{s.combined.data(), static_cast<size_t>(mergedCount + s.lastCount)};
  const int resultCount = s.bandSelection ? MergeRectsSimple(combined, s.result) : MergeRects(combined, s.result);
  if (resultCount < 0) return PresentWholeAndForget();
  // 4.
  const std::span<Rect> result{s.result.data(), static_cast<size_t>(resultCount)};
  SortByTop(result);
  // 5.
  const bool lastLeft = s.lastCount > 0;
  if (lastLeft) RefreshSoldierMonitorRows();
  // 6. This frame's merged rectangles are the next frame's restore list.
  std::copy_n(s.merged.begin(), mergedCount, s.last.begin());
  s.lastCount = mergedCount;
  // 7.
  if (lastLeft)
    CopyDirtyViewToScreen(result);
  else
    PresentWholeView();
  // 8.
  RememberPresentedView();
}

void CountFullFrame() {
  DirtyState& s = State();
  const int before = s.fullFrames++;
  if (before % 128 >= kDirtyReEnableCount) {
    s.tracking = true;
    s.lastCount = 0;
  }
}
int FullFrameCount() { return State().fullFrames; }

void ResetDirtyRects() {
  DirtyState& s = State();
  s.tracking = true;
  s.overflow = false;
  s.bandSelection = false;
  s.count = 0;
  s.lastCount = 0;
  s.fullFrames = 0;
}

void SetDirtyTrackingForTest(bool on, int fullFrames) {
  State().tracking = on;
  State().fullFrames = fullFrames;
}

}  // namespace hf4
