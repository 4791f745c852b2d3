/*
 * Each enabling of the object emits one burst of particles; without an emitter nothing happens.
 */
#include "weapons/core/ShotSmoke.h"

#include "platform/particles.h"

namespace rd {

void ShotSmoke::describe(ClassBuilder<ShotSmoke>& c) {
    c.field("smoke", &ShotSmoke::smoke).field("count", &ShotSmoke::count, FieldRange::count());
}

void ShotSmoke::onEnable() {
    if (smoke) smoke->emit(count);
}

}  // namespace rd
