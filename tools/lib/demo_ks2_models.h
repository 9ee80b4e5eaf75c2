// The demo data set's models: one "3DI" file for every `graphic` and `husk`
// name of the demo "items.def", and the rifle's world and first-person
// models, each with the graphic class tags whose routines fit its parts.
#pragma once

#include <string>
#include <vector>

#include "shooter/render/model3di.h"
#include "tools/lib/pff_writer.h"

namespace demo {

// The model named `name` (without extension) as the demo data builds it.
ks2::ModelFile Ks2Model(const std::string& name);
// The names of every demo model.
std::vector<std::string> Ks2ModelNames();
// Every model as an archive entry "NAME.3di", stored unscrambled (the model
// cache streams them).
std::vector<PffFile> Ks2Models();

}  // namespace demo
