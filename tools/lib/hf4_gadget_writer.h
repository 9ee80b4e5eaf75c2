// The wargame's gadget image files ("ScrnGadg.gdg", "GameGadg.gdg") and the
// demo gadget sets in them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace demo {

// One image: 5-5-5 pixels, rows top-down; 0x7FFF (white) is transparent
// where the program draws the image keyed.
struct GadgetImage {
  uint32_t width = 0, height = 0;
  std::vector<uint16_t> pixels;
};
// Image sets by number; numbers without an entry are written as empty sets.
struct GadgetSet {
  uint32_t number = 0;
  std::vector<GadgetImage> images;
};

// The file bytes: an 8-byte header of zeros, the set count, 44-byte set
// entries (36 zero bytes, image count, image-table offset), each set's
// 16-byte image entries (width, height, zero, pixel offset), then the pixels.
std::vector<uint8_t> GadgetFileBytes(std::span<const GadgetSet> sets);
bool WriteGadgetFile(const std::string& path, std::span<const GadgetSet> sets);

// The variants of one gadget picture (0 normal, then pressed, disabled,
// highlighted, ... as tints of one pattern); `shaped` gives it white corners.
std::vector<GadgetImage> GadgetVariants(uint32_t width, uint32_t height, uint32_t seed, int count, bool shaped);

// The demo sets: the popup box edges (283, 284), the help scroll bar
// (319-322), buttons (329, 335) and the panel frame pieces (337-345);
// `battle` gives the battle file's colours and adds the clock's digits
// (361) and colon (360), the force gauges of sides 0 and 1 (34, 0), the
// control panel's and log panel's pictures (2-5, 8-10, 15, 16, 19, 21, 24,
// 36-39).
std::vector<GadgetSet> Hf4DemoGadgetSets(bool battle);

// Writes root/Program/Graphics/ScrnGadg.gdg and GameGadg.gdg; false with a
// message on failure.
bool WriteHf4Gadgets(const std::string& root);

}  // namespace demo
