#include "app/components.h"

#include "app/demo.h"
#include "platform/framework.h"

namespace rd {

void registerGameComponents(ComponentRegistry& registry) {
    registry.add<DemoProbe>();
}

}  // namespace rd
