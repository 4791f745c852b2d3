#include "weapons/other/PistolScript_final.h"

namespace rd {

void PistolScript_final::describe(ClassBuilder<PistolScript_final>& /*c*/) {}

}  // namespace rd
