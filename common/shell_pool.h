// The pool that serves shells and impact effects to every weapon screen.
#pragma once

#include <string_view>

namespace rd {

inline constexpr std::string_view kShellPool = "ShellPool";

}  // namespace rd
